#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace k5 {

class RandomSource;

// The block that stored credentials are enciphered into: the text right-aligned before a
// final length character of code length * kBlockLengthFactor, random filler in front.
inline constexpr int32_t kBlockLength = 40;
inline constexpr uint8_t kBlockLengthFactor = 5;

// Mode exactly "E" enciphers `text`, any other mode deciphers it. `permutationHex` is the
// stored hexadecimal text of the permutation; it is decoded on every call.
std::string CryptString(std::string_view text, std::string_view mode, std::string_view key,
                        std::string_view permutationHex, RandomSource& random);

// Character i of the result is block position permutation[i] (a code from 0); "" when the
// text does not fit or the key or permutation cannot serve this block length.
std::string EncryptBlock(std::string_view text, int32_t blockLength, uint8_t lengthFactor,
                         std::string_view permutation, std::string_view key, RandomSource& random);
// The text, or "" for anything that is not a valid block. Never throws.
std::string DecryptBlock(std::string_view block, int32_t blockLength, uint8_t lengthFactor,
                         std::string_view permutation, std::string_view key);

// Byte i XORed with key byte i, the key repeating from its second byte on; "" when the text is
// shorter than the key or the key is empty. Applying it twice gives the text back.
std::string XorWithKey(std::string_view text, std::string_view key);

// Code c of the byte at 1-based `position` becomes 2c, less 255 when above 255; Down is the
// inverse. A position outside the text raises invalid call.
char RotateCharUp(std::string_view text, std::size_t position);
char RotateCharDown(std::string_view text, std::size_t position);

// `count` independent random bytes of codes 0 to range - 1 (range at most 256).
std::string RandomFill(int32_t count, uint32_t range, RandomSource& random);

}  // namespace k5
