// The server killed at random moments while tasks are submitted over the bus and run: every
// start after a kill loads a queue that holds each task whose submission was answered true.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/server_fixture.h"

namespace k5::test {
namespace {

using namespace std::chrono_literals;

constexpr int kKills = 100;
// Every third kill lands while the server starts and loads; the others after the check of
// the loaded queue, while tasks are submitted and the two-second ticks run them.
constexpr int kStartKillEvery = 3;
constexpr int kLongestStartMilliseconds = 1200;
constexpr int kLongestLifeMilliseconds = 2200;
constexpr int kMostSubmissionsPerLife = 4;
constexpr int kLongestPauseMilliseconds = 400;

// Kills the server once the delay has passed; the pid stays the server's until the test
// reaps it after Join.
class DelayedKill final {
 public:
  DelayedKill(pid_t pid, std::chrono::milliseconds delay)
      : thread_([this, pid, delay] {
          std::this_thread::sleep_for(delay);
          ::kill(pid, SIGKILL);
          done_ = true;
        }) {}
  ~DelayedKill() { Join(); }
  DelayedKill(const DelayedKill&) = delete;
  DelayedKill& operator=(const DelayedKill&) = delete;

  bool done() const { return done_; }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> done_ = false;
  std::thread thread_;
};

class RandomKillTest : public ServerFixture {
 protected:
  // True when the server answered for every accepted task that it has it; false at the first
  // that it does not have. None when the server went away before all were asked.
  std::optional<bool> HoldsAll(const std::vector<std::string>& accepted, std::string& missing) {
    for (const std::string& name : accepted) {
      std::string& key = keys_[name];
      // Found from its run folder, which the submission makes before it saves the task.
      if (const std::optional<std::string> id = FirstRunId(name); key.empty() && id) {
        key = *id + "-" + name;
      }
      const std::optional<bool> exists = Call("TaskExist", key.empty() ? name : key);
      if (!exists) return std::nullopt;
      if (!*exists) {
        missing = name + " (" + key + ")";
        return false;
      }
    }
    return true;
  }

 private:
  std::map<std::string, std::string> keys_;
};

TEST_F(RandomKillTest, EveryAcceptedTaskIsInEveryQueueLoadedAfterAKill) {
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> startDelay(0, kLongestStartMilliseconds);
  std::uniform_int_distribution<int> lifeDelay(0, kLongestLifeMilliseconds);
  std::uniform_int_distribution<int> pause(0, kLongestPauseMilliseconds);
  std::uniform_int_distribution<int> submissions(0, kMostSubmissionsPerLife);

  std::vector<std::string> accepted;
  int checkedLoads = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    auto server = Start();
    const bool duringStart = kill % kStartKillEvery == kStartKillEvery - 1;
    std::unique_ptr<DelayedKill> killer;
    if (duringStart) {
      killer = std::make_unique<DelayedKill>(server->pid(),
                                             std::chrono::milliseconds(startDelay(random)));
    }
    // The server is not reaped before the kill, so its pid cannot go to another process.
    const bool serving = WaitUntil(
        [&] { return (killer && killer->done()) || Call("TaskExist", "none", 5s).has_value(); });
    ASSERT_TRUE(serving) << server->Output();
    std::string missing;
    if (!killer || !killer->done()) {
      const std::optional<bool> holdsAll = HoldsAll(accepted, missing);
      ASSERT_NE(holdsAll, false) << "lost " << missing << "\n" << LogText();
      if (holdsAll) ++checkedLoads;
    }
    if (!killer) {
      killer = std::make_unique<DelayedKill>(server->pid(),
                                             std::chrono::milliseconds(lifeDelay(random)));
      for (int n = submissions(random); n > 0 && !killer->done(); --n) {
        const std::string name = "R" + std::to_string(kill) + "x" + std::to_string(n);
        if (Submit(name + ".k5f", TaskFile().Set("TASKNAME", name))) accepted.push_back(name);
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
      }
    }
    killer->Join();
    ASSERT_EQ(server->WaitFor(30s), 128 + SIGKILL) << server->Output();
  }

  auto last = Start();
  ASSERT_TRUE(WaitUntilServing(*last)) << last->Output();
  std::string missing;
  EXPECT_EQ(HoldsAll(accepted, missing), true) << "lost " << missing;
  Stop(*last);
  EXPECT_EQ(LogText().find("Error occurred while loading"), std::string::npos) << LogText();
  std::cout << accepted.size() << " tasks accepted, " << checkedLoads + 1
            << " loaded queues checked\n";
}

}  // namespace
}  // namespace k5::test
