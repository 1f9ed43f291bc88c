/*
 * Covers reading and writing settings through keys that bring their own section and default. A
 * missing setting gives the key's default, a number read also falls back to it on unusable text,
 * and a failed write returns its code and leaves the old value in place.
 */
#include "core/startup/settings_keys.h"

#include <gtest/gtest.h>

#include "tests/support/memory_settings_store.h"

namespace k5 {
namespace {

TEST(SettingsKeys, ReadersGetTheirOwnDefaultWhereTheDialogShowsAnother) {
  test::MemorySettingsStore settings;
  EXPECT_EQ(ReadSetting(settings, setting::kMSFS), "1024");
  EXPECT_EQ(setting::kMSFSDialogDefault, "1000");
  EXPECT_EQ(ReadSetting(settings, setting::kServPath), "");
  settings.Set("ServerSettings", "MSFS", "2000");
  EXPECT_EQ(ReadSetting(settings, setting::kMSFS), "2000");
}

TEST(SettingsKeys, WholeNumberSettingsFallBackOnTextThatIsNoNumber) {
  struct Case {
    const char* stored;  // nullptr: missing
    int64_t expected;
  };
  // Spaces around a number are accepted, so " 2 " gives 2, while 99999999999 is all digits but
  // lies beyond the 32-bit range and gives the default 1.
  const Case cases[] = {{nullptr, 1}, {"0", 0},   {"1", 1},          {" 2 ", 2},
                        {"", 1},      {"yes", 1}, {"99999999999", 1}};
  for (const Case& c : cases) {
    test::MemorySettingsStore settings;
    if (c.stored) settings.Set("ServerSettings", "StartQ", c.stored);
    EXPECT_EQ(ReadWholeSetting(settings, setting::kStartQ), c.expected)
        << (c.stored ? c.stored : "(missing)");
  }
}

TEST(SettingsKeys, WriteGoesToTheKeysSection) {
  test::MemorySettingsStore settings;
  EXPECT_EQ(WriteSetting(settings, setting::kWinState, "2"), 0);
  EXPECT_EQ(settings.GetRegSetting("StartSet", "WinState", "?"), "2");
  settings.FailWritesWith(28);
  EXPECT_EQ(WriteSetting(settings, setting::kWinState, "1"), 28);
  EXPECT_EQ(settings.GetRegSetting("StartSet", "WinState", "?"), "2");
}

}  // namespace
}  // namespace k5
