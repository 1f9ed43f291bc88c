/*
 * Checks the conversion of bytes to hex text and back, each direction by its own table and then
 * both together over all 256 byte values.
 */
#include "core/text/hex_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace k5 {
namespace {

struct ToHexCase {
  std::string text;
  std::string separator;
  std::string hex;
};

TEST(HexTextTest, ToHexStringWritesTwoUpperCaseDigitsAndTheSeparatorPerByte) {
  // The last case gives its length explicitly, as the zero byte at its start would otherwise end
  // the text.
  const std::vector<ToHexCase> cases = {
      {"AB", "", "4142"},
      {"AB", " ", "41 42 "},
      {"\n", "", "0A"},
      {"", "-", ""},
      {std::string("\x00\xff\x7f\x80", 4), ":", "00:FF:7F:80:"},
  };
  for (const ToHexCase& c : cases) {
    EXPECT_EQ(ToHexString(c.text, c.separator), c.hex) << c.hex;
  }
}

struct FromHexCase {
  std::string hex;
  std::string text;
};

TEST(HexTextTest, FromHexStringReadsOnlyUpperCaseDigitPairs) {
  // Other characters are passed over, even inside a pair: "4 1x4G2" reads as 41 and 42. A digit
  // left without a partner is dropped, so "414" gives just "A".
  const std::vector<FromHexCase> cases = {
      {"41 42 ", "AB"},       {"414", "A"},      {"4a", ""},   {"", ""},
      {"no digits here", ""}, {"4 1x4G2", "AB"}, {"4a1", "A"}, {"00FF", std::string("\x00\xff", 2)},
  };
  for (const FromHexCase& c : cases) {
    EXPECT_EQ(FromHexString(c.hex), c.text) << c.hex;
  }
}

TEST(HexTextTest, EveryByteSurvivesTheRoundTrip) {
  std::string bytes;
  for (int code = 0; code < 256; ++code) bytes += static_cast<char>(code);
  // The separators hold no 0-9 or A-F, which would be read back as digits.
  for (const std::string separator : {"", " ", "\t-"}) {
    const std::string hex = ToHexString(bytes, separator);
    EXPECT_EQ(hex.size(), bytes.size() * (2 + separator.size()));
    EXPECT_EQ(FromHexString(hex), bytes) << separator;
  }
}

}  // namespace
}  // namespace k5
