/*
 * Locates the non-working days file and splits its text into fields, without checking that they
 * are dates. One position moves forward through the text, and each pass takes a field and then
 * steps over the delimiter that ends it.
 */
#include "engine/schedule/non_working_days_file.h"

#include "core/files/queue_paths.h"

namespace k5 {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Moves past one comma or line end (CR LF, CR or LF) at pos, if there is one.
size_t SkipDelimiter(std::string_view text, size_t pos) {
  if (pos >= text.size()) return pos;
  if (text[pos] == ',') return pos + 1;
  // CR LF counts as one delimiter; taken singly, the LF would add an empty field after each line.
  if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') return pos + 2;
  return pos + 1;
}

size_t FindDelimiter(std::string_view text, size_t pos) {
  while (pos < text.size() && text[pos] != ',' && !IsLineEnd(text[pos])) ++pos;
  return pos;
}

}  // namespace

std::string NonWorkingDaysPath(const QueuePaths& paths) {
  return paths.CheckedQueuePath + "$JobQ/NonWork.dat";
}

std::vector<std::string> ReadNonWorkingDayFields(std::string_view fileText) {
  std::vector<std::string> fields;
  size_t pos = 0;
  while (true) {
    while (pos < fileText.size() && IsBlank(fileText[pos])) ++pos;
    // The end is tested after the blanks, so a trailing delimiter adds no field: "a," gives just
    // "a".
    if (pos >= fileText.size()) break;
    if (fileText[pos] == '"') {
      const size_t close = fileText.find('"', pos + 1);
      // A quote that is never closed takes the rest of the text, line ends included.
      const size_t end = close == std::string_view::npos ? fileText.size() : close;
      fields.emplace_back(fileText.substr(pos + 1, end - pos - 1));
      pos = SkipDelimiter(fileText, FindDelimiter(fileText, end));
    } else {
      const size_t end = FindDelimiter(fileText, pos);
      fields.emplace_back(fileText.substr(pos, end - pos));
      pos = SkipDelimiter(fileText, end);
    }
  }
  return fields;
}

}  // namespace k5
