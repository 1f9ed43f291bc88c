#pragma once

#include <string>
#include <vector>

namespace k5 {

// The bytes of NonWork.dat: each day, given as "yyyy-mm-dd", in double quotes on a line of
// its own ended by CR LF, in the order given. No days give an empty file.
std::string NonWorkingDaysFileBytes(const std::vector<std::string>& days);

// Replaces the file whole and durably. A failure raises an AppError naming the file.
void WriteNonWorkingDaysFile(const std::string& path, const std::vector<std::string>& days);

}  // namespace k5
