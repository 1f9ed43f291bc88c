/*
 * Tests a text line cipher through round trips, through its single steps and against fixed
 * expected lines. A line holds 12 characters, a varying number of extra ones and the body, and it
 * carries its own key, so DecryptLine needs just the line and the alphabets. The fixture shares
 * one set of alphabets and one random source, so each encryption within a test draws on from where
 * the last one stopped. Where exact output matters, a scripted source takes the place of the
 * seeded one.
 */
#include "core/ciphers/line_cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/ciphers/cipher_keys.h"
#include "core/ciphers/random_source.h"
#include "core/text/app_error.h"
#include "core/text/hex_text.h"
#include "tests/support/scripted_random_source.h"

namespace k5 {
namespace {

using test::ScriptedRandomSource;

// Body characters for a text of m bytes.
std::size_t BodyLength(std::size_t m) {
  // The general formula would give 0 here, but an empty text still takes one body character.
  if (m == 0) return 1;
  // Three bytes fill four characters of 6 bits each. One byte left over needs two characters and
  // two bytes need three, so 8 bytes take 4 * 2 + 3 = 11.
  constexpr std::size_t kRemainder[] = {0, 2, 3};
  return 4 * (m / 3) + kRemainder[m % 3];
}

class LineCipherTest : public ::testing::Test {
 protected:
  // Checks the line's layout and characters, and that it deciphers to the text.
  void ExpectRoundTrip(const std::string& text) {
    const std::string line = EncryptLine(text, alphabets, random);
    // Membership in at least one alphabet is enough here; which alphabet applies at which position
    // is left to the deciphering below.
    for (const char c : line) {
      EXPECT_TRUE(std::any_of(alphabets.begin(), alphabets.end(),
                              [c](const std::string& a) { return a.find(c) != a.npos; }))
          << "character " << static_cast<int>(static_cast<unsigned char>(c)) << " in " << line;
    }
    // The number of extra characters differs from line to line, so it has to be read back from the
    // line before the length can be checked.
    const int extra = ExtractKeyGroup(line, alphabets).extra;
    EXPECT_EQ(line.size(), 12 + extra + BodyLength(text.size())) << line;
    EXPECT_EQ(DecryptLine(line, alphabets), text) << ToHexString(text, " ");
  }

