#pragma once

#include <string>

namespace k5 {

// Removes what cut-off writes of the server's own files left in the data folder: the temporary
// files of the backup copies, the task counter, the class table, the log and the journal that a
// load starts. Every other file stays; those of a switch of the pair are the switch's to settle.
void RemoveStaleTemporaries(const std::string& dataPath);

}  // namespace k5
