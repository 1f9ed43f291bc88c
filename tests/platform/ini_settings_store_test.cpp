/*
 * Checks the settings store through the INI file it keeps: values are saved by section and name,
 * then read back, often by a second store, so that the answer must come from the file. Other tests
 * write the file by hand first and check how quoting, escapes and commas are read. Saving returns
 * 0 on success, and reading falls back to the default the caller gives.
 */
#include "platform/ini_settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_home.h"

namespace k5::platform {
namespace {

// A new fixture is made for each test, so each has a home of its own and no settings carry over.
class IniSettingsStoreTest : public ::testing::Test {
 protected:
  test::TempHome home;
};

TEST_F(IniSettingsStoreTest, LivesInTheConfigHome) {
  EXPECT_EQ(IniSettingsStore::DefaultPath(), home.settingsFile());
}

TEST_F(IniSettingsStoreTest, MissingValuesAndEmptyNamesGiveTheDefault) {
  IniSettingsStore settings(IniSettingsStore::DefaultPath());
  // Nothing has been saved yet, so the default is also the answer when there is no file.
  EXPECT_EQ(settings.GetRegSetting("ServerSettings", "StartQ", "1"), "1");
  ASSERT_EQ(settings.SaveRegSetting("ServerSettings", "StartQ", "0"), 0);
  EXPECT_EQ(settings.GetRegSetting("ServerSettings", "", "dflt"), "dflt");
  // The name exists, but in another section; sections don't share their values.
  EXPECT_EQ(settings.GetRegSetting("Settings", "StartQ", "other section"), "other section");
}

TEST_F(IniSettingsStoreTest, WritesReachTheFileAsText) {
  struct Case {
    const char* section;
    const char* name;
    const char* value;
  };
  // Names with blanks, and values that could break a line-based file: quotes, a backslash, a line
  // break, and the separators semicolon, equals sign and comma. Each must come back byte for byte.
  const Case cases[] = {
      {"ServerSettings", "Max Run Jobs", "1"},
      {"Settings", "Show-Queue Priority", "0"},
      {"Settings", "Queue Priority", "1440"},
      {"ServerSettings", "ServPath", "/home/ann/queue with blanks/\"quoted\"\\"},
      {"ServerSettings", "ALOUser", ""},
      {"StartSet", "MainLeft", "-1000"},
      {"ServerSettings", "SupportNote", "line1\r\nline2; a=b, c"},
  };
  {
    // The block ends this store before the next one is made, so the values can't be read from its
    // memory.
    IniSettingsStore settings(IniSettingsStore::DefaultPath());
    for (const Case& c : cases) {
      EXPECT_EQ(settings.SaveRegSetting(c.section, c.name, c.value), 0) << c.name;
    }
  }
  const IniSettingsStore fresh(IniSettingsStore::DefaultPath());
  for (const Case& c : cases) {
    EXPECT_EQ(fresh.GetRegSetting(c.section, c.name, "missing"), c.value) << c.name;
  }
  EXPECT_EQ(std::filesystem::status(home.settingsFile()).type(),
            std::filesystem::file_type::regular);
}

TEST_F(IniSettingsStoreTest, AValueTheFileHoldsAlreadyLeavesTheFileAlone) {
  IniSettingsStore settings(IniSettingsStore::DefaultPath());
  ASSERT_EQ(settings.SaveRegSetting("StartSet", "Col3", "1440"), 0);
  // The inode number shows whether the file was replaced: a save that changes nothing must keep
  // it.
  const auto inode = [&] {
    struct stat status {};
    ::stat(home.settingsFile().c_str(), &status);
    return status.st_ino;
  };
  const ino_t written = inode();
  EXPECT_EQ(settings.SaveRegSetting("StartSet", "Col3", "1440"), 0);
  EXPECT_EQ(inode(), written);

  // A hand edit in between is taken in: the same value is then a change again.
  std::ofstream(home.settingsFile()) << "[StartSet]\nCol3=99\n";
  // The store last wrote 1440 and the file now says 99. Comparing with the remembered value alone
  // would skip this write and leave 99 in place.
  EXPECT_EQ(settings.SaveRegSetting("StartSet", "Col3", "1440"), 0);
  EXPECT_EQ(IniSettingsStore(IniSettingsStore::DefaultPath()).GetRegSetting("StartSet", "Col3", ""),
            "1440");
  // An empty value is still stored as a value.
  EXPECT_EQ(settings.SaveRegSetting("StartSet", "Col4", ""), 0);
  // The default "x" tells a stored empty value from a missing one.
  EXPECT_EQ(
      IniSettingsStore(IniSettingsStore::DefaultPath()).GetRegSetting("StartSet", "Col4", "x"), "");
}

TEST_F(IniSettingsStoreTest, ReadsAQuotedValueWrittenByHand) {
  // An ofstream makes no folders, so the parent must exist before the file can be written by hand.
  std::filesystem::create_directories(std::filesystem::path(home.settingsFile()).parent_path());
  // In the file the value reads "/tmp/a\\b\"c d" with its quotes; reading drops the outer quotes
  // and resolves the two escapes to a\b"c d.
  std::ofstream(home.settingsFile())
      << "[ServerSettings]\nTVal=2\nServPath=\"/tmp/a\\\\b\\\"c d\"\n";
  const IniSettingsStore settings(IniSettingsStore::DefaultPath());
  EXPECT_EQ(settings.GetRegSetting("ServerSettings", "ServPath", ""), "/tmp/a\\b\"c d");
  EXPECT_EQ(settings.GetRegSetting("ServerSettings", "TVal", ""), "2");
}

// An unquoted comma would make the value a list of texts; it is read as the text it is.
TEST_F(IniSettingsStoreTest, ReadsAValueWithAnUnquotedCommaAsWritten) {
  std::filesystem::create_directories(std::filesystem::path(home.settingsFile()).parent_path());
  // In names, %20 stands for a blank and a backslash for a slash. In values, blanks at the ends go
  // and those inside stay, so " 1, 2 ,3  " gives "1, 2 ,3". A semicolon outside quotes starts a
  // comment, while quotes inside a value are kept. Lines may end in CRLF or LF.
  std::ofstream(home.settingsFile()) << "[ServerSettings]\r\n"
                                        "ServPath=/home/ann/my,queue\r\n"
                                        "Max%20Run%20Jobs = 1, 2 ,3  \n"
                                        "Note=a,\"b,c\" ; said so\n"
                                        "[Settings]\n"
                                        "ServPath=other,section\n"
                                        "Show-I\\O%20Count=1,0\n";
  const IniSettingsStore settings(IniSettingsStore::DefaultPath());
  EXPECT_EQ(settings.GetRegSetting("ServerSettings", "ServPath", ""), "/home/ann/my,queue");
  EXPECT_EQ(settings.GetRegSetting("ServerSettings", "Max Run Jobs", ""), "1, 2 ,3");
  EXPECT_EQ(settings.GetRegSetting("ServerSettings", "Note", ""), "a,\"b,c\"");
  EXPECT_EQ(settings.GetRegSetting("Settings", "ServPath", ""), "other,section");
  EXPECT_EQ(settings.GetRegSetting("Settings", "Show-I/O Count", ""), "1,0");
}

TEST_F(IniSettingsStoreTest, AFailedWriteIsReportedAndNotKept) {
  // A file where the settings folder should be: neither the folder nor the value can be made.
  std::ofstream(home.configHome() + "/Brennmor") << "in the way";
  IniSettingsStore settings(IniSettingsStore::DefaultPath());
  EXPECT_NE(settings.SaveRegSetting("ServerSettings", "TVal", "2"), 0);
  // The failed value must not linger in memory, or this store would report "2" while the disk has
  // nothing.
  EXPECT_EQ(settings.GetRegSetting("ServerSettings", "TVal", ""), "");
}

}  // namespace
}  // namespace k5::platform
