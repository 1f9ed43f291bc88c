/*
 * Tests the cipher that packs a text of up to 39 bytes into a 40-byte block, both through
 * CryptString and through its separate steps. A block holds a length character, the text and
 * random filler, combined with a key and a permutation, so its bytes are predictable only with a
 * scripted random source. Input or key material that does not fit gives an empty string, whereas a
 * bad position in a rotate step throws. CryptString takes the permutation as hex text,
 * EncryptBlock and DecryptBlock take it as raw bytes.
 */
#include "core/ciphers/block_cipher.h"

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

// Every byte value at least twice, shuffled, to be cut into test texts.
std::string ShuffledBytes() {
  std::string bytes;
  // Four rounds give 1024 bytes. The round trip test cuts 0 + 1 + ... + 39 = 780 of them, so its
  // substr calls stay inside the string.
  for (int round = 0; round < 4; ++round) {
    for (int code = 0; code < 256; ++code) bytes += static_cast<char>(code);
  }
  std::shuffle(bytes.begin(), bytes.end(), std::mt19937(20240611));
  return bytes;
}

class BlockCipherTest : public ::testing::Test {
 protected:
  std::string Encrypt(std::string_view text) {
    return CryptString(text, "E", keys.blockKey, keys.blockPermutation, random);
  }
  std::string Decrypt(std::string_view block, std::string_view mode = "D") {
    return CryptString(block, mode, keys.blockKey, keys.blockPermutation, random);
  }

  const CipherKeys keys = CipherKeys::BuiltIn();
  // Shared by all calls within a test and advanced by each encryption, so two blocks of one text
  // get different filler.
  SeededRandomSource random;
};

TEST_F(BlockCipherTest, EveryTextUpTo39BytesSurvivesTheRoundTrip) {
  const std::string bytes = ShuffledBytes();
  std::size_t start = 0;
  for (std::size_t length = 0; length <= 39; ++length) {
    const std::string text = bytes.substr(start, length);
    start += length;
    const std::string block = Encrypt(text);
    ASSERT_EQ(block.size(), 40u) << length;
    const std::string hex = ToHexString(block, "");
    EXPECT_EQ(hex.size(), 80u);
    EXPECT_EQ(FromHexString(hex), block);
    EXPECT_EQ(Decrypt(block), text) << length;
  }
  ASSERT_GE(start, 256u) << "the texts should hold every byte value";
}

// One of the 40 bytes is taken by the length character, which leaves 39 for the text.
TEST_F(BlockCipherTest, TextsOf40BytesOrMoreDoNotFit) {
  for (const std::size_t length : {40u, 41u, 200u}) {
    EXPECT_EQ(Encrypt(std::string(length, 'x')), "") << length;
  }
}

TEST_F(BlockCipherTest, RandomFillerMakesEachBlockDifferent) {
  const std::string first = Encrypt("pass");
  const std::string second = Encrypt("pass");
  EXPECT_NE(first, second);
  EXPECT_EQ(Decrypt(first), "pass");
  EXPECT_EQ(Decrypt(second), "pass");
}

TEST_F(BlockCipherTest, EveryModeButExactlyUpperCaseEDeciphers) {
  const std::string block = Encrypt("admins");
  for (const std::string mode : {"D", "e", "", "EE", " E"}) {
    EXPECT_EQ(Decrypt(block, mode), "admins") << '"' << mode << '"';
  }
  // Six bytes are no block, so deciphering gives nothing; had "e" enciphered, the result would
  // have been 40 bytes long.
  EXPECT_EQ(Decrypt("admins", "e"), "");
}

TEST_F(BlockCipherTest, AnythingButAValidBlockDeciphersToTheEmptyText) {
  const std::string block = Encrypt("user");
  // A length character of code 200 decodes to length 40, which no block carries.
  const std::string tooLong =
      EncryptBlock(std::string(20, 'x'), kBlockLength, 10, FromHexString(keys.blockPermutation),
                   keys.blockKey, random);
  // Twenty characters at factor 10 write the length code 20 * 10 = 200. The block still has the
  // right size, so only its decoded length can cause the rejection.
  ASSERT_EQ(tooLong.size(), 40u);
  const std::vector<std::string> inputs = {"", block.substr(0, 39), block + "x", tooLong};
  for (const std::string& input : inputs) {
    EXPECT_EQ(Decrypt(input), "") << ToHexString(input, " ");
  }
}

TEST_F(BlockCipherTest, KeyMaterialThatCannotServeTheBlockGivesTheEmptyText) {
  const std::string permutation = FromHexString(keys.blockPermutation);
  std::string outside = permutation;
  // Positions in the permutation run from 0 to 39, so 40 is the first one outside the block.
  outside[7] = 40;
  const std::vector<std::pair<std::string, std::string>> material = {
      {permutation.substr(0, 39), keys.blockKey},
      {outside, keys.blockKey},
      {permutation, ""},
      {permutation, std::string(41, 'k')},
  };
  const std::string block = Encrypt("text");
  for (const auto& [perm, key] : material) {
    EXPECT_EQ(EncryptBlock("text", kBlockLength, kBlockLengthFactor, perm, key, random), "");
    EXPECT_EQ(DecryptBlock(block, kBlockLength, kBlockLengthFactor, perm, key), "");
  }
}

