#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace k5::runner {

// The return code of a step that could not be started (as a shell reports a missing command).
inline constexpr int32_t kNotStartedCode = 127;

// The step's return-code file, as it stood when the step started: a number in it counts only
// when the step wrote the file during this run, so a file left from an earlier run is ignored.
class ReturnCodeFile final {
 public:
  // An empty path means the step has no return-code file. Call before the step starts.
  explicit ReturnCodeFile(std::string path);

  // The number in the file when it was written since the start (or is new); none otherwise.
  std::optional<int32_t> WrittenCode() const;

 private:
  std::string path_;
  bool existedBefore_ = false;
  timespec start_{};
};

// The whole number a return-code file holds: optional blanks and line ends around an optional
// sign and decimal digits; none for anything else or a number beyond 32 bits.
std::optional<int32_t> ParseReturnCodeText(std::string_view text);
// The exit status, or 128 + n when signal n ended the process.
int32_t ExitStatusCode(int waitStatus);

}  // namespace k5::runner
