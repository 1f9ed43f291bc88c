/*
 * Loads a copy of a server's data folder in this process. The constructor copies the settings
 * file, builds a server on that copy, places its queue in the scratch folder, copies the data in,
 * creates the list columns and only then loads the database. The accessors then read that server's
 * lists and the log in its data folder.
 */
#include "tests/fault/loaded_queue.h"

#include <filesystem>

#include "core/database/queue_database.h"
#include "core/server.h"
#include "core/store/store_schema.h"
#include "engine/queue_engine.h"
#include "platform/ini_settings_store.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/file_text.h"
#include "tests/support/scripted_step_runner.h"
#include "tests/support/server_queue.h"

namespace k5::test {

namespace fs = std::filesystem;

namespace {

StartupResult ServerStartup() {
  StartupResult startup;
  startup.becomeServer = true;
  return startup;
}

}  // namespace

struct LoadedQueue::Parts {
  explicit Parts(const std::string& settingsCopy)
      : server(std::make_unique<platform::IniSettingsStore>(settingsCopy), ServerStartup(),
               std::make_unique<ScriptedStepRunner>()),
        engine(server, console) {}

  Server server;
  FakeConsoleView console;
  // Built from the two members above, so it stays declared after them: members are constructed in
  // this order and destroyed in reverse.
  QueueEngine engine;
};

LoadedQueue::LoadedQueue(const std::string& dataFolder, const std::string& settingsFile,
                         const std::string& scratch) {
  // The cipher keys come from the settings, as the server's do.
  const std::string settingsCopy = scratch + "/settings.conf";
  // Throws when settings.conf is already there, so each object needs a fresh scratch folder.
  fs::copy_file(settingsFile, settingsCopy);
  parts_ = std::make_unique<Parts>(settingsCopy);
  Server& server = parts_->server;
  PlaceServerQueue(server, scratch);
  // Without overwriting, a file already at the target would make this copy throw.
  fs::copy(dataFolder, server.paths().DataPath,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  CreateListColumns(server.lists(), server.settings(), parts_->console);
  loaded_ = LoadQueueDatabase(parts_->engine.database());
}

LoadedQueue::~LoadedQueue() = default;

const QueueLists& LoadedQueue::lists() const { return parts_->server.lists(); }

std::string LoadedQueue::LogText() const {
  return ReadFileBytes(parts_->server.paths().DataPath + "SrvLog.txt");
}

}  // namespace k5::test
