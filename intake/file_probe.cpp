/*
 * Repeats the exclusive-open probe until it succeeds or the attempts run out; six attempts sleep
 * at most five times between them.
 */
#include "intake/file_probe.h"

#include "platform/exclusive_open.h"

namespace k5 {

int WaitForExclusiveOpen(const std::string& path, const FileProbeWait& wait) {
  int error = platform::ProbeExclusiveOpen(path);
  for (int attempt = 2; error != 0 && attempt <= wait.attempts; ++attempt) {
    wait.sleep(wait.interval);
    error = platform::ProbeExclusiveOpen(path);
  }
  return error;
}

}  // namespace k5
