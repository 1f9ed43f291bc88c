/*
 * Writes values as one-line tagged elements and reads them back in the same order. Line breaks
 * inside a value are replaced by a mark on writing, so that it stays on one line, and restored on
 * reading. Reading moves the reader on by a line each time; only an absent optional value steps it
 * back.
 */
#include "core/tag_lines.h"

#include <utility>

#include "core/app_error.h"

namespace k5 {

namespace {

constexpr char kLineBreakMark = '\x01';
constexpr char kEndOfFileMark = '\x1a';
constexpr const char* kReadSource = "InputV4StreamC";

// Space and tab count as control characters here. The cast keeps bytes from 128 up from being
// negative and so from being trimmed.
bool IsControl(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string OpeningTag(std::string_view tag) {
  std::string text;
  text.reserve(tag.size() + 2);
  text += '<';
  text += tag;
  text += '>';
  return text;
}

std::string ClosingTag(std::string_view tag) {
  std::string text;
  text.reserve(tag.size() + 3);
  text += "</";
  text += tag;
  text += '>';
  return text;
}

std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The kind of break is not kept: a lone CR, a lone LF and the end-of-file mark all come back
    // as CR LF.
    if (c == '\r' || c == '\n' || c == kEndOfFileMark) {
      // A CR LF pair is one break and becomes one mark.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += kLineBreakMark;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == kLineBreakMark) {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

void WriteTagLine(K5StringBuilder& builder, std::string_view tag, std::string_view value) {
  const std::string escaped = EscapeLineBreaks(value, true);
  std::string line;
  // The 6 is the tab, "<>" and "</>": tag "ID" with value "42" makes 4 + 2 + 6 = 12 characters.
  line.reserve(2 * tag.size() + escaped.size() + 6);
  line += '\t';
  line += OpeningTag(tag);
  line += escaped;
  line += ClosingTag(tag);
  builder.AppendElement(std::move(line));
}

void WriteTagOnly(K5StringBuilder& builder, std::string_view tag) {
  builder.AppendElement(OpeningTag(tag));
}

std::string ReadTrimmedLine(K5StringReader& reader) {
  return TrimControlChars(reader.ReadNextLine());
}

// Uses up the line whether it matches or not, and letter case counts.
bool IsTagLine(K5StringReader& reader, std::string_view tag) {
  return ReadTrimmedLine(reader) == OpeningTag(tag);
}

std::string ReadTagValue(K5StringReader& reader, std::string_view tag, bool optional) {
  const std::string line = EscapeLineBreaks(reader.ReadNextLine(), false);
  const std::string opening = OpeningTag(tag);
  const size_t open_at = line.find(opening);
  // Searched from the end, so a value may itself contain the closing tag's text.
  const size_t close_at = line.rfind(ClosingTag(tag));
  if (open_at == std::string::npos || close_at == std::string::npos) {
    if (optional) {
      // Leaves the line for the next read, which may be looking for a different tag. The caller
      // cannot tell this result from an empty value.
      reader.SkipOneBack();
      return {};
    }
    throw AppError(kErrInvalidCall, kReadSource, "Invalid Data: " + std::string(tag));
  }
  const size_t value_at = open_at + opening.size();
  // Refuses a line such as "</ID><ID>", optional or not; the length below would otherwise wrap
  // round to a huge number.
  if (close_at < value_at) throw AppError::InvalidCall();
  return line.substr(value_at, close_at - value_at);
}

std::string EscapeLineBreaks(std::string_view text, bool escape) {
  return escape ? Escape(text) : Unescape(text);
}

std::string TrimControlChars(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsControl(text[begin])) ++begin;
  while (end > begin && IsControl(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

}  // namespace k5
