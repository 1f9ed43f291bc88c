/*
 * Sets up a throw-away PAM configuration and runs the test program a second time inside it. The
 * parent writes the service files, sets the environment and waits. The child finds PAM_WRAPPER
 * set, so main runs the tests there instead of starting yet another copy.
 */
#include "tests/pam/pam_stack.h"

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/pam_logon.h"
#include "tests/support/file_text.h"

namespace k5::test {

namespace {

std::string ServiceLines(const std::string& module) {
  return "auth required " + module + "\naccount required " + module + "\n";
}

void WriteStack(const std::string& folder) {
  const passwd* account = ::getpwuid(::geteuid());
  const std::string passdb = folder + "/passdb";
  // Each line of the file reads user:password:service. Only the server's own service is listed,
  // which is why the refusing service fails in its account step although it uses the same module.
  WriteFileBytes(passdb, std::string(account->pw_name) + ":" + std::string(kStackPassword) + ":" +
                             std::string(platform::kPamServiceName) + "\n");
  const std::string services = folder + "/services";
  std::filesystem::create_directory(services);
  const std::string matrix = std::string(KELDROMA_PAM_MATRIX) + " passdb=" + passdb;
  WriteFileBytes(services + "/" + std::string(platform::kPamServiceName), ServiceLines(matrix));
  WriteFileBytes(services + "/" + std::string(kRefusingService), ServiceLines(matrix));
  WriteFileBytes(services + "/" + std::string(kBrokenService),
                 ServiceLines(folder + "/missing/pam_missing.so"));
}

std::string PreloadList() {
#ifdef KELDROMA_ASAN_RUNTIME
  // The address sanitizer insists on being the first library loaded, so its runtime must precede
  // the wrapper.
  return std::string(KELDROMA_ASAN_RUNTIME) + " " + KELDROMA_PAM_WRAPPER;
#else
  return KELDROMA_PAM_WRAPPER;
#endif
}

}  // namespace

int RunUnderPamWrapper(char** argv) {
  std::string folder = (std::filesystem::temp_directory_path() / "k5pam.XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  WriteStack(folder);
  ::setenv("LD_PRELOAD", PreloadList().c_str(), 1);
  ::setenv("PAM_WRAPPER", "1", 1);
  ::setenv("PAM_WRAPPER_SERVICE_DIR", (folder + "/services").c_str(), 1);
  // Stays 1 when forking or waiting fails, so that is not taken for a pass.
  int status = 1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::execv("/proc/self/exe", argv);
    std::perror("execv");
    std::_Exit(127);
  }
  if (child < 0) {
    std::perror("fork");
  } else {
    int waitStatus = 0;
    pid_t ended = -1;
    do {
      ended = ::waitpid(child, &waitStatus, 0);
    } while (ended < 0 && errno == EINTR);
    if (ended == child) {
      // A child killed by a signal gives 128 plus its number, so signal 11 becomes 139.
      status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return status;
}

}  // namespace k5::test
