/*
 * Builds the server that the options tests run against and opens dialogs over it. The constructor
 * gives the server an in-memory settings store, points its paths into a private home and creates
 * the folders and list columns. OpenDialog then connects the dialog to recorders in the fixture,
 * which the tests read after clicking. The folders and columns must exist before a dialog is
 * opened.
 */
#include "tests/options/options_fixture.h"

#include <QPushButton>
#include <filesystem>

#include "core/startup/settings_keys.h"
#include "core/store/store_schema.h"
#include "tests/support/scripted_step_runner.h"

namespace k5::test {

OptionsTest::OptionsTest() {
  auto store = std::make_unique<MemorySettingsStore>();
  // The server takes over the store below, so this plain pointer is kept for the tests. It is
  // valid only as long as the server lives.
  settings = store.get();
  StartupResult startup;
  startup.becomeServer = true;
  startup.programFolder = "/opt/keldroma";
  // Tests that want help write this file.
  startup.helpFile = home.root() + "/K5SERVER.HLP";
  server =
      std::make_unique<Server>(std::move(store), startup, std::make_unique<ScriptedStepRunner>());
  // This is a reference, so the assignments change the server's own paths.
  QueuePaths& paths = server->paths();
  paths.QueuePath = home.root() + "/queue/";
  paths.CheckedQueuePath = paths.QueuePath;
  paths.InQueuePath = paths.QueuePath + "$InQ/";
  paths.DataPath = paths.QueuePath + "$Data/";
  std::filesystem::create_directories(paths.QueuePath + "$JobQ");
  std::filesystem::create_directories(paths.DataPath);
  server->log().SetDataPath(paths.DataPath);
  CreateListColumns(server->lists(), *settings, console);
}

std::unique_ptr<OptionsDialog> OptionsTest::OpenDialog() {
  // The callbacks hold a pointer to the fixture and the context refers to its members, so a dialog
  // must not outlive the test that opened it.
  OptionsContext context{
      .server = *server,
      .platform = platform,
      .rebuildTaskColumns =
          [this] {
            // Counting comes first, so a rebuild is recorded even if the test's hook throws.
            ++columnRebuilds;
            if (onColumnRebuild) onColumnRebuild();
          },
      .applyClassTable = [this](const ClassTable& table) { handedOver.push_back(table); },
      .openHelp =
          [this](const QUrl& address) {
            helpOpened.push_back(address);
            return true;
          },
      .boxes = &console,
  };
  auto dialog = std::make_unique<OptionsDialog>(std::move(context));
  dialog->show();
  dialog->activateWindow();
  QApplication::processEvents();
  return dialog;
}

void OptionsTest::Click(const OptionsDialog& dialog, const char* button) {
  // Qt ignores click() on a disabled button, so a disabled button leaves everything as it was.
  Find<QPushButton>(dialog, button).click();
  QApplication::processEvents();
}

std::string OptionsTest::Stored(std::string_view name) const {
  // Asking Has first tells a missing value from one stored as an empty string.
  if (!settings->Has(section::kServerSettings, name)) return "<none>";
  return settings->GetRegSetting(section::kServerSettings, name, "");
}

std::string OptionsTest::ClassesPath() const { return server->paths().DataPath + "Classes.dat"; }

std::string OptionsTest::NonWorkPath() const {
  return server->paths().CheckedQueuePath + "$JobQ/NonWork.dat";
}

std::vector<std::string> OptionsTest::MessageTexts() const {
  std::vector<std::string> texts;
  for (const FakeConsoleView::Message& message : console.messages) texts.push_back(message.text);
  return texts;
}

}  // namespace k5::test
