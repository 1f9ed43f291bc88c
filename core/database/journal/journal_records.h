#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/database/journal/journal_format.h"

namespace k5 {

struct DatabaseContext;

// What a record may carry beside its change.
struct RecordNotes {
  // The task counter's last number, so that a load restores it without TaskNO.dat.
  std::optional<int32_t> lastTaskNumber = std::nullopt;
  // The input file a submitted task was read from, so that a load after a crash removes it.
  std::optional<RecordedInputFile> submittedFile = std::nullopt;
};

// The record of a task's whole rows as the stores hold them now: its task row and its step
// rows 1 to AllSteps, written as Jobs.dat and Steps.dat write them, secrets enciphered. Raises
// an error when the task or one of its steps is missing.
std::string TaskRecord(const DatabaseContext& context, std::string_view taskKey,
                       const RecordNotes& notes = {});

// The record of a task's removal with its steps.
std::string RemovalRecord(std::string_view taskKey,
                          std::optional<int32_t> lastTaskNumber = std::nullopt);

}  // namespace k5
