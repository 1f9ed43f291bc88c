/*
 * Gathers the key material of both ciphers, from the built-in fallbacks or from the settings, and
 * decides which values may serve. FromSettings checks the keys one by one, so a bad setting falls
 * back alone while its neighbours keep their stored values. The tests on permutation and alphabets
 * keep the ciphers reversible: neither may hold a repeat.
 */
#include "core/ciphers/cipher_keys.h"

#include <array>
#include <bitset>

#include "core/ciphers/block_cipher.h"
#include "core/startup/settings_keys.h"
#include "core/text/hex_text.h"
#include "platform/settings_store.h"

namespace k5 {

namespace {

// The order matters: entry i fills lineAlphabets[i], which the line cipher calls alphabet i + 1.
constexpr std::array<const SettingKey*, 6> kAlphabetKeys = {
    &setting::kLineCipherAlphabet1, &setting::kLineCipherAlphabet2, &setting::kLineCipherAlphabet3,
    &setting::kLineCipherAlphabet4, &setting::kLineCipherAlphabet5, &setting::kLineCipherAlphabet6};

constexpr std::size_t kAlphabetLength = 64;

std::string ValidSetting(const SettingsStore& settings, const SettingKey& key,
                         bool (*isValid)(std::string_view)) {
  std::string value = ReadSetting(settings, key);
  if (isValid(value)) return value;
  return std::string(key.fallback);
}

}  // namespace

CipherKeys CipherKeys::BuiltIn() {
  CipherKeys keys;
  keys.blockKey = setting::kBlockCipherKey.fallback;
  keys.blockPermutation = setting::kBlockCipherPermutation.fallback;
  for (std::size_t i = 0; i < kAlphabetKeys.size(); ++i) {
    keys.lineAlphabets[i] = kAlphabetKeys[i]->fallback;
  }
  return keys;
}

CipherKeys CipherKeys::FromSettings(const SettingsStore& settings) {
  CipherKeys keys;
  keys.blockKey = ValidSetting(settings, setting::kBlockCipherKey, IsValidBlockCipherKey);
  keys.blockPermutation =
      ValidSetting(settings, setting::kBlockCipherPermutation, IsValidBlockPermutation);
  for (std::size_t i = 0; i < kAlphabetKeys.size(); ++i) {
    keys.lineAlphabets[i] = ValidSetting(settings, *kAlphabetKeys[i], IsValidLineAlphabet);
  }
  return keys;
}

bool IsValidBlockCipherKey(std::string_view key) { return key.size() == kBlockCipherKeyLength; }

bool IsValidBlockPermutation(std::string_view permutationHex) {
  const std::string permutation = FromHexString(permutationHex);
  if (permutation.size() != static_cast<std::size_t>(kBlockLength)) return false;
  std::bitset<kBlockLength> named;
  for (const char c : permutation) {
    const auto position = static_cast<unsigned char>(c);
    // The range test must come first, since the bitset's operator[] does not check its index. With
    // exactly 40 codes in range and no repeat, all 40 positions are named.
    if (position >= kBlockLength || named[position]) return false;
    named[position] = true;
  }
  return true;
}

bool IsValidLineAlphabet(std::string_view alphabet) {
  if (alphabet.size() != kAlphabetLength) return false;
  std::bitset<256> seen;
  for (const char c : alphabet) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 33 || code > 126 || c == '<' || c == '>' || c == kLineCipherReservedChar) {
      return false;
    }
    // Deciphering finds a character at its first position, so the second value of a repeated one
    // would come back wrong.
    if (seen[code]) return false;
    seen[code] = true;
  }
  return true;
}

}  // namespace k5
