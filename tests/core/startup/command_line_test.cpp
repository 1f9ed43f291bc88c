/*
 * Pins how the argument vector becomes one text and how two checks read it: the register switch is
 * looked for anywhere in the text, while a logon start needs the whole text to match, both without
 * regard to letter case.
 */
#include "core/startup/command_line.h"

#include <gtest/gtest.h>

namespace k5 {
namespace {

TEST(CommandLine, JoinsTheArgumentsAfterTheProgramName) {
  const char* const argv[] = {"/opt/K5Serv", "a", "LOGON ", "c"};
  // One space joins the arguments and nothing is trimmed, so "LOGON " keeps its own space and two
  // stand before "c".
  EXPECT_EQ(ArgumentText(argv), "a LOGON  c");
  const char* const alone[] = {"/opt/K5Serv"};
  EXPECT_EQ(ArgumentText(alone), "");
}

TEST(CommandLine, RegisterSwitchAnywhereInAnyCase) {
  struct Case {
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {"/REGISTERCOM", true},
      {"/registercom", true},
      {"x /RegisterCom y", true},
      {"LOGON/REGISTERCOMX", true},
      {"", false},
      {"REGISTERCOM", false},
      {"/REGISTER COM", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HasRegisterComSwitch(c.text), c.expected) << c.text;
}

TEST(CommandLine, LogonStartIsExactlyTheOneWord) {
  struct Case {
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {"LOGON", true},   {"logon", true},    {"LoGoN", true}, {"LOGON ", false},
      {" LOGON", false}, {"LOGON x", false}, {"", false},     {"LOGONS", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsLogonStart(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace k5
