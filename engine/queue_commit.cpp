#include "engine/queue_commit.h"

#include <utility>

namespace k5 {

bool QueueCommit::Save() {
  const bool onDisk = save_();
  // Taken out first: a waiter that waits on asks for the save after this one.
  for (const Saved& saved : std::exchange(waiting_, {})) saved(onDisk);
  return onDisk;
}

}  // namespace k5
