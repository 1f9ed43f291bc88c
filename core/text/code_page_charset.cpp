/*
 * Maps a code page, given as text, to its font character set through a fixed table.
 */
#include "core/text/code_page_charset.h"

#include <string>

#include "platform/ansi_code_page.h"

namespace k5 {

namespace {

struct CodePageCharset {
  std::string_view codePage;
  int16_t charset;
};

constexpr CodePageCharset kCharsets[] = {
    {"932", 128}, {"936", 134},  {"949", 129},  {"950", 136},  {"1250", 238}, {"1251", 204},
    {"1252", 0},  {"1253", 161}, {"1254", 162}, {"1255", 177}, {"1256", 178}, {"1257", 186},
};

}  // namespace

// The text must match exactly. A result of 0 may mean "1252" or an unknown page; callers cannot
// tell them apart.
int16_t CodePageToCharset(std::string_view codePage) {
  for (const CodePageCharset& entry : kCharsets) {
    if (entry.codePage == codePage) return entry.charset;
  }
  return 0;
}

int16_t GetDefaultCharset() { return CodePageToCharset(platform::AnsiCodePage()); }

}  // namespace k5