  const LineCipherAlphabets alphabets = CipherKeys::BuiltIn().lineAlphabets;
  SeededRandomSource random;
};

TEST_F(LineCipherTest, TextsOfEveryByteSurviveTheRoundTrip) {
  // The fixed seed gives the same text bytes on each run, so a failing length can be reproduced.
  std::mt19937 bytes(7);
  for (std::size_t length = 0; length <= 20; ++length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(bytes() % 256);
    ExpectRoundTrip(text);
  }
  std::string everyByte;
  // 1000 bytes hold each of the 256 codes at least three times, and 1000 % 3 = 1 leaves an
  // incomplete last group.
  for (int i = 0; i < 1000; ++i) everyByte += static_cast<char>(i % 256);
  std::shuffle(everyByte.begin(), everyByte.end(), bytes);
  ExpectRoundTrip(everyByte);
  for (const char code : {'\x00', '\xff'}) {
    // Lengths 1, 2, 3 and 7 leave remainders 1, 2, 0 and 1, so uniform texts of the lowest and
    // highest code meet each way a body can end.
    for (const std::size_t length : {1u, 2u, 3u, 7u}) ExpectRoundTrip(std::string(length, code));
  }
}

TEST_F(LineCipherTest, BodyLengthFollowsTheTextLength) {
  const std::vector<std::pair<std::size_t, std::size_t>> cases = {{0, 1}, {1, 2}, {2, 3}, {3, 4},
                                                                  {4, 6}, {5, 7}, {6, 8}};
  for (const auto& [length, body] : cases) {
    EXPECT_EQ(EncodeCipherBody(std::string(length, 'q'), true, alphabets, random).size(), body)
        << length;
  }
  // Repeated because the extra count is random: the bounds 12 + 0 + 1 = 13 and 12 + 4 + 1 = 17
  // allow for 0 to 4 extra characters.
  for (int i = 0; i < 20; ++i) {
    const std::string empty = EncryptLine("", alphabets, random);
    EXPECT_GE(empty.size(), 13u);
    EXPECT_LE(empty.size(), 17u);
    EXPECT_EQ(DecryptLine(empty, alphabets), "");
  }
}

// Encrypts the same text twice from one advancing random source: the lines must differ, yet both
// must decipher without anything being remembered between the calls.
TEST_F(LineCipherTest, EachLineHasItsOwnKey) {
  const std::string first = EncryptLine("password", alphabets, random);
  const std::string second = EncryptLine("password", alphabets, random);
  EXPECT_NE(first, second);
  EXPECT_EQ(DecryptLine(first, alphabets), "password");
  EXPECT_EQ(DecryptLine(second, alphabets), "password");
}

TEST_F(LineCipherTest, BodyWithoutPaddingIsFixedAndDecodes) {
  for (std::size_t length = 0; length <= 5; ++length) {
    // The explicit length keeps the zero byte at index 3; built from the literal alone, the string
    // would end there.
    const std::string text = std::string("\xc1\x42\xff\x00\x80", length);
    const std::string body = EncodeCipherBody(text, false, alphabets, random);
    // With the padding flag false, no random bits may reach the body, so a second call must repeat
    // the first exactly.
    EXPECT_EQ(EncodeCipherBody(text, false, alphabets, random), body);
    EXPECT_EQ(DecodeCipherBody(body, alphabets), text) << length;
  }
}

TEST_F(LineCipherTest, LineKeysAreDecodedFromTheirKeyGroup) {
  for (int i = 0; i < 50; ++i) {
    const LineKeyAndGroup key = EncodeLineKey(alphabets, random);
    ASSERT_EQ(key.lineKey.size(), 4u);
    for (const char c : key.lineKey) {
      // Going through unsigned char keeps codes from 128 up positive; as a negative number such a
      // code would fail the checks on its two hex digits.
      const int code = static_cast<unsigned char>(c);
      EXPECT_GE(code / 16, 1);
      EXPECT_LE(code / 16, 14);
      EXPECT_GE(code % 16, 1);
      EXPECT_LE(code % 16, 14);
    }
    // The key group alone must be enough to rebuild the four key bytes.
    EXPECT_EQ(DecodeLineKey(key.keyGroup, alphabets), key.lineKey);
  }
}

struct KeyBlockCase {
  // Built from plain literals, so a block written here must not contain a zero byte, which would
  // cut it short.
  std::string block;
  std::string next;
};

TEST(LineCipherStepsTest, NextKeyBlockExchangesAFieldTwice) {
  const std::vector<KeyBlockCase> cases = {
      // a = 2, b = 1, field 1: bytes 1 and 2, then 3 and 4, swap their bits 0-1.
      {"\x11\x12\x13\x14", "\x12\x11\x10\x17"},
      // a = 4, b = 1: the second exchange undoes the first.
      {"\x11\x11\x11\x11", "\x11\x11\x11\x11"},
      {"\x10\x10\x20\x20", "\x10\x10\x20\x20"},
  };
  for (const KeyBlockCase& c : cases) {
    int counter = 5;
    // In the first case the low two bits of 0x11 and 0x12 are 1 and 2, and swapping them gives
    // 0x12 and 0x11. Those of 0x13 and 0x14 are 3 and 0, giving 0x10 and 0x17. Hex text keeps a
    // mismatch readable.
    EXPECT_EQ(ToHexString(NextKeyBlock(c.block, counter), " "), ToHexString(c.next, " "))
        << ToHexString(c.block, " ");
    // The counter is passed by reference and moves on by one per block.
    EXPECT_EQ(counter, 6);
  }
}

TEST(LineCipherStepsTest, RandomCharsSpreadsRoundedFractionsOverTheByteCodes) {
  // Halves of 0..19999 rounded: 0, 1, 1, 10000, 256, 9999, 32, 6173 -> mod 256.
  const std::vector<uint32_t> script = {0, 1, 2, 19999, 511, 19998, 64, 12345};
  ScriptedRandomSource any(script);
  // Halves round up, not to even: 1 / 2 = 0.5 gives 1, and 12345 / 2 = 6172.5 gives 6173, which is
  // 24 * 256 + 29, hence 1D.
  EXPECT_EQ(ToHexString(RandomChars(8, false, any), ""), "00010110000F201D");
  // A second source replays the script from its start, so both modes see the same numbers. In
  // printable mode the codes below 0x20 come out 0x20 higher, such as 0F as 2F, while 0x20 stays.
  ScriptedRandomSource printable(script);
  EXPECT_EQ(ToHexString(RandomChars(8, true, printable), ""), "20212130202F203D");
  EXPECT_EQ(RandomChars(0, true, printable), "");
}

TEST_F(LineCipherTest, MalformedLinesFailToDecipher) {
  const std::string line = EncryptLine("some text", alphabets, random);
  const std::size_t n = line.size();
  // Value 63 of alphabet 6 as key-group character 1 asks for a key above 32 bits.
  std::string keyTooLarge = line;
  keyTooLarge[n - 1] = alphabets[5][63];
  // Characters 1, 4 and 6 of alphabets 6, 3 and 1 at values 0, 2 and 0 give e = 2.
  std::string shortForExtra(12, alphabets[0][0]);
  shortForExtra[0] = alphabets[5][0];
  shortForExtra[3] = alphabets[2][2];
  // The 11-character piece is one short of the 12 that a line needs at least. shortForExtra has
  // those 12, but its extra count of 2 would leave the body a length of 12 - 12 - 2 = -2.
  const std::vector<std::string> lines = {
      "",
      line.substr(0, 11),
      shortForExtra,
      std::string(line).replace(n - 1, 1, "~"),
      std::string(line).replace(2, 1, "<"),
      std::string(line).replace(0, 1, " "),
      std::string(line).replace(8, 1, "\x01"),
      keyTooLarge,
  };
  for (const std::string& bad : lines) {
    // A try block instead of EXPECT_THROW, because the error number has to be checked as well as
    // the type.
    try {
      DecryptLine(bad, alphabets);
      ADD_FAILURE() << "deciphered: " << bad;
    } catch (const AppError& error) {
      EXPECT_EQ(error.Number(), kErrInvalidCall) << bad;
    }
  }
}

// One expected encryption: the numbers the random source hands out, the plain text and the exact
// line they must produce.
struct GoldenLine {
  std::vector<uint32_t> script;
  std::string text;
  std::string line;
};

// A scripted source fixes key, wrapper and fill bits; a change to the alphabets or any step
// of the cipher changes these lines.
TEST_F(LineCipherTest, GoldenLinesWithScriptedRandomness) {
  const std::vector<uint32_t> script = {3,   141, 59, 26, 53, 58, 97, 93, 238, 46,
                                        126, 43,  38, 32, 79, 50, 28, 84, 197, 169};
  std::vector<uint32_t> reversed(script.rbegin(), script.rend());
  // Lines from the same script share the head R*IsDC and the same last eight characters; only the
  // body between them follows the text. For "pw" that is 6 + 3 + 8 = 17 characters, or 12 + 2
  // extra + 3.
  const std::vector<GoldenLine> cases = {
      {script, "", "R*IsDC?A2(*`fMv"},
      {script, "A", "R*IsDCd4A2(*`fMv"},
      {script, "pw", "R*IsDC}4kA2(*`fMv"},
      {script, "s3cr3t!", "R*IsDCDBBz!SyOHuA2(*`fMv"},
      {script, std::string("\x00\xff\n\r\x01", 5), "R*IsDCI5wE#rYA2(*`fMv"},
      {reversed, "PATH=/usr/bin\r\nHOME=/home/ann",
       "(xH.KgDDj`bjS2gcwdLGQZmfVCbjO9i8v#}BY`Cd*:=d3g/Zh4#;V"},
  };
  for (const GoldenLine& c : cases) {
    // A new source for each case, so that encryption starts at the first number of its script.
    ScriptedRandomSource scripted(c.script);
    EXPECT_EQ(EncryptLine(c.text, alphabets, scripted), c.line) << ToHexString(c.text, " ");
    EXPECT_EQ(DecryptLine(c.line, alphabets), c.text);
  }
}

}  // namespace
}  // namespace k5
