#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/ciphers/line_cipher.h"

namespace k5 {

class SettingsStore;

inline constexpr std::size_t kBlockCipherKeyLength = 15;
// No line cipher alphabet may hold this character, so a text holding it (the encrypted
// task file's end marker) never equals an enciphered line.
inline constexpr char kLineCipherReservedChar = '~';

// The key material of both ciphers.
struct CipherKeys {
  std::string blockKey;
  // Hexadecimal text of the block permutation; the block cipher decodes it on every call.
  std::string blockPermutation;
  LineCipherAlphabets lineAlphabets;

  // The keys built into the program, which are also the settings' defaults.
  static CipherKeys BuiltIn();
  // Each key from its setting. A missing or invalid setting gives the built-in key, since
  // invalid key material would make stored data undecipherable.
  static CipherKeys FromSettings(const SettingsStore& settings);

  bool operator==(const CipherKeys&) const = default;
};

// Exactly kBlockCipherKeyLength characters.
bool IsValidBlockCipherKey(std::string_view key);
// The decoded text names every block position 0 to 39 exactly once.
bool IsValidBlockPermutation(std::string_view permutationHex);
// 64 distinct characters of codes 33 to 126 other than "<", ">" (which would break a tag line)
// and kLineCipherReservedChar.
bool IsValidLineAlphabet(std::string_view alphabet);

}  // namespace k5