struct GoldenBlock {
  std::string text;
  std::string hex;
};

// Fixed filler makes the blocks fixed; a change to the built-in key, the permutation or any
// step of the cipher changes them.
TEST_F(BlockCipherTest, GoldenBlocksWithScriptedFiller) {
  const std::vector<uint32_t> filler = {
      3,  141, 59, 26,  53, 58, 97, 93, 238, 46, 126, 43, 38,  32, 79, 50, 28, 84, 197, 169,
      39, 93,  75, 105, 82, 0,  97, 49, 44,  59, 230, 78, 164, 6,  28, 62, 8,  99, 86,  255};
  // With equal filler, the blocks for the empty text and "secret" differ in seven bytes: one for
  // the length character and six for the text. The binary text is given an explicit size because
  // it starts with a zero byte, which would otherwise end it.
  const std::vector<GoldenBlock> cases = {
      {"", "1A5E91C935D610F84F74B4E436D08ABFA7DC3C069DE400AE0AC8090E254E2683514E55E4398A878E"},
      {"secret",
       "1A5291C9896C10F84F74B4E436D08ABFA7DC2D0692E400AE0AC8090E25A4268351BA55E4398A878E"},
      {std::string("\x00\xff\x7f\x80", 4),
       "1A6691C935AA10F84F74B4E436D08ABFA7DC570697E400AE0AC8090E254E268351A155E4398A878E"},
      {"Thirty-nine characters of credentials!!",
       "3CDA90AA8B7224EE2734AE82212AAA268EB287807C4A20EEAA422DD88A90878492B8A7B893BC2382"},
  };
  for (const GoldenBlock& c : cases) {
    // Each case gets a new source, so its filler starts again at the first scripted value.
    ScriptedRandomSource scripted(filler);
    const std::string block =
        CryptString(c.text, "E", keys.blockKey, keys.blockPermutation, scripted);
    EXPECT_EQ(ToHexString(block, ""), c.hex) << c.text;
    EXPECT_EQ(Decrypt(FromHexString(c.hex)), c.text);
  }
}

// The expected pieces are 15, 14 and 11 bytes long. Positions 1 to 15 use the key in order, 16 to
// 29 skip its first byte, and 30 to 40 start at the first byte again.
TEST(BlockCipherStepsTest, XorWithKeyRepeatsTheKeyFromItsSecondByte) {
  const std::string key = "ABCDEFGHIJKLMNO";
  // Zero bytes show the key byte each position uses: 16 uses 2, 30 uses 1, 40 uses 11.
  EXPECT_EQ(XorWithKey(std::string(40, '\0'), key), key + key.substr(1) + key.substr(0, 11));
  const std::string text = "any \x01\xfe bytes of the block, forty long!";
  EXPECT_EQ(XorWithKey(XorWithKey(text, key), key), text);
  // A text shorter than the key, here 14 bytes against 15, gives the empty string, as does an
  // empty key.
  EXPECT_EQ(XorWithKey(key.substr(1), key), "");
  EXPECT_EQ(XorWithKey(text, ""), "");
}

struct RotateCase {
  int code;
  int up;
};

// Rotating up moves the top bit round to the bottom: 200 doubles to 400, loses 256 and gains 1,
// which makes 145. The cast to unsigned char matters where char is signed, as 145 would otherwise
// compare as -111.
TEST(BlockCipherStepsTest, RotateUpDoublesAndDownUndoesIt) {
  const std::vector<RotateCase> cases = {{0, 0},   {1, 2},     {127, 254},
                                         {128, 1}, {200, 145}, {255, 255}};
  for (const RotateCase& c : cases) {
    const std::string text(1, static_cast<char>(c.code));
    EXPECT_EQ(static_cast<unsigned char>(RotateCharUp(text, 1)), c.up) << c.code;
  }
  for (int code = 0; code < 256; ++code) {
    const std::string text(1, static_cast<char>(code));
    const std::string up(1, RotateCharUp(text, 1));
    const std::string down(1, RotateCharDown(text, 1));
    EXPECT_EQ(RotateCharDown(up, 1), text[0]) << code;
    EXPECT_EQ(RotateCharUp(down, 1), text[0]) << code;
  }
  // Positions count from 1, so 2 means the "b", while 0 and 3 lie outside the two characters and
  // must throw.
  EXPECT_EQ(RotateCharUp("ab", 2), RotateCharUp("b", 1));
  for (const std::size_t position : {0u, 3u}) {
    try {
      RotateCharDown("ab", position);
      ADD_FAILURE() << position;
    } catch (const AppError& error) {
      EXPECT_EQ(error.Number(), kErrInvalidCall);
    }
  }
}

TEST(BlockCipherStepsTest, RandomFillStaysBelowTheRange) {
  SeededRandomSource random;
  // The range is an exclusive upper bound: 1 allows only zero bytes, and 256 allows every byte
  // value.
  for (const uint32_t range : {1u, 7u, 256u}) {
    const std::string filler = RandomFill(500, range, random);
    ASSERT_EQ(filler.size(), 500u);
    for (const char c : filler) EXPECT_LT(static_cast<unsigned char>(c), range);
  }
  EXPECT_EQ(RandomFill(0, 256, random), "");
}

}  // namespace
}  // namespace k5
