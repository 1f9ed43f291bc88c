#pragma once

#include <string>

namespace k5 {

// Removes what cut-off writes of the server's own files left in the data folder: the temporary
// files of the backup copies, the task counter, the class table and the log. Every other
// file stays; those of the database pair are the switch's to settle.
void RemoveStaleTemporaries(const std::string& dataPath);

}  // namespace k5
