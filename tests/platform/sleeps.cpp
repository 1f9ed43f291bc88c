/*
 * Counts live sleep processes by reading /proc, and polls that count every 10 ms for up to about
 * 30 seconds.
 */
#include "tests/platform/sleeps.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/file_text.h"

namespace k5::platform::test {

using namespace std::chrono_literals;

int SleepsRunning(const std::string& length) {
  // In /proc each argument ends in a NUL, so the whole match leaves out a shell whose command text
  // merely mentions the sleep.
  const std::string cmdline = std::string("sleep") + '\0' + length + '\0';
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    if (k5::test::ReadFileBytes(entry.path() / "cmdline") != cmdline) continue;
    const std::string stat = k5::test::ReadFileBytes(entry.path() / "stat");
    // The name stands in parentheses and may itself hold one, so the last is sought; in "12
    // (sleep) S" the state is two characters on.
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd != std::string::npos && stat.substr(nameEnd + 2, 1) != "Z") ++count;
  }
  return count;
}

bool WaitForSleeps(const std::string& length, int count) {
  for (auto waited = 0ms; waited < 30s; waited += 10ms) {
    if (SleepsRunning(length) == count) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

}  // namespace k5::platform::test
