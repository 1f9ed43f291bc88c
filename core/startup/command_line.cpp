/*
 * Joins the program's arguments into one text and tests that text for two special starts, ignoring
 * letter case.
 */
#include "core/startup/command_line.h"

#include <algorithm>
#include <cctype>

namespace k5 {

namespace {

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper;
}

}  // namespace

std::string ArgumentText(std::span<const char* const> argv) {
  std::string text;
  // Index 0 is the program name; without further arguments the text stays empty.
  for (size_t i = 1; i < argv.size(); ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}

bool HasRegisterComSwitch(std::string_view argumentText) {
  // This is a substring test, so other arguments may stand around the switch, while IsLogonStart
  // compares the whole text and "logon /x" fails it.
  return UpperCase(argumentText).find("/REGISTERCOM") != std::string::npos;
}

bool IsLogonStart(std::string_view argumentText) { return UpperCase(argumentText) == "LOGON"; }

}  // namespace k5
