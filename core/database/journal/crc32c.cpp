/*
 * Computes a running CRC-32C by two routes that have to give the same result, since a checksum
 * made by one may be checked by the other. Crc32c asks at run time whether the processor has the
 * instruction and otherwise takes the table, which is built at compile time. Both invert on entry
 * and exit, which lets an earlier result be carried on.
 */
#include "core/database/journal/crc32c.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace k5 {

namespace {

// The Castagnoli polynomial, bits reversed.
constexpr uint32_t kPolynomial = 0x82f63b78;

// Each entry is its byte shifted out bit by bit: 0x80 becomes 1 after seven shifts, and the eighth
// gives kPolynomial itself.
constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? kPolynomial : 0);
    table[byte] = crc;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

#if defined(__x86_64__)
// The processor's own instruction checksums eight bytes at a time: whole databases pass
// through here at every save and load.
__attribute__((target("sse4.2"))) uint32_t ByInstruction(uint32_t crc, const unsigned char* bytes,
                                                         size_t count) {
  uint64_t wide = crc;
  for (; count >= 8; bytes += 8, count -= 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    wide = __builtin_ia32_crc32di(wide, word);
  }
  // The upper half is zero here, so narrowing loses nothing; the last zero to seven bytes follow
  // singly.
  auto narrow = static_cast<uint32_t>(wide);
  for (size_t i = 0; i < count; ++i) narrow = __builtin_ia32_crc32qi(narrow, bytes[i]);
  return narrow;
}
#endif

}  // namespace

uint32_t Crc32c(std::string_view bytes, uint32_t previous) {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("sse4.2")) {
    return ~ByInstruction(~previous, reinterpret_cast<const unsigned char*>(bytes.data()),
                          bytes.size());
  }
#endif
  return Crc32cByTable(bytes, previous);
}

uint32_t Crc32cByTable(std::string_view bytes, uint32_t previous) {
  uint32_t crc = ~previous;
  for (const char byte : bytes) {
    crc = kTable[(crc ^ static_cast<unsigned char>(byte)) & 0xff] ^ (crc >> 8);
  }
  return ~crc;
}

}  // namespace k5
