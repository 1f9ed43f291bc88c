#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace k5::platform {

using Deadline = std::chrono::steady_clock::time_point;

// How a whole transfer on a pipe ended.
enum class PipeStatus {
  kComplete,
  kClosed,    // the other side closed its end (end of file, or a broken pipe)
  kTimedOut,  // the deadline passed first
  kFailed,    // a system error, in `error`
};

struct PipeTransfer {
  PipeStatus status = PipeStatus::kComplete;
  size_t count = 0;  // bytes moved before the transfer ended
  int error = 0;     // errno for kFailed
};

// Writes every byte, waiting for room as often as needed until the deadline. A reader that has
// gone away gives kClosed, never a SIGPIPE: the signal is held back for the write and a
// SIGPIPE raised by it is taken away before it is let through again. The deadline holds for a
// non-blocking descriptor.
PipeTransfer WriteAll(int fd, std::span<const uint8_t> bytes, Deadline deadline);
// Fills the buffer completely, reading as often as needed until the deadline (which holds for
// a non-blocking descriptor).
PipeTransfer ReadExactly(int fd, std::span<uint8_t> buffer, Deadline deadline);
// Reads what has come, at least one byte and at most the buffer, waiting for it until the
// deadline (which holds for a non-blocking descriptor).
PipeTransfer ReadSome(int fd, std::span<uint8_t> buffer, Deadline deadline);

// A started step runner: the server's ends of its two pipes and its process. It is ended and
// reaped once; its handles are reset when closed, so a second close touches nothing.
class RunnerProcess final {
 public:
  RunnerProcess() = default;
  ~RunnerProcess();
  RunnerProcess(RunnerProcess&& other) noexcept;
  RunnerProcess& operator=(RunnerProcess&& other) noexcept;
  RunnerProcess(const RunnerProcess&) = delete;
  RunnerProcess& operator=(const RunnerProcess&) = delete;

  // Starts the program, without arguments, in the server's folder and a session of its own, so
  // that no signal sent to the server's process group (a Ctrl-C) reaches it: its standard
  // input and output are pipes to the server, its standard error /dev/null, and no other
  // handle of the server reaches it. Its environment is the server's with the step umask and
  // the server's mark (runner/record_codec.h). 0, or the errno code when it cannot be started.
  // A runner this object still held is killed first.
  int Start(const std::string& program, mode_t stepUmask);

  bool Running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  int input() const { return input_; }    // the runner's standard input, non-blocking
  int output() const { return output_; }  // the runner's standard output, non-blocking

  // Closes both pipe ends, so the runner sees the end of its input, and waits up to the limit
  // for it to exit; one still running then is killed. In every case it is reaped.
  void End(std::chrono::milliseconds exitLimit);
  // Closes both pipe ends, kills the runner at once and reaps it.
  void Kill();

 private:
  void CloseHandles();
  // True once the process has been reaped, within the limit.
  bool WaitForExit(std::chrono::milliseconds limit);
  void KillAndReap();

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};

}  // namespace k5::platform
