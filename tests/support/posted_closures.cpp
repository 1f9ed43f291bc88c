/*
 * Queues closures under a mutex from the posting threads and runs them on the thread that calls
 * RunNext or RunAll.
 */
#include "tests/support/posted_closures.h"

#include <utility>

namespace k5::test {

PostedClosures::PostFunction PostedClosures::Post() {
  return [this](std::chrono::milliseconds delay, std::function<void()> closure) {
    {
      std::lock_guard lock(mutex_);
      closures_.push_back(std::move(closure));
      delays_.push_back(delay);
    }
    posted_.notify_one();
  };
}

void PostedClosures::RunNext() {
  std::unique_lock lock(mutex_);
  // Waits without a time limit, so something must be posted sooner or later.
  posted_.wait(lock, [this] { return !closures_.empty(); });
  std::function<void()> closure = std::move(closures_.front());
  closures_.pop_front();
  // The closure runs unlocked, since it may post again and would otherwise deadlock.
  lock.unlock();
  closure();
}

void PostedClosures::RunAll() {
  while (!Empty()) RunNext();
}

std::vector<std::chrono::milliseconds> PostedClosures::Delays() {
  std::lock_guard lock(mutex_);
  return delays_;
}

bool PostedClosures::Empty() {
  std::lock_guard lock(mutex_);
  return closures_.empty();
}

}  // namespace k5::test
