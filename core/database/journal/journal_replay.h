#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/database/journal/journal_format.h"

namespace k5 {

struct DatabaseContext;

// What a load found in Queue.jnl beside the pair it read.
struct LoadedJournal {
  enum class State {
    kMissing,  // no journal
    kCut,      // it ends before its header: no change in it
    kForeign,  // it follows another pair, or no pair is there: not applied
    kOwn,      // it follows the pair: its whole batches were applied
  };
  State state = State::kMissing;
  // The pair that was read; none when there is no pair on the disk (a new queue).
  std::optional<PairIdentity> pair;
  // For kOwn: where its whole batches end, and its size.
  uint64_t goodEnd = 0;
  uint64_t size = 0;
  // The last task number the applied records carried.
  std::optional<int32_t> lastTaskNumber;
  // The input files the applied submits were read from.
  std::vector<RecordedInputFile> submittedFiles;
};

// Reads Queue.jnl and, when it follows `pair`, applies its records to the stores in order: a
// task's rows replace its rows (or enter), a removal takes the task and its steps out. A
// damaged journal, or a change that does not read, raises an error for the load.
LoadedJournal ReplayJournal(const DatabaseContext& context,
                            const std::optional<PairIdentity>& pair);

// Once the load has succeeded: makes Queue.jnl the journal of the loaded pair holding exactly
// the applied batches (a new queue gets its empty pair and journal), restores the task counter
// and removes the input files of the applied submits that are still the very files read. What
// was not applied, and any failure, is logged. The pair the journal follows when it was applied
// whole and is ready for appends; none when part of it was dropped or set aside, or it could
// not be made ready: the queue's next save is then best a checkpoint.
std::optional<PairIdentity> SettleJournal(const DatabaseContext& context,
                                          const LoadedJournal& journal);

}  // namespace k5
