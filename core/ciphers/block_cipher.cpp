/*
 * Enciphers a short text into a block of fixed length and recovers it. Enciphering lays out random
 * filler, the text and a length byte, XORs the block with the key, then permutes the bytes while
 * rotating their bits. Deciphering runs the same steps backwards, so a change to one direction
 * needs its mirror in the other. No state is kept between calls: both directions must get the same
 * key, permutation, block length and factor.
 */
#include "core/ciphers/block_cipher.h"

#include "core/ciphers/random_source.h"
#include "core/text/app_error.h"
#include "core/text/hex_text.h"
#include "core/text/number_text.h"

namespace k5 {

namespace {

unsigned char CodeAt(std::string_view text, std::size_t position) {
  if (position < 1 || position > text.size()) throw AppError::InvalidCall();
  return static_cast<unsigned char>(text[position - 1]);
}

// Every permutation code must name a position of the block, or a position would be read
// outside it.
bool PermutationServes(std::string_view permutation, int32_t blockLength) {
  // Codes beyond blockLength are ignored. A position named twice passes here;
  // IsValidBlockPermutation is the stricter check.
  if (permutation.size() < static_cast<std::size_t>(blockLength)) return false;
  for (int32_t i = 0; i < blockLength; ++i) {
    if (static_cast<unsigned char>(permutation[i]) >= blockLength) return false;
  }
  return true;
}

}  // namespace

std::string CryptString(std::string_view text, std::string_view mode, std::string_view key,
                        std::string_view permutationHex, RandomSource& random) {
  const std::string permutation = FromHexString(permutationHex);
  if (mode == "E") {
    return EncryptBlock(text, kBlockLength, kBlockLengthFactor, permutation, key, random);
  }
  return DecryptBlock(text, kBlockLength, kBlockLengthFactor, permutation, key);
}

std::string EncryptBlock(std::string_view text, int32_t blockLength, uint8_t lengthFactor,
                         std::string_view permutation, std::string_view key, RandomSource& random) {
  const auto length = static_cast<int64_t>(text.size());
  // With 40 positions and the factor 5, up to 39 characters fit, with a length byte of 195. The
  // first test also refuses a block length of 0 or less, so block.size() - 1 below cannot wrap.
  if (length >= blockLength || length * lengthFactor > 255) return "";
  if (!PermutationServes(permutation, blockLength)) return "";
  std::string block = RandomFill(blockLength, 256, random);
  const std::size_t last = block.size() - 1;
  block[last] = static_cast<char>(length * lengthFactor);
  block.replace(last - text.size(), text.size(), text);
  block = XorWithKey(block, key);
  if (block.empty()) return "";
  std::string result;
  result.reserve(block.size());
  for (std::size_t i = 1; i <= block.size(); ++i) {
    const std::size_t source = static_cast<unsigned char>(permutation[i - 1]) + 1;
    // Odd result positions, counted from 1, rotate down and even ones up; DecryptBlock turns them
    // the other way.
    result += i % 2 == 1 ? RotateCharDown(block, source) : RotateCharUp(block, source);
  }
  return result;
}

std::string DecryptBlock(std::string_view block, int32_t blockLength, uint8_t lengthFactor,
                         std::string_view permutation, std::string_view key) {
  if (blockLength < 1 || block.size() != static_cast<std::size_t>(blockLength)) return "";
  if (lengthFactor == 0 || !PermutationServes(permutation, blockLength)) return "";
  std::string plain(block.size(), ' ');
  for (std::size_t i = 1; i <= block.size(); ++i) {
    const std::size_t target = static_cast<unsigned char>(permutation[i - 1]);
    plain[target] = i % 2 == 1 ? RotateCharUp(block, i) : RotateCharDown(block, i);
  }
  plain = XorWithKey(plain, key);
  if (plain.empty()) return "";
  const std::size_t last = plain.size() - 1;
  // A byte that is no exact multiple goes to the nearest length: 42 / 5 = 8.4 gives 8.
  const auto length = static_cast<std::size_t>(RoundHalfEven<int>(
      static_cast<unsigned char>(plain[last]) / static_cast<double>(lengthFactor)));
  // An enciphered empty text also has length 0, so its result equals that of a refused block.
  if (length == 0 || length >= plain.size()) return "";
  return plain.substr(last - length, length);
}

std::string XorWithKey(std::string_view text, std::string_view key) {
  if (key.empty() || text.size() < key.size()) return "";
  std::string result(text);
  for (std::size_t i = 1; i <= result.size(); ++i) {
    // With a 15-byte key, position 15 takes key byte 15, 16 takes byte 2, 29 takes byte 15 and 30
    // takes byte 1.
    const std::size_t keyPosition = i <= key.size() ? i : i % key.size() + 1;
    result[i - 1] = static_cast<char>(result[i - 1] ^ key[keyPosition - 1]);
  }
  return result;
}

char RotateCharUp(std::string_view text, std::size_t position) {
  // Doubling less 255 rotates the eight bits by one: 200 becomes 400 - 255 = 145, and
  // RotateCharDown gives (145 + 255) / 2 = 200.
  const unsigned doubled = CodeAt(text, position) * 2u;
  return static_cast<char>(doubled > 255 ? doubled - 255 : doubled);
}

char RotateCharDown(std::string_view text, std::size_t position) {
  const unsigned code = CodeAt(text, position);
  if (code == 0 || code == 255) return static_cast<char>(code);
  return static_cast<char>(code % 2 == 0 ? code / 2 : (code + 255) / 2);
}

std::string RandomFill(int32_t count, uint32_t range, RandomSource& random) {
  std::string result;
  for (int32_t i = 0; i < count; ++i) result += static_cast<char>(random.Next(range));
  return result;
}

}  // namespace k5
