/*
 * Checks that password checks run in order on the worker's own thread and that the number
 * outstanding is bounded. A gated service holds the first check, so the tests can fill the queue
 * without racing the worker. They then open the gate and destroy the worker, which finishes the
 * accepted checks first; only after that do they read the recorded checks and replies, which
 * therefore need no lock.
 */
#include "platform/logon_worker.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace k5 {
namespace {

// Holds every check until the test opens the gate, and records what it was asked.
class GatedLogonService final : public LogonService {
 public:
  struct Check {
    std::string user;
    std::string password;
    std::thread::id thread;
  };

  std::string AccountName() const override { return "ann"; }
  // The check is recorded before the throw, so the failing one appears in the list too. A call
  // made after the gate opens passes straight through.
  LogonAnswer CheckPassword(std::string_view user, std::string_view password) override {
    gate_.wait();
    checks.push_back({std::string(user), std::string(password), std::this_thread::get_id()});
    if (password == "throw") throw std::runtime_error("out of memory");
    // The password holds a NUL byte; without the length 3 the literal would end after "p".
    if (user == "ann" && password == std::string_view("p\0w", 3))
      return {LogonResult::kGranted, ""};
    return {LogonResult::kDenied, ""};
  }

  // May be called once only: a promise throws when its value is set a second time.
  void Open() { opener_.set_value(); }

  // Written by the worker thread only; read once the worker is gone.
  std::vector<Check> checks;

 private:
  std::promise<void> opener_;
  // Initialized from opener_, which must therefore stay declared before it.
  std::shared_future<void> gate_ = opener_.get_future().share();
};

struct Reply {
  LogonAnswer answer;
  std::thread::id thread;
};

TEST(LogonWorker, AnswersEveryCheckInOrderOnItsOwnThread) {
  GatedLogonService service;
  std::vector<Reply> replies;
  // The bound of 3 just admits the three passwords below while the gate is closed.
  auto worker = std::make_unique<LogonWorker>(service, 3);
  const auto record = [&replies](LogonAnswer answer) {
    replies.push_back({std::move(answer), std::this_thread::get_id()});
  };
  const std::string passwords[] = {std::string("p\0w", 3), "wrong", "throw"};
  for (const std::string& password : passwords) {
    std::string callerCopy = password;
    EXPECT_TRUE(worker->Submit("ann", callerCopy, record));
    // The worker checks a copy of its own.
    callerCopy.assign(callerCopy.size(), 'x');
  }
  service.Open();
  // Must follow Open(): the worker finishes its checks before it goes, and none can finish behind
  // a closed gate.
  worker.reset();

  ASSERT_EQ(service.checks.size(), 3u);
  ASSERT_EQ(replies.size(), 3u);
  const LogonResult results[] = {LogonResult::kGranted, LogonResult::kDenied, LogonResult::kError};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(service.checks[i].user, "ann");
    EXPECT_EQ(service.checks[i].password, passwords[i]);
    EXPECT_NE(service.checks[i].thread, std::this_thread::get_id());
    EXPECT_EQ(replies[i].thread, service.checks[i].thread);
    EXPECT_EQ(replies[i].answer.result, results[i]);
  }
  // The exception ended neither the worker nor the test; its text became the answer's message.
  EXPECT_EQ(replies[2].answer.message, "out of memory");
}

TEST(LogonWorker, RefusesChecksPastTheBound) {
  GatedLogonService service;
  int answers = 0;
  auto worker = std::make_unique<LogonWorker>(service, 2);
  const auto record = [&answers](const LogonAnswer&) { ++answers; };
  EXPECT_TRUE(worker->Submit("ann", "one", record));
  EXPECT_TRUE(worker->Submit("ann", "two", record));
  // The one under way counts among those waiting; the refused one is never checked.
  EXPECT_FALSE(worker->Submit("ann", "three", record));
  service.Open();
  worker.reset();
  EXPECT_EQ(answers, 2);
  ASSERT_EQ(service.checks.size(), 2u);
  EXPECT_EQ(service.checks[1].password, "two");
}

}  // namespace
}  // namespace k5
