/*
 * Cuts a buffer at its first NUL and refuses one that has none.
 */
#include "core/text/truncate_at_null.h"

#include "core/text/app_error.h"

namespace k5 {

std::string TruncateAtNull(std::string_view buffer) {
  const size_t end = buffer.find('\0');
  // A NUL at the very start is no error and gives an empty string.
  if (end == std::string_view::npos) throw AppError::InvalidCall();
  return std::string(buffer.substr(0, end));
}

}  // namespace k5
