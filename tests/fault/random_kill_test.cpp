// The server killed at random moments while a client submits, holds, resumes and cancels tasks
// over the bus and the ticks run them: the queue that each restart loads holds every change the
// server answered true for, and every task whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_status.h"
#include "core/text/number_text.h"
#include "tests/fault/loaded_queue.h"
#include "tests/support/file_text.h"
#include "tests/support/server_fixture.h"

namespace k5::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Tasks that wait for a time far ahead, so that only the client's holds, resumes and cancels
// change them: enough for the queue's saves to take a while. The other tasks are due at once
// and run their two steps, one run at a time.
constexpr int kParkedAtStart = 300;
constexpr const char* kFarAhead = "2099-01-01 00:00:00";
constexpr int kSteps = 2;
constexpr int kMostPipelined = 6;
// So that the queue, and with it each start and load, grows only slowly over the kills.
constexpr int kMostSubmissionsPerLife = 8;
constexpr int kLongestPauseMilliseconds = 60;

// When a series of kills strikes, counted from the server's start for kills during its load,
// from its first answer for the others. The ticks run two seconds apart from the load. Each
// series is a test of its own, so that the series run side by side.
struct KillPlan {
  const char* name;
  int kills;
  int earliestMilliseconds;
  int latestMilliseconds;
  bool duringTheLoad;
};

const KillPlan kPlans[] = {
    {"WhileTheQueueLoads", 30, 0, 1200, true},
    // Whatever the restart itself changes, and the first calls.
    {"AsClientsBeginToCall", 80, 0, 600, false},
    {"WhileClientsChangeTasks", 50, 600, 1500, false},
    // The first scheduler tick starts a run.
    {"AroundARunsStart", 40, 1800, 2400, false},
    // The monitor tick after it ends the run's first step and starts the second.
    {"AroundAStepsEnd", 30, 3800, 4400, false},
};

void PrintTo(const KillPlan& plan, std::ostream* out) { *out << plan.name; }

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

enum class Change { kHold, kResume, kCancel };

const char* ChangeMethod(Change change) {
  switch (change) {
    case Change::kHold:
      return "HoldTask";
    case Change::kResume:
      return "ResumeTask";
    case Change::kCancel:
      return "CancelTask";
  }
  return "";
}

// A parked task's status after the change; none when the server refuses it in that status.
std::optional<std::string> StatusAfter(Change change, const std::string& status) {
  const std::string waiting(status::kWaiting);
  const std::string held = waiting + std::string(status::kHoldSuffix);
  if (status != waiting && status != held) return std::nullopt;
  switch (change) {
    case Change::kHold:
      return held;
    case Change::kResume:
      if (status == held) return waiting;
      return std::nullopt;
    case Change::kCancel:
      return std::string(status::kCompleteCancelled);
  }
  return std::nullopt;
}

// The statuses a parked task may have on disk: one after an answered change, more while a
// change the kill left unanswered may or may not have reached the disk.
using Statuses = std::set<std::string>;

// Narrows the statuses to what the answer says; none when it fits none of them.
std::optional<Statuses> AfterAnswer(Change change, const Statuses& before,
                                    std::optional<bool> answer) {
  Statuses after;
  for (const std::string& status : before) {
    const std::optional<std::string> changed = StatusAfter(change, status);
    if (!answer || *answer == changed.has_value()) after.insert(changed.value_or(status));
    if (!answer) after.insert(status);
  }
  if (after.empty()) return std::nullopt;
  return after;
}

// The first task whose rows a load did not apply whole: its step rows are not Step1 to
// AllSteps (the two steps every submitted file has), a finished task shows a running step, or
// a step row belongs to no task. "" when every task is whole.
std::string TornTask(const QueueLists& lists) {
  std::map<std::string, std::set<std::string>> stepsByTask;
  const Store& steps = lists.stepStore();
  for (int position = 1; position <= steps.RowCount(); ++position) {
    const std::string& key = steps.RowAt(position).Key();
    const size_t at = key.rfind("-Step");
    if (at == std::string::npos) return "step row " + key;
    stepsByTask[key.substr(0, at)].insert(key.substr(at + 5));
  }
  const Store& tasks = lists.taskStore();
  for (int position = 1; position <= tasks.RowCount(); ++position) {
    const std::string& key = tasks.RowAt(position).Key();
    const std::string allSteps = lists.GFL(kTaskStore, key, field::kAllSteps);
    const auto found = stepsByTask.find(key);
    const bool whole = ParseWhole<int>(allSteps) == kSteps && found != stepsByTask.end() &&
                       found->second == std::set<std::string>{"1", "2"};
    if (!whole) return key + " with AllSteps " + allSteps;
    if (BaseStatus(lists.GFL(kTaskStore, key, field::kStatus)) == status::kComplete) {
      for (const std::string& step : found->second) {
        const std::string stepStatus =
            lists.GFL(kStepStore, key + "-Step" + step, field::kStepStatus);
        if (stepStatus == step_status::kRunning) return key + " finished with a running step";
      }
    }
    stepsByTask.erase(found);
  }
  if (!stepsByTask.empty()) return "steps of no task: " + stepsByTask.begin()->first;
  return "";
}

