#pragma once

#include <string>

namespace k5::platform {

// 0 when no other process has the file open, else an errno code (EAGAIN while one has it
// open for reading or writing). A write lease is granted only to the sole opener, so the
// probe takes one and gives it back at once. The file is opened without following a final
// link and without blocking; a file that is not regular cannot be leased and is refused.
int ProbeExclusiveOpen(const std::string& path);

}  // namespace k5::platform
