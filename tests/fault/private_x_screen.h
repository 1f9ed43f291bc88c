#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace k5::test {

// A private X screen (Xvfb) for the length of a test, for the windows of a server started on
// the xcb platform. Its windows are found by their titles and closed as a window manager
// closes them, which for a question box is its "No".
class PrivateXScreen final {
 public:
  PrivateXScreen();
  ~PrivateXScreen();
  PrivateXScreen(const PrivateXScreen&) = delete;
  PrivateXScreen& operator=(const PrivateXScreen&) = delete;

  // ":<number>", empty when the screen did not start.
  const std::string& display() const { return display_; }

  // True once a window with exactly the title was found and sent the window manager's close
  // request; false when none came within the limit.
  bool CloseWindowTitled(const std::string& title, std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace k5::test