// An identity of Jobs.dat that changes whenever the pair is switched.
std::optional<std::pair<dev_t, ino_t>> PairIdentity(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return std::make_pair(status.st_dev, status.st_ino);
}

class RandomKillTest : public ServerFixture, public ::testing::WithParamInterface<KillPlan> {
 protected:
  void TearDown() override {
    EXPECT_EQ(LogText().find("Error occurred while loading"), std::string::npos) << LogText();
  }

  std::string NewName(bool parked) {
    return std::string(parked ? "P" : "R") + std::to_string(++names_);
  }

  TaskFile FileOf(const std::string& name) const {
    TaskFile file;
    file.Set("TASKNAME", name);
    if (name.starts_with("P")) file.Set("SCHEDULEDTIME", kFarAhead);
    return file;
  }

  std::vector<std::optional<bool>> SubmitNamed(const std::vector<std::string>& names) const {
    std::vector<std::pair<std::string, TaskFile>> files;
    for (const std::string& name : names) files.emplace_back(name + ".k5f", FileOf(name));
    return SubmitPipelined(files);
  }

  void Submitted(const std::string& name, std::optional<bool> answer) {
    if (answer == true) {
      accepted_.insert(name);
      acceptedThisLife_.push_back(name);
      if (name.starts_with("P")) parked_[name] = {std::string(status::kWaiting)};
    } else if (!answer) {
      unanswered_.insert(name);
    }
  }

  // One change to a parked task, or a cancel of a task due to run.
  void ChangeATask(std::mt19937& random) {
    std::uniform_int_distribution<int> pick(0, 4);
    const int choice = pick(random);
    if (choice == 4) {
      if (runnable_.empty()) return;
      const std::string& name = *std::next(runnable_.begin(), random() % runnable_.size());
      const std::optional<bool> answer = Call("CancelTask", keys_[name]);
      if (answer == true) cancelled_.insert(name);
      if (answer) ++answeredChanges_;
      return;
    }
    if (parked_.empty()) return;
    const Change change = choice < 2 ? Change::kHold : choice < 3 ? Change::kResume : Change::kCancel;
    auto& [name, statuses] = *std::next(parked_.begin(), random() % parked_.size());
    // Its key is known once a load has shown it.
    if (!keys_.contains(name)) return;
    const std::optional<bool> answer = Call(ChangeMethod(change), keys_[name]);
    const std::optional<Statuses> after = AfterAnswer(change, statuses, answer);
    ASSERT_TRUE(after) << ChangeMethod(change) << " " << keys_[name] << " answered " << *answer;
    statuses = *after;
    if (answer) ++answeredChanges_;
  }

