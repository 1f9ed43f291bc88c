#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace k5::test {

// Stands in for the event loop that closures are posted to: they run when the test says, on
// its thread, in the order posted whatever their delays. Posting is safe from any thread.
class PostedClosures final {
 public:
  using PostFunction = std::function<void(std::chrono::milliseconds delay, std::function<void()>)>;

  PostFunction Post();
  // Waits for the next one and runs it.
  void RunNext();
  // Runs those posted so far, and those they post, until none is left.
  void RunAll();
  bool Empty();
  // The delay each closure was posted with, in the order posted.
  std::vector<std::chrono::milliseconds> Delays();

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> closures_;
  std::vector<std::chrono::milliseconds> delays_;
};

}  // namespace k5::test
