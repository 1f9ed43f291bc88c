#include "core/log/clipped_text.h"

namespace k5 {

std::string ClippedText(std::string_view text) {
  if (text.size() <= kClippedTextBytes) return std::string(text);
  size_t end = kClippedTextBytes;
  // A UTF-8 continuation byte belongs to the character before it.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "... (cut, " + std::to_string(text.size()) +
         " bytes in all)";
}

}  // namespace k5
