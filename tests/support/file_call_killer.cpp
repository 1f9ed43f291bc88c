/*
 * Runs a program under ptrace and kills it at a chosen file-changing system call. The forked child
 * asks to be traced and executes the program; the parent resumes it from stop to stop, hands its
 * signals on, and counts the entry stops that ChangesAFile accepts until the chosen one is
 * reached. Output goes through a temporary file, read back once the child is gone.
 */
#include "tests/support/file_call_killer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/file_text.h"

extern char** environ;

namespace k5::test {

namespace {

// O_RDONLY is 0 and has no bit to test, so an open counts when a writing, creating or truncating
// bit is set: O_RDWR does, O_RDONLY | O_CLOEXEC does not.
bool OpensForWriting(uint64_t flags) {
  return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

bool ChangesAFile(const __ptrace_syscall_info& call) {
  const uint64_t* args = call.entry.args;
  switch (call.entry.nr) {
    case SYS_open:
      return OpensForWriting(args[1]);
    case SYS_openat:
      return OpensForWriting(args[2]);
    case SYS_creat:
    case SYS_write:
    case SYS_pwrite64:
    case SYS_writev:
    case SYS_pwritev:
    case SYS_pwritev2:
    case SYS_fsync:
    case SYS_fdatasync:
    case SYS_sync_file_range:
    case SYS_ftruncate:
    case SYS_truncate:
    case SYS_fallocate:
    case SYS_rename:
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_link:
    case SYS_linkat:
    case SYS_unlink:
    case SYS_unlinkat:
    case SYS_mkdir:
    case SYS_mkdirat:
    case SYS_rmdir:
      return true;
    default:
      return false;
  }
}

// The environment for the traced program: the sanitizers' leak check at exit traces the
// process itself, which a traced process cannot allow.
std::vector<std::string> TracedEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with("ASAN_OPTIONS=")) entries.emplace_back(*entry);
  }
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Put last, where it overrides an earlier detect_leaks: "a=1" becomes "a=1:detect_leaks=0".
  entries.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
  return entries;
}

// The pointers lead into the texts, which must stay alive and unchanged until execve; the closing
// null ends the list for it.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

KilledRun RunKilledAtFileCall(const std::string& program, const std::vector<std::string>& arguments,
                              int call) {
  const std::string outputPath =
      (std::filesystem::temp_directory_path() / ("k5killed." + std::to_string(::getpid()) + ".log"))
          .string();
  std::vector<std::string> argvTexts{program};
  argvTexts.insert(argvTexts.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environmentTexts = TracedEnvironment();
  std::vector<char*> argv = Pointers(argvTexts);
  std::vector<char*> environment = Pointers(environmentTexts);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    const int output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(output, STDOUT_FILENO);
    ::dup2(output, STDERR_FILENO);
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::execve(program.c_str(), argv.data(), environment.data());
    ::_exit(127);
  }

  KilledRun run;
  int status = 0;
  // Stopped at the exec; from here on every system call stops it twice.
  ::waitpid(child, &status, 0);
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int calls = 0;
  int pendingSignal = 0;
  for (;;) {
    ::ptrace(PTRACE_SYSCALL, child, nullptr, pendingSignal);
    pendingSignal = 0;
    if (::waitpid(child, &status, 0) != child) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      // A death by signal is reported as shells do: SIGSEGV, 11, gives 139.
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    // PTRACE_O_TRACESYSGOOD adds 0x80 to system call stops, which tells them from a real SIGTRAP.
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      // Delivered at the next resume; otherwise the program would never see the signal.
      pendingSignal = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info{};
    ::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info);
    // The exit stop of the same call is passed over, so a call counts once. With 3 the third entry
    // ends the run; with 0 no count matches and the program runs to its end.
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY && ChangesAFile(info) && ++calls == call) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      run.killed = true;
      break;
    }
  }
  run.output = ReadFileBytes(outputPath);
  std::filesystem::remove(outputPath);
  return run;
}

}  // namespace k5::test
