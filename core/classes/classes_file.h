#pragma once

#include <string>
#include <string_view>

#include "core/classes/class_table.h"

namespace k5 {

class ServerLogFile;

inline constexpr std::string_view kClassesFileName = "Classes.dat";

// Classes.dat in the data folder (dataPath ends with "/").
// Sets the defaults, then reads the file when there is one. True when the file is absent
// or read whole; on any fault the failure is logged, the defaults stay and false comes
// back. A weight reads with "." or "," as its decimal point, whatever the separator.
bool LoadClasses(ClassTable& table, const std::string& dataPath, const ServerLogFile& log);
// Replaces the file whole and durably; on failure the old file stays as it was, the
// failure is logged and false comes back. A read-only file is not replaced.
bool SaveClasses(const ClassTable& table, const std::string& dataPath, const ServerLogFile& log);

// With an explicit decimal separator for the weights (the one above uses
// platform::DecimalSeparator()).
bool SaveClasses(const ClassTable& table, const std::string& dataPath, const ServerLogFile& log,
                 char decimalSeparator);

}  // namespace k5
