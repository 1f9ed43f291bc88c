#pragma once

#include <string>
#include <vector>

namespace k5::test {

// How a program run by RunKilledAtFileCall ended.
struct KilledRun {
  bool killed = false;  // false: it ended before it made that many calls
  int status = 0;       // its exit status when it was not killed
  std::string output;   // its standard output and error
};

// Runs a program traced with ptrace and kills it (SIGKILL) as it enters its `call`-th system
// call (from 1) that can change a file: a write, flush, truncation, rename, link, removal, a
// new folder, or an open that may create or write. That call never runs, so running with
// 1, 2, 3 ... cuts what the program writes off before each of its steps in turn.
KilledRun RunKilledAtFileCall(const std::string& program, const std::vector<std::string>& arguments,
                              int call);

}  // namespace k5::test
