/*
 * Tests how the cipher keys are read from the settings, with the built-in keys as the fallback.
 * FromSettings checks a configured value before using it, and a missing or invalid one leaves the
 * built-in key in place. The cases compare whole CipherKeys objects, so a change to a neighbouring
 * key would be noticed too.
 */
#include "core/ciphers/cipher_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/hex_text.h"
#include "tests/support/memory_settings_store.h"

namespace k5 {
namespace {

TEST(CipherKeysTest, BuiltInKeysAreValid) {
  const CipherKeys keys = CipherKeys::BuiltIn();
  EXPECT_TRUE(IsValidBlockCipherKey(keys.blockKey));
  // A block key has exactly 15 characters, and 80 hex digits spell the 40 positions of the
  // permutation.
  EXPECT_EQ(keys.blockKey.size(), 15u);
  EXPECT_TRUE(IsValidBlockPermutation(keys.blockPermutation));
  EXPECT_EQ(keys.blockPermutation.size(), 80u);
  for (const std::string& alphabet : keys.lineAlphabets) {
    EXPECT_TRUE(IsValidLineAlphabet(alphabet)) << alphabet;
    EXPECT_EQ(alphabet.find(kLineCipherReservedChar), std::string::npos) << alphabet;
  }
}

TEST(CipherKeysTest, MissingSettingsGiveTheBuiltInKeys) {
  const test::MemorySettingsStore settings;
  EXPECT_EQ(CipherKeys::FromSettings(settings), CipherKeys::BuiltIn());
}

TEST(CipherKeysTest, ValidSettingsReplaceTheBuiltInKeys) {
  std::string permutation;
  // Counting down from 39 to 0 uses each position exactly once, which a valid permutation
  // requires.
  for (int position = 39; position >= 0; --position) permutation += static_cast<char>(position);
  std::string alphabet;
  for (char c = 'a'; c <= 'z'; ++c) alphabet += c;
  for (char c = 'A'; c <= 'Z'; ++c) alphabet += c;
  // 26 + 26 letters and 12 more characters make an alphabet of 64 without repeats.
  alphabet += "0123456789\"\\";
  test::MemorySettingsStore settings;
  settings.Set("ServerSettings", "BlockCipherKey", "fifteen chars!!");
  // Only the digit pairs count, so blanks between them are allowed.
  settings.Set("ServerSettings", "BlockCipherPermutation", ToHexString(permutation, " "));
  settings.Set("ServerSettings", "LineCipherAlphabet4", alphabet);

  const CipherKeys keys = CipherKeys::FromSettings(settings);
  CipherKeys expected = CipherKeys::BuiltIn();
  expected.blockKey = "fifteen chars!!";
  // The text is kept as configured, blanks included, and not rewritten as plain digits.
  expected.blockPermutation = ToHexString(permutation, " ");
  // The setting names count from 1 and the array from 0, so LineCipherAlphabet4 lands at index 3.
  expected.lineAlphabets[3] = alphabet;
  EXPECT_EQ(keys, expected);
}

struct InvalidCase {
  std::string name;
  std::string value;
};

TEST(CipherKeysTest, InvalidSettingsGiveTheBuiltInKey) {
  const CipherKeys builtIn = CipherKeys::BuiltIn();
  const std::string permutation = FromHexString(builtIn.blockPermutation);
  const std::string alphabet = builtIn.lineAlphabets[0];
  // Both helpers change one character of a copy and keep the length, so such a case fails for its
  // content and not its size. Passing alphabet[11] to index 10, or permutation[4] to position 3,
  // creates a duplicate.
  auto withChar = [&alphabet](char c) { return std::string(alphabet).replace(10, 1, 1, c); };
  auto permutationWith = [&permutation](std::size_t position, char code) {
    return ToHexString(std::string(permutation).replace(position, 1, 1, code), "");
  };
  const std::vector<InvalidCase> cases = {
      {"BlockCipherKey", ""},
      {"BlockCipherKey", "fourteen chars"},
      {"BlockCipherKey", "sixteen chars!!!"},
      {"BlockCipherPermutation", ""},
      {"BlockCipherPermutation", ToHexString(permutation.substr(0, 39), "")},
      {"BlockCipherPermutation", ToHexString(permutation + '\x05', "")},
      {"BlockCipherPermutation", permutationWith(3, permutation[4])},
      {"BlockCipherPermutation", permutationWith(3, 40)},
      {"BlockCipherPermutation", "0a" + builtIn.blockPermutation.substr(2)},
      {"LineCipherAlphabet1", alphabet.substr(1)},
      {"LineCipherAlphabet1", alphabet + "!"},
      {"LineCipherAlphabet1", withChar(alphabet[11])},
      {"LineCipherAlphabet1", withChar(' ')},
      {"LineCipherAlphabet1", withChar('\x01')},
      {"LineCipherAlphabet1", withChar('<')},
      {"LineCipherAlphabet1", withChar('>')},
      {"LineCipherAlphabet1", withChar('~')},
      {"LineCipherAlphabet1", withChar('\x7f')},
      {"LineCipherAlphabet1", withChar('\xe9')},
  };
  for (const InvalidCase& c : cases) {
    // A new store for each case holds just the one bad value, so no earlier case can affect the
    // result.
    test::MemorySettingsStore settings;
    settings.Set("ServerSettings", c.name, c.value);
    EXPECT_EQ(CipherKeys::FromSettings(settings), builtIn) << c.name << ": " << c.value;
  }
}

}  // namespace
}  // namespace k5
