/*
 * Runs SetAutoLogon against a fake set of logon values that records the writes, counts the closes
 * and can fail the open or one named write. The tests fix the write order as flag, user name,
 * domain and password, and tell apart a single space, an empty text and other text as an argument.
 */
#include "core/startup/auto_logon.h"

#include <gtest/gtest.h>

#include "tests/support/fake_logon_values.h"

namespace k5 {
namespace {

using Writes = std::vector<std::pair<std::string, std::string>>;

TEST(SetAutoLogon, OffWithBlanksEmptiesTheThreeValues) {
  test::FakeLogonValues values;
  values.values = {{"DefaultUserName", "ann"}, {"DefaultPassword", "pw"}};
  // A single space asks for the value to be emptied, so "ann" and "pw" are overwritten with empty
  // text.
  EXPECT_EQ(SetAutoLogon(values, 0, " ", " ", " "), 0);
  EXPECT_EQ(values.writes, (Writes{{"AutoAdminLogon", "0"},
                                   {"DefaultUserName", ""},
                                   {"DefaultDomainName", ""},
                                   {"DefaultPassword", ""}}));
  EXPECT_EQ(values.closes, 1);
}

TEST(SetAutoLogon, OnWithEmptyArgumentsWritesOnlyTheFlag) {
  test::FakeLogonValues values;
  EXPECT_EQ(SetAutoLogon(values, 1, "", "", ""), 0);
  EXPECT_EQ(values.writes, (Writes{{"AutoAdminLogon", "1"}}));
}

TEST(SetAutoLogon, OtherArgumentsAreWrittenUnchanged) {
  test::FakeLogonValues values;
  // Two spaces are not the one-space request and are stored as they stand, while the empty domain
  // is skipped.
  EXPECT_EQ(SetAutoLogon(values, 1, "ann", "", "  "), 0);
  EXPECT_EQ(
      values.writes,
      (Writes{{"AutoAdminLogon", "1"}, {"DefaultUserName", "ann"}, {"DefaultPassword", "  "}}));
}

TEST(SetAutoLogon, FailedOpenWritesNothing) {
  test::FakeLogonValues values;
  values.openCode = 5;
  EXPECT_EQ(SetAutoLogon(values, 0, " ", " ", " "), 5);
  EXPECT_TRUE(values.writes.empty());
}

TEST(SetAutoLogon, StopsAtTheFirstFailedWriteAndReportsIt) {
  struct Case {
    const char* failingName;
    size_t writesTried;
  };
  const Case cases[] = {{"AutoAdminLogon", 1},
                        {"DefaultUserName", 2},
                        {"DefaultDomainName", 3},
                        {"DefaultPassword", 4}};
  for (const Case& c : cases) {
    test::FakeLogonValues values;
    values.failingName = c.failingName;
    values.failCode = 87;
    EXPECT_EQ(SetAutoLogon(values, 0, " ", " ", " "), 87) << c.failingName;
    // The failing write is recorded too, so a failure at the third name counts 3 tries, and the
    // values are still closed once.
    EXPECT_EQ(values.writes.size(), c.writesTried) << c.failingName;
    EXPECT_EQ(values.closes, 1) << c.failingName;
  }
}

}  // namespace
}  // namespace k5
