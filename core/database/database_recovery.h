#pragma once

#include <optional>

#include "core/database/journal/journal_format.h"

namespace k5 {

struct DatabaseContext;

// Loads the queue database, once the temporary files of cut-off writes are cleared away.
// After a failed load the failed files are set aside as "Jobs.dat.bd"n, "Steps.dat.bd"n and
// "Queue.jnl.bd"n, the newer backup generation (or, when that one cannot be moved, the other)
// is moved into their place with no journal, and the operator is asked whether to load it. Renames
// never replace an existing file. True only when the first load succeeds. `journalPair`, when
// given, is told what the load that succeeded made of its journal (LoadQueueDatabase).
bool LoadQueueDatabaseWithRecovery(const DatabaseContext& context,
                                   std::optional<PairIdentity>* journalPair = nullptr);

}  // namespace k5
