#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace k5::runner {

// How much of the step's output goes back with the end reply, from the start record.
struct TailBounds {
  int32_t bufferWidth = 0;   // bytes of one screen row: a longer line wraps; 0 or less: no wrap
  int32_t bufferHeight = 0;  // screen rows kept, the last ones; 0 or less: no row bound
  int32_t searchBlockSize = 2048;  // the file is read back from its end in such blocks
  int32_t maxSearchSegment =
      1024 * 1024;             // bytes at the end of the file looked at; 0 or less: none
  int32_t maxLineSize = 256;   // bytes kept of one line, its start; 0 or less: the whole line
  int32_t captureDelay = 200;  // negative (-1): the output is not sent at all
  // Bytes of the rows joined at most, the last rows kept; 0 or less: no bound.
  int32_t maxTextLength = 0;
};

// The end of the step output file as it would stand on the step's screen: its last rows,
// joined by CR LF. So the text holds at most width times height characters of output, and
// never more than its length bound.
std::string OutputTail(const std::string& outputFile, const TailBounds& bounds);

// The rows of a piece of output. Unless the piece starts a line, its first line is only the
// end of one and is left out. Lines end in LF or CR LF and are never cut inside a UTF-8
// character.
std::string TailOfText(std::string_view piece, bool startsLine, const TailBounds& bounds);

}  // namespace k5::runner
