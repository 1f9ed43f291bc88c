#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace k5 {

// Walks a text read in one piece line by line, with one step back. Reads never copy more
// than the line they return, so whole queue databases can be walked cheaply.
class K5StringReader final {
 public:
  // Takes over the text and goes back to its start.
  void SetText(std::string text);
  const std::string& toString() const { return text_; }

  // An empty delimiter is ignored: the reader keeps the one it has.
  void SetDelimiter(std::string_view delimiter);
  const std::string& Delimiter() const { return delimiter_; }

  // The next line without its delimiter; "" at the end. A text ending with the delimiter
  // gives no empty line after its last one.
  std::string ReadNextLine();
  // As ReadNextLine, without a copy: the view holds while the text stays.
  std::string_view ReadNextLineView();

  // Goes back to the start of the line read last, so the next read returns it again.
  void SkipOneBack();

  // Moves past the next line without returning it.
  void SkipOneForward();

  bool IsEOF() const { return position_ >= text_.size(); }

  void ResetPosition() { position_ = 0; }

 private:
  std::string text_;
  std::string delimiter_ = "\r\n";
  size_t position_ = 0;  // index of the next character to read
};

}  // namespace k5
