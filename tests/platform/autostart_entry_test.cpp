/*
 * Checks the text of the desktop entry that starts the server at logon, then its life on disk:
 * path, write, overwrite and delete. The text tests need no files, while the last test works in a
 * temporary home and compares the written file with the same text function.
 */
#include "platform/autostart_entry.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/temp_home.h"

namespace k5::platform {
namespace {

TEST(AutostartEntry, QuotesTheProgramPath) {
  struct Case {
    const char* path;
    const char* execLine;
  };
  // A percent sign is doubled. Within the quotes, a dollar sign, backtick or double quote gets two
  // backslashes in front, and a backslash becomes four: the path a"b\c is written as a\\"b\\\\c.
  const Case cases[] = {
      {"/opt/k5/K5Serv", "Exec=\"/opt/k5/K5Serv\" LOGON"},
      {"/home/ann/my tools/K5Serv", "Exec=\"/home/ann/my tools/K5Serv\" LOGON"},
      {"/opt/100%/K5Serv", "Exec=\"/opt/100%%/K5Serv\" LOGON"},
      {"/opt/$HOME/`x`/K5Serv", "Exec=\"/opt/\\\\$HOME/\\\\`x\\\\`/K5Serv\" LOGON"},
      {"/opt/a\"b\\c/K5Serv", "Exec=\"/opt/a\\\\\"b\\\\\\\\c/K5Serv\" LOGON"},
  };
  for (const Case& c : cases) {
    const std::string text = AutostartEntryText(c.path);
    // The newlines on both sides make the match cover the whole line, so nothing may precede Exec
    // or follow LOGON.
    EXPECT_NE(text.find(std::string("\n") + c.execLine + "\n"), std::string::npos) << c.path << "\n"
                                                                                   << text;
  }
}

TEST(AutostartEntry, IsADesktopEntryOfItsOwn) {
  EXPECT_EQ(AutostartEntryText("/opt/k5/K5Serv"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Keldroma Server\n"
            "Exec=\"/opt/k5/K5Serv\" LOGON\n"
            "Terminal=false\n");
}

TEST(AutostartEntry, WriteAndDelete) {
  test::TempHome home;
  const std::string path = home.configHome() + "/autostart/keldroma-server.desktop";
  EXPECT_EQ(AutostartEntryPath(), path);
  EXPECT_EQ(DeleteAutostartEntry(), ENOENT);
  ASSERT_EQ(WriteAutostartEntry("/opt/k5/K5Serv"), 0);
  std::stringstream written;
  written << std::ifstream(path).rdbuf();
  EXPECT_EQ(written.str(), AutostartEntryText("/opt/k5/K5Serv"));
  ASSERT_EQ(WriteAutostartEntry("/opt/k6/K5Serv"), 0);
  // The second write must replace the first entry and leave no temporary file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.configHome() + "/autostart"),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_EQ(DeleteAutostartEntry(), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace k5::platform
