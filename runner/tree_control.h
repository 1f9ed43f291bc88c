#pragma once

#include <sys/types.h>

#include <vector>

#include "runner/process_tree.h"

namespace k5::runner {

// Sends the signal to the step's process group and to every process of the scanned tree,
// so that members that left the group are reached too.
void SignalTree(pid_t group, const std::vector<ProcessSample>& tree, int signal);

// Gives every thread of every process of the tree the nice value. A value the system refuses
// (a more favourable one than the user may set) leaves that thread as it was.
void SetTreeNice(const std::vector<ProcessSample>& tree, int nice);

// True when no process of the tree runs any more: stopped, traced or dead.
bool AllStopped(const std::vector<ProcessSample>& tree);
// True when no process of the tree is stopped any more.
bool NoneStopped(const std::vector<ProcessSample>& tree);

}  // namespace k5::runner
