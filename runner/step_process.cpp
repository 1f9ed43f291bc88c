/*
 * Starts a shell command in a forked child and tells the caller whether that worked. StartStep
 * opens the files and builds the argument and environment arrays in the parent, forks, and then
 * blocks on a close-on-exec pipe. RunChild prepares the child and executes the shell; when that
 * fails it sends a ChildFailure through the pipe, and the parent reaps the child and returns the
 * reason as text. An empty pipe means the shell has taken over, and only then is the pid returned.
 */
#include "runner/step_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runner/pipe_io.h"

namespace k5::runner {

namespace {

constexpr const char* kShell = "/bin/sh";

// What the child reports back when it fails before the shell runs.
struct ChildFailure {
  int stage = 0;
  int error = 0;
};

enum Stage { kWorkFolderStage = 1, kExecStage = 2 };

std::string Reason(const std::string& what, int error) {
  return what + " (" + std::strerror(error) + ")";
}

[[noreturn]] void RunChild(const StepLaunch& launch, int input, int output, int report,
                           char* const* argv, char* const* envp) {
  // Only calls that are safe between fork and exec from here on.
  ChildFailure failure;
  // Makes the child's pid its process group id too, so a signal to that group reaches the shell
  // and what stays in its group.
  setsid();
  setpriority(PRIO_PROCESS, 0, launch.nice);
  if (launch.umask) {
    umask(*launch.umask);
  }
  if (chdir(launch.workFolder.c_str()) != 0) {
    failure = {kWorkFolderStage, errno};
  } else {
    // The copies made by dup2 lack the close-on-exec flag, so they outlive execve while the
    // originals close.
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    execve(kShell, argv, envp);
    failure = {kExecStage, errno};
  }
  WriteAll(report, &failure, sizeof failure);
  // Skips the exit handlers and stdio buffers copied from the runner, which exit would run and
  // flush a second time.
  _exit(127);
}

std::string FailureText(const StepLaunch& launch, const ChildFailure& failure) {
  if (failure.stage == kWorkFolderStage) {
    return Reason("cannot change to the working folder \"" + launch.workFolder + "\"",
                  failure.error);
  }
  return Reason(std::string("cannot run ") + kShell, failure.error);
}

StartedStep Failed(std::string reason) {
  StartedStep step;
  step.failure = std::move(reason);
  return step;
}

}  // namespace

StartedStep StartStep(const StepLaunch& launch) {
  const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (input < 0) {
    return Failed(Reason("cannot open /dev/null", errno));
  }
  // Opened before the child's chdir, so a relative path counts from the runner's folder.
  // O_NOFOLLOW refuses a symbolic link as the last path component.
  const int output =
      open(launch.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (output < 0) {
    const int error = errno;
    close(input);
    return Failed(Reason("cannot create the output file \"" + launch.outputFile + "\"", error));
  }
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    const int error = errno;
    close(input);
    close(output);
    return Failed(Reason("cannot create a pipe", error));
  }

  // Built before the fork, because allocating memory in the child is not safe there.
  std::string shell = kShell;
  std::string option = "-c";
  std::string command = launch.command;
  char* argv[] = {shell.data(), option.data(), command.data(), nullptr};
  std::vector<std::string> environment = launch.environment;
  std::vector<char*> envp;
  for (std::string& entry : environment) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);

  StartedStep step;
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    RunChild(launch, input, output, report[1], argv, envp.data());
  }
  const int forkError = errno;
  // While the parent holds a write end, the read below would never see the end of the pipe.
  close(report[1]);
  close(input);
  close(output);
  if (pid < 0) {
    close(report[0]);
    return Failed(Reason("cannot start a process", forkError));
  }
  ChildFailure failure;
  // The report pipe closes on a successful exec, so nothing arrives then.
  if (ReadExact(report[0], &failure, sizeof failure)) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    step.failure = FailureText(launch, failure);
  } else {
    step.pid = pid;
  }
  close(report[0]);
  return step;
}

}  // namespace k5::runner
