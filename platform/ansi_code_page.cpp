/*
 * Turns the name of a locale's character encoding into a Windows code page number. A name that
 * carries the number itself gives its digits; others are looked up in a table, and an unknown name
 * gives an empty string.
 */
#include "platform/ansi_code_page.h"

#include <langinfo.h>

#include <algorithm>

namespace k5::platform {

namespace {

struct CodesetCodePage {
  std::string_view codeset;
  std::string_view codePage;
};

// Names must be in upper case here, because the lookup compares them with the upper-cased codeset.
constexpr CodesetCodePage kCodePages[] = {
    {"ISO-8859-1", "1252"}, {"ISO-8859-15", "1252"}, {"ISO-8859-2", "1250"}, {"ISO-8859-5", "1251"},
    {"KOI8-R", "1251"},     {"ISO-8859-7", "1253"},  {"ISO-8859-9", "1254"}, {"ISO-8859-8", "1255"},
    {"ISO-8859-6", "1256"}, {"ISO-8859-13", "1257"}, {"SHIFT_JIS", "932"},   {"EUC-JP", "932"},
    {"GB2312", "936"},      {"GBK", "936"},          {"GB18030", "936"},     {"EUC-KR", "949"},
    {"BIG5", "950"},
};

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string AnsiCodePageForCodeset(std::string_view codeset) {
  std::string upper(codeset);
  std::transform(upper.begin(), upper.end(), upper.begin(), Upper);
  for (const std::string_view prefix : {std::string_view("CP"), std::string_view("WINDOWS-")}) {
    // "windows-1251" gives "1251"; a bare "CP" has no digits after it and falls through to the
    // table.
    if (upper.starts_with(prefix) && IsDigits(std::string_view(upper).substr(prefix.size()))) {
      return upper.substr(prefix.size());
    }
  }
  for (const CodesetCodePage& entry : kCodePages) {
    if (entry.codeset == upper) return std::string(entry.codePage);
  }
  return {};
}

std::string AnsiCodePage() { return AnsiCodePageForCodeset(nl_langinfo(CODESET)); }

}  // namespace k5::platform
