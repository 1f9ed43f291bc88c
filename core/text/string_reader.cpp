#include "core/text/string_reader.h"

#include <utility>

namespace k5 {

void K5StringReader::SetText(std::string text) {
  text_ = std::move(text);
  ResetPosition();
}

void K5StringReader::SetDelimiter(std::string_view delimiter) {
  if (!delimiter.empty()) delimiter_ = delimiter;
}

std::string K5StringReader::ReadNextLine() { return std::string(ReadNextLineView()); }

void K5StringReader::SkipOneForward() { ReadNextLineView(); }

std::string_view K5StringReader::ReadNextLineView() {
  if (IsEOF()) return {};
  const std::string_view text(text_);
  const size_t start = position_;
  const size_t found = text.find(delimiter_, start);
  if (found == std::string_view::npos) {
    position_ = text.size();
    return text.substr(start);
  }
  position_ = found + delimiter_.size();
  return text.substr(start, found - start);
}

void K5StringReader::SkipOneBack() {
  const std::string_view read = std::string_view(text_).substr(0, position_);
  // The line read last ends with the delimiter unless it was the text's unterminated tail;
  // look for the delimiter before that line only, whatever the tail's length.
  const size_t line_end =
      read.ends_with(delimiter_) ? read.size() - delimiter_.size() : read.size();
  const size_t found = read.substr(0, line_end).rfind(delimiter_);
  position_ = found == std::string_view::npos ? 0 : found + delimiter_.size();
}

}  // namespace k5
