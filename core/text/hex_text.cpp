/*
 * Converts bytes to hexadecimal digit pairs and back. The decoder skips whatever is not a digit,
 * so it can read the encoder's output as long as the separator holds none of the characters 0-9
 * and A-F.
 */
#include "core/text/hex_text.h"

namespace k5 {

namespace {

constexpr std::string_view kDigits = "0123456789ABCDEF";

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string ToHexString(std::string_view text, std::string_view separator) {
  std::string hex;
  hex.reserve(text.size() * (2 + separator.size()));
  for (const char c : text) {
    // Where char is signed, a byte above 127 would be negative and its shifted value would index
    // outside kDigits.
    const auto code = static_cast<unsigned char>(c);
    hex += kDigits[code >> 4];
    hex += kDigits[code & 0x0F];
    hex += separator;
  }
  return hex;
}

std::string FromHexString(std::string_view text) {
  std::string bytes;
  int high = -1;
  for (const char c : text) {
    const int digit = DigitValue(c);
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      // With 4 held in `high` and F just read, 4 * 16 + 15 gives byte 79.
      bytes += static_cast<char>(high * 16 + digit);
      high = -1;
    }
  }
  return bytes;
}

}  // namespace k5
