/*
 * Reads the start message in its fixed order: the record, then the command, fileRc and environ
 * texts, whose lengths the record gives. Any failed read gives none for the whole.
 */
#include "runner/start_input.h"

#include <array>
#include <cstdint>

#include "runner/pipe_io.h"

namespace k5::runner {

std::optional<StartInput> ReadStartInput(int input) {
  std::array<uint8_t, kStartRecordSize> bytes{};
  if (!ReadExact(input, bytes.data(), bytes.size())) return std::nullopt;
  StartInput start{DecodeStartRecord(bytes), {}};
  const StartRecord& record = start.record;
  // Tested before the casts below, where -1 would become the largest size_t.
  if (record.commandLength < 0 || record.fileRcLength < 0 || record.environLength < 0) {
    return std::nullopt;
  }
  StepTexts& texts = start.texts;
  if (!ReadText(input, static_cast<size_t>(record.commandLength), texts.command) ||
      !ReadText(input, static_cast<size_t>(record.fileRcLength), texts.fileRc) ||
      !ReadText(input, static_cast<size_t>(record.environLength), texts.environText)) {
    return std::nullopt;
  }
  return start;
}

}  // namespace k5::runner
