#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace k5::test {

// A program started for a test, with the test's environment; killed if still running at the
// end of the test. With `ownProcessGroup` it leads a process group of its own, to which a test
// can send what a terminal sends its foreground group.
class ChildProcess final {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               bool ownProcessGroup = false);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool Running();
  // The exit status once it has ended (128 + n for a signal), none when still running then.
  std::optional<int> WaitFor(std::chrono::milliseconds timeout);
  void Signal(int signal);
  // Its standard output and error so far, for failure messages.
  std::string Output() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string outputFile_;
};

// The full path of a program built by this project.
std::string BuiltProgram(const std::string& name);

}  // namespace k5::test
