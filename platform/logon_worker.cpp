/*
 * Submit fills a queue under the mutex, and Run empties it on its own thread, calling the service
 * and the callback with the mutex released. The destructor sets the closing flag, and Run returns
 * only once the queue is empty too.
 */
#include "platform/logon_worker.h"

#include <cstring>
#include <exception>
#include <utility>

namespace k5 {

// The thread may run before the constructor returns, so thread_ is declared after all that Run
// uses.
LogonWorker::LogonWorker(LogonService& service, size_t mostWaiting)
    : service_(service), mostWaiting_(mostWaiting), thread_([this] { Run(); }) {}

LogonWorker::~LogonWorker() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool LogonWorker::Submit(std::string_view user, std::string_view password, Done done) {
  {
    std::lock_guard lock(mutex_);
    // The request being checked is still queued, so with a limit of 1 a second one is refused
    // until the first is answered.
    if (requests_.size() >= mostWaiting_) return false;
    Request& request = requests_.emplace_back();
    request.user.assign(user);
    request.password.assign(password);
    request.done = std::move(done);
  }
  wake_.notify_one();
  return true;
}

void LogonWorker::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return closing_ || !requests_.empty(); });
    if (requests_.empty()) return;
    // Only this thread removes requests, and adding at the back leaves the front in place.
    Request& request = requests_.front();
    lock.unlock();
    LogonAnswer answer;
    try {
      answer = service_.CheckPassword(request.user, request.password);
    } catch (const std::exception& error) {
      answer = {LogonResult::kError, error.what()};
    }
    ::explicit_bzero(request.password.data(), request.password.size());
    request.done(std::move(answer));
    lock.lock();
    requests_.pop_front();
  }
}

}  // namespace k5
