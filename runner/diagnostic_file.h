#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "runner/process_tree.h"
#include "runner/process_tree_usage.h"

namespace k5::runner {

// The diagnostic file in the run folder, shown by the task properties window.
inline constexpr const char* kDiagnosticFileName = "Diag1.txt";

struct DiagnosticFacts {
  int32_t taskNumber = 0;
  int32_t stepNumber = 0;
  pid_t stepPid = 0;
  std::string state;
  std::time_t taken = 0;
  long ticksPerSecond = 100;
  TreeUsage usage;
  std::vector<ProcessSample> tree;
};

// The process list of the step's tree with its usage, one process a line, CR LF line ends.
std::string DiagnosticText(const DiagnosticFacts& facts);
// Replaces the file in the run folder with the text; false when it cannot be written.
bool WriteDiagnosticFile(const std::string& runFolder, const std::string& text);

}  // namespace k5::runner
