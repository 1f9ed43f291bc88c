#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace k5::runner {

struct StepLaunch {
  std::string command;
  std::string workFolder;
  std::string outputFile;
  std::vector<std::string> environment;  // NAME=VALUE entries
  int nice = 0;
  std::optional<mode_t> umask;  // none: the runner's own
};

struct StartedStep {
  pid_t pid = -1;       // leader of the step's own session and process group; -1 when not started
  std::string failure;  // why it could not be started
};

// Starts the command with /bin/sh -c in a session of its own, in the working folder, with the
// environment, nice value and umask, standard input from /dev/null, standard output and error into
// the output file (created or emptied, readable by the owner only). Signals the runner
// blocks or ignores are given back their defaults for the step.
StartedStep StartStep(const StepLaunch& launch);

}  // namespace k5::runner
