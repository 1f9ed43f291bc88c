#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace k5::test {

// Stands in for the event loop that closures are posted to: they run when the test says, on
// its thread. Posting is safe from any thread.
class PostedClosures final {
 public:
  std::function<void(std::function<void()>)> Post();
  // Waits for the next one and runs it.
  void RunNext();
  // Runs those posted so far, and those they post, until none is left.
  void RunAll();
  bool Empty();

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> closures_;
};

}  // namespace k5::test
