#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/logon_service.h"

namespace k5 {

// Runs password checks off the event-loop thread, one at a time in the order asked: a PAM
// check may take seconds (a failed one waits on purpose). The D-Bus side answers its call
// with a delayed reply and posts the answer back to the event loop itself.
class LogonWorker final {
 public:
  // Runs on the worker thread with the answer; must not throw.
  using Done = std::function<void(LogonAnswer answer)>;

  // At most `mostWaiting` checks wait at once, the one under way among them.
  LogonWorker(LogonService& service, size_t mostWaiting);
  // Waits for every check already asked for, so each caller gets its answer.
  ~LogonWorker();
  LogonWorker(const LogonWorker&) = delete;
  LogonWorker& operator=(const LogonWorker&) = delete;

  // Queues a check of its own copy of the password, wiped once the check is done; the
  // caller wipes its own. False, with nothing queued or copied, while `mostWaiting` checks
  // wait already.
  bool Submit(std::string_view user, std::string_view password, Done done);

 private:
  struct Request {
    std::string user;
    std::string password;
    Done done;
  };

  void Run();

  LogonService& service_;
  const size_t mostWaiting_;
  std::mutex mutex_;
  std::condition_variable wake_;
  // Requests stay in place until answered: moving a short string would leave its bytes in
  // the string moved from.
  std::deque<Request> requests_;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace k5
