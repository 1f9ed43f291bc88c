/*
 * Keeps pieces of text in a vector and joins them on request in the order they hold there. Reading
 * and replacing by index share one bounds check, so a bad index gives an empty string or false
 * instead of undefined behaviour.
 */
#include "core/text/string_builder.h"

#include <utility>

namespace k5 {

namespace {

bool IsValidIndex(int32_t index, size_t count) {
  return index >= 0 && static_cast<size_t>(index) < count;
}

}  // namespace

std::vector<std::string> K5StringBuilder::Items() const { return elements_; }

void K5StringBuilder::AppendElement(std::string text) { elements_.push_back(std::move(text)); }

bool K5StringBuilder::UpdateElement(int32_t index, std::string text) {
  if (!IsValidIndex(index, elements_.size())) return false;
  elements_[static_cast<size_t>(index)] = std::move(text);
  return true;
}

std::string K5StringBuilder::GetElement(int32_t index) const {
  // The caller cannot tell this result from an element that is itself empty.
  if (!IsValidIndex(index, elements_.size())) return {};
  return elements_[static_cast<size_t>(index)];
}

bool K5StringBuilder::removeLastElement() {
  if (elements_.empty()) return false;
  elements_.pop_back();
  return true;
}

int32_t K5StringBuilder::Elements() const { return static_cast<int32_t>(elements_.size()); }

std::string K5StringBuilder::toString() const { return toDelimitedString({}); }

std::string K5StringBuilder::toDelimitedString(std::string_view delimiter) const {
  // Without this return, size() - 1 below would wrap around for an empty vector and front() would
  // have no element to give.
  if (elements_.empty()) return {};
  // Whole queue databases pass through here: size once, then append without regrowth.
  size_t total = delimiter.size() * (elements_.size() - 1);
  // For "ab" and "c" with a delimiter of two characters, total is 2 + 3 = 5.
  for (const std::string& element : elements_) total += element.size();
  std::string joined;
  joined.reserve(total);
  joined += elements_.front();
  for (size_t i = 1; i < elements_.size(); ++i) {
    joined += delimiter;
    joined += elements_[i];
  }
  return joined;
}

// Assigning a new vector lets the old storage go; clear() would keep the capacity.
void K5StringBuilder::Reset() { elements_ = std::vector<std::string>(); }

}  // namespace k5
