#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace k5 {

// Collects the lines of a text that is written out in one piece.
class K5StringBuilder final {
 public:
  // Every element in order, copied.
  std::vector<std::string> Items() const;

  void AppendElement(std::string text);

  // Replaces the element at `index`; false, with nothing changed, when there is none.
  bool UpdateElement(int32_t index, std::string text);

  // The element at `index`, or "" when there is none.
  std::string GetElement(int32_t index) const;

  // Drops the last element; false when the builder is empty.
  bool removeLastElement();

  int32_t Elements() const;

  // All elements with nothing between them.
  std::string toString() const;

  // All elements with `delimiter` between each two, none before the first or after the last.
  std::string toDelimitedString(std::string_view delimiter) const;

  // Empties the builder and gives its memory back.
  void Reset();

 private:
  std::vector<std::string> elements_;
};

}  // namespace k5
