#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/classes/class_table.h"
#include "core/server.h"
#include "core/startup/process_startup.h"
#include "options/options_dialog.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/fake_logon_values.h"
#include "tests/support/memory_settings_store.h"
#include "tests/support/temp_home.h"

namespace k5::test {

// Start-up's platform as the options dialog uses it: the logon values and the autostart entry.
class FakeStartupPlatform final : public StartupPlatform {
 public:
  InstanceCheck ActivatePreviousInstance() override { return InstanceCheck::kFirst; }
  uint8_t GetOSVersionCode() override { return 0; }
  LogonValues& logonValues() override { return logon; }
  int WriteAutostartEntry(std::string_view programPath) override {
    autostart.push_back("write " + std::string(programPath));
    return autostartError;
  }
  int DeleteAutostartEntry() override {
    autostart.push_back("delete");
    return autostartError;
  }
  std::string ProgramFolder() override { return "/opt/keldroma"; }

  FakeLogonValues logon;
  std::vector<std::string> autostart;
  // What writing or deleting the entry answers.
  int autostartError = 0;
};

// A server with its queue folder (with $JobQ and $Data) in a private home, the task store's
// columns, and an options dialog over it whose messages and hand-overs are recorded.
class OptionsTest : public ::testing::Test {
 protected:
  OptionsTest();

  // A new dialog over the server, shown, as the operator opens it.
  std::unique_ptr<OptionsDialog> OpenDialog();
  template <typename Widget>
  Widget& Find(const OptionsDialog& dialog, const char* name) {
    Widget* widget = dialog.findChild<Widget*>(QString::fromLatin1(name));
    if (widget == nullptr) throw std::runtime_error(std::string("no control ") + name);
    return *widget;
  }
  void Click(const OptionsDialog& dialog, const char* button);

  // The value written under ServerSettings; "<none>" when nothing is stored.
  std::string Stored(std::string_view name) const;
  std::string ClassesPath() const;
  std::string NonWorkPath() const;
  std::vector<std::string> MessageTexts() const;

  TempHome home;
  MemorySettingsStore* settings;
  std::unique_ptr<Server> server;
  FakeStartupPlatform platform;
  FakeConsoleView console;
  int columnRebuilds = 0;
  // Run by the column hook after counting, as the main window would rebuild its list.
  std::function<void()> onColumnRebuild;
  std::vector<ClassTable> handedOver;
  std::vector<QUrl> helpOpened;
};

}  // namespace k5::test
