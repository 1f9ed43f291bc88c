#include "platform/runner_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "runner/record_codec.h"

extern char** environ;

namespace k5::platform {
namespace {

// SIGPIPE is held back while a write runs instead of being ignored for the whole process: an
// ignored signal stays ignored across exec, in the runner and in every step it starts.
class SigpipeHold final {
 public:
  SigpipeHold() {
    sigemptyset(&pipeSignal_);
    sigaddset(&pipeSignal_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal_, &previous_);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeHold() {
    if (raised_ && !wasPending_) {
      const timespec now{};
      while (sigtimedwait(&pipeSignal_, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeHold(const SigpipeHold&) = delete;
  SigpipeHold& operator=(const SigpipeHold&) = delete;

  void Raised() { raised_ = true; }

 private:
  sigset_t pipeSignal_;
  sigset_t previous_;
  bool wasPending_ = false;
  bool raised_ = false;
};

// A descriptor closed when it goes out of scope unless released.
class OwnedFd final {
 public:
  OwnedFd() = default;
  ~OwnedFd() { Reset(-1); }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;

  int get() const { return fd_; }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

int MakePipe(OwnedFd& readEnd, OwnedFd& writeEnd) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
  readEnd.Reset(ends[0]);
  writeEnd.Reset(ends[1]);
  return 0;
}

// The child's ends are moved above the standard descriptors, so duplicating one onto 0 or 1
// in the child never overwrites the other or leaves it close-on-exec.
int MoveAboveStandard(OwnedFd& fd) {
  if (fd.get() > STDERR_FILENO) return 0;
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return errno;
  fd.Reset(moved);
  return 0;
}

int MakeNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return errno;
  return 0;
}

// Waits until the descriptor is ready for the events or the deadline has passed.
PipeTransfer WaitReady(int fd, short events, Deadline deadline, size_t count) {
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {PipeStatus::kTimedOut, count, 0};
    pollfd wanted{fd, events, 0};
    const int ready =
        ::poll(&wanted, 1, static_cast<int>(std::min<int64_t>(left.count(), INT_MAX)));
    if (ready > 0) return {PipeStatus::kComplete, count, 0};
    if (ready < 0 && errno != EINTR) return {PipeStatus::kFailed, count, errno};
  }
}

// Spawn attributes that give the runner a clean signal state (nothing blocked, SIGPIPE at its
// default) and a session of its own.
class SpawnAttributes final {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attributes_);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes_, &signals);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes_, &signals);
    posix_spawnattr_setflags(&attributes_,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// The runner's standard handles, set up in the child only.
class SpawnActions final {
 public:
  SpawnActions(int input, int output) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_adddup2(&actions_, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions_, output, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;

  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// The server's environment for a runner: its own entries, those of an outer server's runner
// left out, then the step umask and this server's mark.
class RunnerEnvironment final {
 public:
  explicit RunnerEnvironment(mode_t stepUmask) {
    const std::string umaskName = std::string(runner::kStepUmaskVariable) + "=";
    const std::string markName = std::string(runner::kServerPidVariable) + "=";
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      if (!text.starts_with(umaskName) && !text.starts_with(markName)) entries_.emplace_back(text);
    }
    char mask[8];
    std::snprintf(mask, sizeof mask, "%04o", static_cast<unsigned>(stepUmask & 0777));
    entries_.push_back(umaskName + mask);
    entries_.push_back(markName + std::to_string(::getpid()));
    for (std::string& entry : entries_) pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
  }
  RunnerEnvironment(const RunnerEnvironment&) = delete;
  RunnerEnvironment& operator=(const RunnerEnvironment&) = delete;

  char* const* get() const { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

}  // namespace

PipeTransfer WriteAll(int fd, std::span<const uint8_t> bytes, Deadline deadline) {
  SigpipeHold hold;
  size_t count = 0;
  while (count < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + count, bytes.size() - count);
    if (written >= 0) {
      count += static_cast<size_t>(written);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EPIPE) {
      hold.Raised();
      return {PipeStatus::kClosed, count, 0};
    }
    if (errno != EAGAIN) return {PipeStatus::kFailed, count, errno};
    const PipeTransfer waited = WaitReady(fd, POLLOUT, deadline, count);
    if (waited.status != PipeStatus::kComplete) return waited;
  }
  return {PipeStatus::kComplete, count, 0};
}

PipeTransfer ReadExactly(int fd, std::span<uint8_t> buffer, Deadline deadline) {
  size_t count = 0;
  while (count < buffer.size()) {
    const ssize_t got = ::read(fd, buffer.data() + count, buffer.size() - count);
    if (got > 0) {
      count += static_cast<size_t>(got);
      continue;
    }
    if (got == 0) return {PipeStatus::kClosed, count, 0};
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return {PipeStatus::kFailed, count, errno};
    const PipeTransfer waited = WaitReady(fd, POLLIN, deadline, count);
    if (waited.status != PipeStatus::kComplete) return waited;
  }
  return {PipeStatus::kComplete, count, 0};
}

PipeTransfer ReadSome(int fd, std::span<uint8_t> buffer, Deadline deadline) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got > 0) return {PipeStatus::kComplete, static_cast<size_t>(got), 0};
    if (got == 0) return {PipeStatus::kClosed, 0, 0};
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return {PipeStatus::kFailed, 0, errno};
    const PipeTransfer waited = WaitReady(fd, POLLIN, deadline, 0);
    if (waited.status != PipeStatus::kComplete) return waited;
  }
}

RunnerProcess::~RunnerProcess() {
  CloseHandles();
  KillAndReap();
}

RunnerProcess::RunnerProcess(RunnerProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      input_(std::exchange(other.input_, -1)),
      output_(std::exchange(other.output_, -1)) {}

RunnerProcess& RunnerProcess::operator=(RunnerProcess&& other) noexcept {
  if (this != &other) {
    CloseHandles();
    KillAndReap();
    pid_ = std::exchange(other.pid_, -1);
    input_ = std::exchange(other.input_, -1);
    output_ = std::exchange(other.output_, -1);
  }
  return *this;
}

int RunnerProcess::Start(const std::string& program, mode_t stepUmask) {
  CloseHandles();
  KillAndReap();
  OwnedFd runnerInput, serverInput, serverOutput, runnerOutput;
  if (const int error = MakePipe(runnerInput, serverInput)) return error;
  if (const int error = MakePipe(serverOutput, runnerOutput)) return error;
  if (const int error = MoveAboveStandard(runnerInput)) return error;
  if (const int error = MoveAboveStandard(runnerOutput)) return error;
  if (const int error = MakeNonBlocking(serverInput.get())) return error;
  if (const int error = MakeNonBlocking(serverOutput.get())) return error;

  const SpawnActions actions(runnerInput.get(), runnerOutput.get());
  const SpawnAttributes attributes;
  const RunnerEnvironment environment(stepUmask);
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  if (const int error = ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv,
                                      environment.get())) {
    return error;
  }
  // The runner's ends leave the server now, so each side sees the other's end of file.
  pid_ = pid;
  input_ = serverInput.Release();
  output_ = serverOutput.Release();
  return 0;
}

void RunnerProcess::End(std::chrono::milliseconds exitLimit) {
  CloseHandles();
  if (!WaitForExit(exitLimit)) KillAndReap();
}

void RunnerProcess::Kill() {
  CloseHandles();
  KillAndReap();
}

void RunnerProcess::CloseHandles() {
  if (input_ >= 0) ::close(std::exchange(input_, -1));
  if (output_ >= 0) ::close(std::exchange(output_, -1));
}

bool RunnerProcess::WaitForExit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto pause = std::chrono::milliseconds(1);
  while (pid_ > 0) {
    const pid_t done = ::waitpid(pid_, nullptr, WNOHANG);
    if (done == pid_ || (done < 0 && errno == ECHILD)) {
      pid_ = -1;
      break;
    }
    if (done < 0 && errno == EINTR) continue;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  return true;
}

void RunnerProcess::KillAndReap() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace k5::platform
