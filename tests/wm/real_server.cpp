/*
 * Lets the real-server tests run only where there is an X screen, and reads single values from
 * their settings file.
 */
#include "tests/wm/real_server.h"

#include "platform/ini_settings_store.h"
#include "tests/wm/x_screen.h"

namespace k5::test {

void RealServerTest::SetUp() {
  // The skip returns from here, so the base set-up is not run.
  if (!OnXScreen()) GTEST_SKIP() << "needs the X screen of scripts/test's window-manager stage";
  ServerFixture::SetUp();
}

std::string RealServerTest::Setting(std::string_view section, std::string_view name) const {
  return platform::IniSettingsStore(home.settingsFile()).GetRegSetting(section, name, "<none>");
}

}  // namespace k5::test
