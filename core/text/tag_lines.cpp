/*
 * Writes and reads values as single lines between an opening and a closing tag, through the string
 * builder, a plain text or the string reader. Breaks in a value are escaped when it is written,
 * since the reader would otherwise see one value as several lines, and are restored when it is
 * read. The round trip is not exact: a lone CR, a lone LF and code 26 all come back as CR LF, and
 * so does a code 1 that was in the value from the start.
 */
#include "core/text/tag_lines.h"

#include <algorithm>
#include <utility>

#include "core/text/app_error.h"

namespace k5 {

namespace {

constexpr char kLineBreakMark = '\x01';
constexpr char kEndOfFileMark = '\x1a';
constexpr const char* kReadSource = "InputV4StreamC";

// The cast keeps bytes above 127 from counting as control characters where char is signed.
bool IsControl(char c) { return static_cast<unsigned char>(c) <= 32; }

bool IsBreak(char c) { return c == '\r' || c == '\n' || c == kEndOfFileMark; }

void AppendOpeningTag(std::string& text, std::string_view tag) {
  text += '<';
  text += tag;
  text += '>';
}

void AppendClosingTag(std::string& text, std::string_view tag) {
  text += "</";
  text += tag;
  text += '>';
}

std::string OpeningTag(std::string_view tag) {
  std::string text;
  text.reserve(tag.size() + 2);
  AppendOpeningTag(text, tag);
  return text;
}

void AppendEscaped(std::string& out, std::string_view text) {
  // Most values hold no break at all and go across in one piece.
  size_t from = 0;
  // `from` marks the start of the stretch not yet copied. For "a", CR, LF, "b" the loop copies
  // "a", adds one mark, steps over the LF and leaves "b" for the append after the loop.
  for (size_t at = 0; at < text.size(); ++at) {
    if (!IsBreak(text[at])) continue;
    out += text.substr(from, at - from);
    out += kLineBreakMark;
    // A CR LF pair is one break and becomes one mark.
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    from = at + 1;
  }
  out += text.substr(from);
}

std::string Escape(std::string_view text) {
  std::string out;
  // Escaping never lengthens a text, so this capacity is enough.
  out.reserve(text.size());
  AppendEscaped(out, text);
  return out;
}

std::string Unescape(std::string_view text) {
  std::string out;
  // A lower bound only: each mark grows from one character to two.
  out.reserve(text.size());
  for (size_t at = text.find(kLineBreakMark); at != std::string_view::npos;
       at = text.find(kLineBreakMark)) {
    out += text.substr(0, at);
    out += "\r\n";
    text.remove_prefix(at + 1);
  }
  out += text;
  return out;
}

// Moves the ends of the view without copying. A text made up of such bytes alone is emptied by the
// first loop and comes back empty.
std::string_view TrimmedView(std::string_view text) {
  while (!text.empty() && IsControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsControl(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

void WriteTagLine(K5StringBuilder& builder, std::string_view tag, std::string_view value) {
  std::string line;
  // The 6 covers the tab, the "<" and ">" of the opening tag and the "</" and ">" of the closing
  // one.
  line.reserve(2 * tag.size() + value.size() + 6);
  AppendTagLine(line, tag, value);
  builder.AppendElement(std::move(line));
}

void AppendTagLine(std::string& text, std::string_view tag, std::string_view value) {
  if (std::none_of(value.begin(), value.end(), IsBreak)) {
    // Whole queues pass through here, and nearly every value holds no break: the line goes in
    // with one growth of the text instead of one per piece.
    const size_t at = text.size();
    // Tag "A" with value "12" needs 2 + 2 * 1 + 6 = 10 characters. Growing may move the buffer, so
    // neither `tag` nor `value` may be a view into `text`.
    text.resize(at + value.size() + 2 * tag.size() + 6);
    // Taken after the resize, because a pointer from before it could be stale.
    char* out = text.data() + at;
    *out++ = '\t';
    *out++ = '<';
    out = std::copy(tag.begin(), tag.end(), out);
    *out++ = '>';
    out = std::copy(value.begin(), value.end(), out);
    *out++ = '<';
    *out++ = '/';
    out = std::copy(tag.begin(), tag.end(), out);
    *out = '>';
    return;
  }
  // A value with a break is built piece by piece, since its escaped length is not known
  // beforehand.
  text += '\t';
  AppendOpeningTag(text, tag);
  AppendEscaped(text, value);
  AppendClosingTag(text, tag);
}

void WriteTagOnly(K5StringBuilder& builder, std::string_view tag) {
  builder.AppendElement(OpeningTag(tag));
}

std::string ReadTrimmedLine(K5StringReader& reader) {
  return std::string(TrimmedView(reader.ReadNextLineView()));
}

bool IsTagLine(K5StringReader& reader, std::string_view tag) {
  const std::string_view line = TrimmedView(reader.ReadNextLineView());
  // The size test comes first: it guarantees at least two characters, so front() and back() have
  // something to read.
  return line.size() == tag.size() + 2 && line.front() == '<' && line.back() == '>' &&
         line.substr(1, tag.size()) == tag;
}

std::string ReadTagValue(K5StringReader& reader, std::string_view tag, bool optional) {
  // Tags hold no line break, so they are found in the escaped line as in the unescaped one,
  // and only the value needs unescaping.
  const std::string_view line = reader.ReadNextLineView();
  std::string closing;
  closing.reserve(tag.size() + 3);
  AppendClosingTag(closing, tag);
  const size_t open_at = line.find(OpeningTag(tag));
  // Searching from the end keeps a value whole even when it contains the closing tag's text
  // itself.
  const size_t close_at = line.rfind(closing);
  if (open_at == std::string_view::npos || close_at == std::string_view::npos) {
    if (optional) {
      reader.SkipOneBack();
      return {};
    }
    throw AppError(kErrInvalidCall, kReadSource, "Invalid Data: " + std::string(tag));
  }
  // Skips "<", the tag and ">": with the opening tag at 1 and a tag of three characters, the value
  // starts at 6.
  const size_t value_at = open_at + tag.size() + 2;
  // Without this check the length below would wrap around. Equal positions are fine and give an
  // empty value.
  if (close_at < value_at) throw AppError::InvalidCall();
  return Unescape(line.substr(value_at, close_at - value_at));
}

std::string EscapeLineBreaks(std::string_view text, bool escape) {
  return escape ? Escape(text) : Unescape(text);
}

std::string TrimControlChars(std::string_view text) { return std::string(TrimmedView(text)); }

}  // namespace k5
