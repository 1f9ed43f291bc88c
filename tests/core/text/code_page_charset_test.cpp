/*
 * Checks the way from a locale's codeset name to an ANSI code page and from a code page to a
 * charset number. The first two tests run the mappings on tables of names; the last one switches
 * the process locale and looks at the result of the whole chain.
 */
#include "core/text/code_page_charset.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "platform/ansi_code_page.h"

namespace k5 {
namespace {

struct CharsetCase {
  std::string codePage;
  int16_t charset;
};

// The code page is matched as text, not as a number: "01257" gives 0 where "1257" gives 186. Zero
// is also the result for 1252, so it does not by itself mean an unknown page.
TEST(CodePageCharsetTest, MapsEveryCodePageOfTheTableAndZeroOtherwise) {
  const std::vector<CharsetCase> cases = {
      {"932", 128},  {"936", 134},  {"949", 129},  {"950", 136},  {"1250", 238},
      {"1251", 204}, {"1252", 0},   {"1253", 161}, {"1254", 162}, {"1255", 177},
      {"1256", 178}, {"1257", 186}, {"874", 0},    {"", 0},       {"01257", 0},
  };
  for (const CharsetCase& c : cases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_EQ(CodePageToCharset(c.codePage), c.charset);
  }
}

struct CodesetCase {
  std::string codeset;
  std::string codePage;
};

// Upper and lower case are alike. A CP or WINDOWS- prefix must be followed by a known number, so
// "CP" and "CPX1252" give an empty text, as do codesets without an ANSI counterpart such as UTF-8.
TEST(CodePageCharsetTest, CodesetNamesGiveTheirAnsiCodePage) {
  const std::vector<CodesetCase> cases = {
      {"CP1251", "1251"},
      {"cp1252", "1252"},
      {"CP874", "874"},
      {"WINDOWS-1250", "1250"},
      {"windows-1257", "1257"},
      {"ISO-8859-1", "1252"},
      {"iso-8859-15", "1252"},
      {"ISO-8859-2", "1250"},
      {"ISO-8859-5", "1251"},
      {"KOI8-R", "1251"},
      {"ISO-8859-7", "1253"},
      {"ISO-8859-9", "1254"},
      {"ISO-8859-8", "1255"},
      {"ISO-8859-6", "1256"},
      {"ISO-8859-13", "1257"},
      {"SHIFT_JIS", "932"},
      {"EUC-JP", "932"},
      {"GB2312", "936"},
      {"GBK", "936"},
      {"GB18030", "936"},
      {"EUC-KR", "949"},
      {"BIG5", "950"},
      {"UTF-8", ""},
      {"ANSI_X3.4-1968", ""},
      {"ISO-8859-3", ""},
      {"CP", ""},
      {"CPX1252", ""},
      {"WINDOWS-", ""},
      {"", ""},
  };
  for (const CodesetCase& c : cases) {
    SCOPED_TRACE(c.codeset);
    EXPECT_EQ(platform::AnsiCodePageForCodeset(c.codeset), c.codePage);
  }
}

TEST(CodePageCharsetTest, LocalesWithoutAnAnsiCodePageGiveCharsetZero) {
  // Copied into a string because later setlocale calls may overwrite the text the pointer refers
  // to.
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  for (const char* locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    ASSERT_NE(std::setlocale(LC_CTYPE, locale), nullptr);
    EXPECT_EQ(platform::AnsiCodePage(), "");
    EXPECT_EQ(GetDefaultCharset(), 0);
  }
  // The locale belongs to the whole process, so it is put back for the tests that run afterwards.
  std::setlocale(LC_CTYPE, previous.c_str());
}

}  // namespace
}  // namespace k5
