// The line reader and the tag-line reader over the input's bytes. The first byte picks the
// line delimiter; the rest is the text, walked line by line and then read as tag lines.
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "core/text/string_builder.h"
#include "core/text/string_reader.h"
#include "core/text/tag_lines.h"
#include "fuzz/fuzz_check.h"

namespace k5 {
namespace {

using fuzz::Require;

constexpr std::array<std::string_view, 3> kDelimiters = {"\r\n", "\n", "\r"};
// Tags of the task files and the database, with the empty tag and one that is a prefix of
// another.
constexpr std::array<std::string_view, 6> kTags = {"TASKNAME", "TASK",  "",
                                                   "KEY",      "EPASS", "QUEUE PRIORITY"};

bool IsControl(char c) { return static_cast<unsigned char>(c) <= 32; }

// Every line comes back once, without the delimiter, and a step back reads it again; the
// lines joined give the text.
void WalkLines(const std::string& text, std::string_view delimiter) {
  K5StringReader reader;
  reader.SetDelimiter(delimiter);
  reader.SetText(text);
  std::string joined;
  for (bool first = true; !reader.IsEOF(); first = false) {
    const std::string line = reader.ReadNextLine();
    Require(line.find(delimiter) == std::string::npos, "a line holds no delimiter");
    reader.SkipOneBack();
    Require(reader.ReadNextLine() == line, "a step back reads the same line again");
    if (!first) joined += delimiter;
    joined += line;
  }
  if (text.ends_with(delimiter)) joined += delimiter;
  Require(joined == text, "the lines make up the whole text");
}

// Tag reads either give the value between the tags or raise an error; an optional read that
// finds no tag leaves the line for the next read.
void ReadTags(const std::string& text, std::string_view delimiter) {
  K5StringReader reader;
  reader.SetDelimiter(delimiter);
  reader.SetText(text);
  for (size_t turn = 0; !reader.IsEOF(); ++turn) {
    const std::string_view tag = kTags[turn % kTags.size()];
    const bool optional = turn % 2 == 1;
    try {
      IsTagLine(reader, tag);
      if (reader.IsEOF()) break;
      const std::string line = reader.ReadNextLine();
      reader.SkipOneBack();
      const std::string unescaped = EscapeLineBreaks(line, false);
      const bool tagged = unescaped.find("<" + std::string(tag) + ">") != std::string::npos &&
                          unescaped.find("</" + std::string(tag) + ">") != std::string::npos;
      const std::string value = ReadTagValue(reader, tag, optional);
      if (tagged) {
        Require(unescaped.find(value) != std::string::npos, "a value comes from its line");
      } else {
        Require(optional && value.empty(), "only an optional read passes over an untagged line");
        Require(reader.ReadNextLine() == line, "an optional read leaves an untagged line");
      }
    } catch (const std::exception&) {
      // An invalid line is the reader's error to raise.
    }
  }
}

// What WriteTagLine writes, ReadTagValue reads back with its line breaks as CR LF.
void RoundTrip(const std::string& value) {
  const std::string escaped = EscapeLineBreaks(value, true);
  Require(escaped.find_first_of("\r\n\x1a") == std::string::npos, "an escaped value is one line");
  for (const std::string_view tag : kTags) {
    K5StringBuilder builder;
    WriteTagOnly(builder, "TASK");
    WriteTagLine(builder, tag, value);
    K5StringReader reader;
    reader.SetText(builder.toDelimitedString("\r\n"));
    Require(IsTagLine(reader, "TASK"), "a written tag line reads back");
    Require(ReadTagValue(reader, tag) == EscapeLineBreaks(escaped, false),
            "a written value reads back");
  }
  const std::string trimmed = TrimControlChars(value);
  Require(trimmed.empty() || (!IsControl(trimmed.front()) && !IsControl(trimmed.back())),
          "trimming leaves no control character at either end");
}

}  // namespace
}  // namespace k5

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace k5;
  if (size == 0) return 0;
  const std::string_view delimiter = kDelimiters[data[0] % kDelimiters.size()];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  WalkLines(text, delimiter);
  ReadTags(text, delimiter);
  RoundTrip(text);
  return 0;
}
