/*
 * Takes the last part of an output file and lays it out as screen rows. ReadFileEnd fetches the
 * piece and finds out whether it begins at a line start; TailOfText then drops a partial first
 * line, shortens and wraps the others and keeps the newest rows in a deque. The rows are views
 * into the piece, so its text must live until they are joined.
 */
#include "runner/output_tail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>

namespace k5::runner {

namespace {

constexpr std::string_view kCrLf = "\r\n";

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The length of the longest start of the text that fits the width and ends on a whole
// UTF-8 character; at least one character, so a width always makes progress.
size_t FittingLength(std::string_view text, size_t width) {
  if (text.size() <= width) {
    return text.size();
  }
  // text[length] is the first byte left out; while it continues a character, the cut moves back.
  // With width 5 and a three-byte character in bytes 3 to 5, the length becomes 3.
  size_t length = width;
  while (length > 0 && IsContinuation(text[length])) {
    --length;
  }
  // The first character alone is wider than the width, so it is taken whole; a length of 0 would
  // keep the wrap loop in TailOfText running forever.
  if (length == 0) {
    length = 1;
    while (length < text.size() && IsContinuation(text[length])) {
      ++length;
    }
  }
  return length;
}

size_t CountLineEnds(std::string_view text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Reads the end of the file back block by block, until the segment is in or it holds more
// lines than the screen can show.
std::string ReadFileEnd(int fd, const TailBounds& bounds, bool& startsLine) {
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    return {};
  }
  const auto size = static_cast<size_t>(info.st_size);
  const size_t segment = std::min(size, static_cast<size_t>(bounds.maxSearchSegment));
  const size_t block =
      bounds.searchBlockSize > 0 ? static_cast<size_t>(bounds.searchBlockSize) : segment;
  std::string text;
  size_t offset = size;
  while (offset > size - segment) {
    // The last block is shortened to stay inside the segment: 5000 bytes in blocks of 2048 are
    // read as 2048, 2048 and 904.
    const size_t length = std::min(block, offset - (size - segment));
    offset -= length;
    std::string piece(length, '\0');
    if (pread(fd, piece.data(), length, static_cast<off_t>(offset)) !=
        static_cast<ssize_t>(length)) {
      return {};
    }
    text.insert(0, piece);
    // Asks for one line end more than the height, because the first line may be partial and is
    // then dropped.
    if (bounds.bufferHeight > 0 && CountLineEnds(text) > static_cast<size_t>(bounds.bufferHeight)) {
      break;
    }
  }
  char before = '\n';
  startsLine =
      offset == 0 || (pread(fd, &before, 1, static_cast<off_t>(offset - 1)) == 1 && before == '\n');
  return text;
}

}  // namespace

std::string OutputTail(const std::string& outputFile, const TailBounds& bounds) {
  // Only the sign of the delay matters here; nothing waits.
  if (bounds.captureDelay < 0 || bounds.maxSearchSegment <= 0) {
    return {};
  }
  const int fd = open(outputFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return {};
  }
  bool startsLine = false;
  const std::string text = ReadFileEnd(fd, bounds, startsLine);
  close(fd);
  return TailOfText(text, startsLine, bounds);
}

std::string TailOfText(std::string_view piece, bool startsLine, const TailBounds& bounds) {
  if (!startsLine) {
    const size_t firstEnd = piece.find('\n');
    if (firstEnd != std::string_view::npos) {
      piece.remove_prefix(firstEnd + 1);
    }
  }
  std::deque<std::string_view> rows;
  // The length of the rows joined, each after the first behind its CR LF.
  size_t joinedLength = 0;
  // The row that moves to the front no longer counts a CR LF before it; a last remaining row had
  // none.
  const auto dropFirst = [&rows, &joinedLength] {
    joinedLength -= rows.front().size() + (rows.size() > 1 ? kCrLf.size() : 0);
    rows.pop_front();
  };
  const auto keep = [&](std::string_view row) {
    joinedLength += row.size() + (rows.empty() ? 0 : kCrLf.size());
    rows.push_back(row);
    if (bounds.bufferHeight > 0 && rows.size() > static_cast<size_t>(bounds.bufferHeight)) {
      dropFirst();
    }
    // Whole rows are dropped, so a single row longer than the bound leaves no text.
    while (bounds.maxTextLength > 0 && !rows.empty() &&
           joinedLength > static_cast<size_t>(bounds.maxTextLength)) {
      dropFirst();
    }
  };
  while (!piece.empty()) {
    const size_t end = piece.find('\n');
    std::string_view line = piece.substr(0, end);
    piece.remove_prefix(end == std::string_view::npos ? piece.size() : end + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    // Shortened before wrapping: with a line size of 256 and a width of 80, a long ASCII line
    // gives rows of 80, 80, 80 and 16.
    if (bounds.maxLineSize > 0) {
      line = line.substr(0, FittingLength(line, static_cast<size_t>(bounds.maxLineSize)));
    }
    // An empty line still takes up a row; the wrap loop would give it none.
    if (bounds.bufferWidth <= 0 || line.empty()) {
      keep(line);
      continue;
    }
    while (!line.empty()) {
      const size_t length = FittingLength(line, static_cast<size_t>(bounds.bufferWidth));
      keep(line.substr(0, length));
      line.remove_prefix(length);
    }
  }
  std::string text;
  text.reserve(joinedLength);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) {
      text += kCrLf;
    }
    text += rows[i];
  }
  return text;
}

}  // namespace k5::runner
