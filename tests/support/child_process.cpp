/*
 * Starts a program with its output and errors going to a temporary log file, and polls for its
 * end. WaitFor is the one place that collects the exit status, which the system hands out only
 * once; it keeps the status, and Running, Signal and the destructor go by what it has stored.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace k5::test {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           bool ownProcessGroup) {
  // The process id keeps test programs running side by side apart, and the object's address does
  // so for children alive in the same one.
  outputFile_ = (std::filesystem::temp_directory_path() /
                 ("k5child." + std::to_string(::getpid()) + "." +
                  std::to_string(reinterpret_cast<uintptr_t>(this)) + ".log"))
                    .string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  // posix_spawn finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // The actions run in the order they were added, so descriptor 1 is already the log file here.
  // Sharing one open file, output and errors do not overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (ownProcessGroup) {
    // Group 0 means a new group with the child's own process id, and it takes effect only with the
    // flag below.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  }
  const int error =
      ::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + program);
}

ChildProcess::~ChildProcess() {
  if (Running()) {
    ::kill(pid_, SIGKILL);
    // Waiting collects the killed child, so it does not stay behind as a zombie.
    WaitFor(std::chrono::seconds(10));
  }
  std::error_code ignored;
  std::filesystem::remove(outputFile_, ignored);
}

// A timeout of zero still asks once, because WaitFor looks at the deadline only after waitpid.
bool ChildProcess::Running() { return !WaitFor(std::chrono::milliseconds(0)).has_value(); }

std::optional<int> ChildProcess::WaitFor(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int raw = 0;
    const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      // A child ended by SIGKILL gives 128 + 9 = 137.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

void ChildProcess::Signal(int signal) {
  // Once the status is collected, the system may give the process id to another process, which
  // must not get the signal.
  if (!status_) ::kill(pid_, signal);
}

std::string ChildProcess::Output() const {
  std::ifstream in(outputFile_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string BuiltProgram(const std::string& name) {
  return std::string(KELDROMA_BIN_DIR) + "/" + name;
}

}  // namespace k5::test
