#pragma once

#include <cstdint>
#include <string_view>

namespace k5 {

// The CRC-32C (Castagnoli) of the bytes. Passing an earlier result as `previous` goes on from
// it: Crc32c(b, Crc32c(a)) is the checksum of a followed by b.
// Uses the processor's CRC instruction where it has one, else Crc32cByTable.
uint32_t Crc32c(std::string_view bytes, uint32_t previous = 0);
// The same checksum a byte at a time from a table, for processors without the instruction.
uint32_t Crc32cByTable(std::string_view bytes, uint32_t previous = 0);

}  // namespace k5