  // A life of the server: the client's calls until the kill.
  void ChangeUntil(const DelayedKill& killer, std::mt19937& random) {
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_int_distribution<int> pause(0, kLongestPauseMilliseconds);
    std::uniform_int_distribution<int> pipelined(2, kMostPipelined);
    const std::string jobs = queue + "$Data/Jobs.dat";
    int submissions = 0;
    while (!killer.done()) {
      const int choice = pick(random);
      const bool submit = choice < 5 && submissions < kMostSubmissionsPerLife;
      if (submit && choice < 3) {
        ++submissions;
        const std::string name = NewName(choice != 0);
        WriteFileBytes(queue + "$InQ/" + name + ".k5f", FileOf(name).text());
        Submitted(name, Call("SubmitTask", name + ".k5f"));
      } else if (submit) {
        std::vector<std::string> names;
        for (int n = pipelined(random); n > 0; --n) names.push_back(NewName(n % 3 != 0));
        submissions += static_cast<int>(names.size());
        const std::vector<std::optional<bool>> answers = SubmitNamed(names);
        for (size_t n = 0; n < names.size(); ++n) Submitted(names[n], answers[n]);
      } else {
        ChangeATask(random);
        if (HasFatalFailure()) return;
      }
      if (const auto identity = PairIdentity(jobs); identity && identity != pairIdentity_) {
        pairIdentity_ = identity;
        ++pairSwitches_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
    }
  }

  // Loads what the killed server left as its restart will, and checks it against every
  // answer; learns the keys of the tasks and the statuses of the parked ones.
  void CheckWhatTheRestartLoads(int kill) {
    const std::string scratch = home.root() + "/loaded";
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    const LoadedQueue loaded(queue + "$Data", home.settingsFile(), scratch);
    ASSERT_TRUE(loaded.loaded()) << loaded.LogText();
    const QueueLists& lists = loaded.lists();
    const std::string torn = TornTask(lists);
    ASSERT_EQ(torn, "") << "a task loaded in part after kill " << kill;

    std::map<std::string, int> names;
    const Store& tasks = lists.taskStore();
    for (int position = 1; position <= tasks.RowCount(); ++position) {
      const StoreRow& row = tasks.RowAt(position);
      ++names[row.Text()];
      keys_[row.Text()] = row.Key();
    }
    for (const auto& [name, count] : names) ASSERT_EQ(count, 1) << name << " queued twice";
    for (const std::string& name : accepted_) {
      ASSERT_TRUE(names.contains(name)) << "lost " << name << " after kill " << kill;
    }
    // An unanswered submission may have reached the disk: from now on its task counts.
    for (const std::string& name : unanswered_) {
      if (names.contains(name)) Submitted(name, true);
    }
    unanswered_.clear();
    runStatuses_.clear();
    for (const std::string& name : accepted_) {
      if (!name.starts_with("R")) continue;
      runnable_.insert(name);
      ++runStatuses_[lists.GFL(kTaskStore, keys_[name], field::kStatus)];
    }
    for (auto& [name, statuses] : parked_) {
      const std::string status = lists.GFL(kTaskStore, keys_[name], field::kStatus);
      ASSERT_TRUE(statuses.contains(status))
          << name << " is " << status << " after kill " << kill << ", not as last answered";
      statuses = {status};
    }
    for (const std::string& name : cancelled_) {
      const std::string status = lists.GFL(kTaskStore, keys_[name], field::kStatus);
      ASSERT_TRUE(BaseStatus(status) == status::kComplete || status == status::kRunningCancelling)
          << name << " is " << status << " after its cancel was answered, kill " << kill;
    }
  }

  // The tasks accepted in the last life answer over the bus of the restarted server, unless
  // a kill during its start takes it away first.
  void ExpectTheRestartHoldsTheLastLifesTasks() {
    for (const std::string& name : acceptedThisLife_) {
      EXPECT_NE(Call("TaskExist", keys_[name]), false) << name;
    }
    acceptedThisLife_.clear();
  }

  int names_ = 0;
  std::set<std::string> accepted_;
  std::vector<std::string> acceptedThisLife_;
  std::set<std::string> unanswered_;
  std::set<std::string> runnable_;
  std::set<std::string> cancelled_;
  std::map<std::string, Statuses> parked_;
  std::map<std::string, std::string> keys_;
  // How many tasks due to run have each status in the last load.
  std::map<std::string, int> runStatuses_;
  int answeredChanges_ = 0;
  int pairSwitches_ = 0;
  std::optional<std::pair<dev_t, ino_t>> pairIdentity_;
};

TEST_P(RandomKillTest, EveryAnsweredChangeIsInEveryQueueLoadedAfterAKill) {
  const KillPlan& plan = GetParam();
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay(plan.earliestMilliseconds, plan.latestMilliseconds);

  {
    auto server = Start();
    ASSERT_TRUE(WaitUntilServing(*server)) << server->Output();
    std::vector<std::string> names;
    for (int n = 0; n < kParkedAtStart; ++n) names.push_back(NewName(true));
    const std::vector<std::optional<bool>> answers = SubmitNamed(names);
    for (size_t n = 0; n < names.size(); ++n) {
      ASSERT_EQ(answers[n], true) << names[n];
      Submitted(names[n], true);
    }
    Stop(*server);
    ASSERT_NO_FATAL_FAILURE(CheckWhatTheRestartLoads(0));
  }

  for (int kill = 1; kill <= plan.kills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    auto server = Start();
    std::unique_ptr<DelayedKill> killer;
    if (plan.duringTheLoad) {
      killer = std::make_unique<DelayedKill>(server->pid(), std::chrono::milliseconds(delay(random)));
    }
    // The server is not reaped before the kill, so its pid cannot go to another process.
    ASSERT_TRUE(WaitUntil([&] { return (killer && killer->done()) || Serving(); }))
        << server->Output();
    if (!killer || !killer->done()) ExpectTheRestartHoldsTheLastLifesTasks();
    if (!killer) {
      killer = std::make_unique<DelayedKill>(server->pid(), std::chrono::milliseconds(delay(random)));
    }
    ChangeUntil(*killer, random);
    killer->Join();
    ASSERT_EQ(server->WaitFor(30s), 128 + SIGKILL) << server->Output();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(CheckWhatTheRestartLoads(kill));
  }

  auto last = Start();
  ASSERT_TRUE(WaitUntilServing(*last)) << last->Output();
  ExpectTheRestartHoldsTheLastLifesTasks();
  Stop(*last);
  std::cout << plan.kills << " kills " << plan.name << ": " << accepted_.size()
            << " tasks accepted, " << answeredChanges_ << " changes answered, " << pairSwitches_
            << " switches of the pair seen; tasks due to run:";
  for (const auto& [status, count] : runStatuses_) std::cout << " " << count << " " << status;
  std::cout << "\n";
}

std::string PlanName(const ::testing::TestParamInfo<KillPlan>& plan) { return plan.param.name; }

INSTANTIATE_TEST_SUITE_P(Kills, RandomKillTest, ::testing::ValuesIn(kPlans), PlanName);

}  // namespace
}  // namespace k5::test
