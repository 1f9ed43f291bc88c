#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace k5 {

// How long to wait for a client that is still writing a file it handed in.
struct FileProbeWait {
  int attempts = 6;
  std::chrono::milliseconds interval{100};
  // A plain sleep; tests put a hook here that changes the file's state between attempts.
  std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds time) {
    std::this_thread::sleep_for(time);
  };
};

// Probes the file for exclusive access until no other process has it open, sleeping the
// interval between attempts; the first probe is always made. 0 on success, else the errno code of
// the last attempt.
int WaitForExclusiveOpen(const std::string& path, const FileProbeWait& wait);

}  // namespace k5
