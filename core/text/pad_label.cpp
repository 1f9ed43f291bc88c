/*
 * Fits a label into a column of fixed width, filled with dots.
 */
#include "core/text/pad_label.h"

namespace k5 {

std::string PadLabel(std::string_view label) {
  constexpr size_t kWidth = 40;
  std::string padded(label.substr(0, kWidth));
  // "abc" gets 37 dots; a label of 40 or more gets none.
  padded.append(kWidth - padded.size(), '.');
  return padded + " ";
}

}  // namespace k5
