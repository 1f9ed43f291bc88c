#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace k5 {

struct QueuePaths;

// NonWork.dat in the $JobQ folder of the checked queue folder.
std::string NonWorkingDaysPath(const QueuePaths& paths);

// The fields of the file in order, as its readers take them: leading blanks are skipped; a
// field that starts with a double quote runs to the next one and loses both quotes, whatever
// follows up to the next comma or line end is dropped; any other field runs to the next comma
// or line end. An empty line gives an empty field.
std::vector<std::string> ReadNonWorkingDayFields(std::string_view fileText);

}  // namespace k5
