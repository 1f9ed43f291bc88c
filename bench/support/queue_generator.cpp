/*
 * Fills the task and step stores with made-up tasks, writing straight into the lists without
 * submitting or running anything. GenerateQueue picks the status of each task by its number,
 * according to the shape, and AddTask derives the remaining fields from that status, so that a
 * task and its steps agree. A single random generator is passed through all calls, so each drawn
 * value depends on the draws before it.
 */
#include "bench/support/queue_generator.h"

#include <array>
#include <cstdio>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/store/task_status.h"
#include "core/text/number_text.h"

namespace k5::bench {
namespace {

using Fields = std::vector<std::pair<std::string_view, std::string>>;

constexpr std::array<std::string_view, 6> kNames = {"Nightly Build", "Backup", "Report",
                                                    "Cleanup",       "Import", "Index"};
constexpr std::array<std::string_view, 4> kUsers = {"ann", "bob", "eve", "sam"};
constexpr std::array<std::string_view, 3> kClasses = {"A", "B", "C"};
// Daily at a fixed time, one time only, and every four hours on workdays.
const std::array<std::string, 3> kRepeats = {"0001" + std::string(38, ' ') + "0000DD",
                                             "0000" + std::string(38, ' ') + "0000ED",
                                             "0004" + std::string(38, ' ') + "0000HW"};
// Chosen by task number plus step, not at random: step 1 of task 1 takes index 2, the report
// script.
constexpr std::array<std::string_view, 3> kCommands = {
    "make -C /srv/build all", "tar -czf /srv/backup/home.tgz /home", "sh /srv/jobs/report.sh"};
constexpr std::string_view kLastingCommand = "sleep 3600";

// Days stop at 28 so that the date exists in every month.
std::string Timestamp(std::mt19937& random, int year) {
  const auto pick = [&random](unsigned range) { return static_cast<unsigned>(random() % range); };
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", year, pick(12) + 1,
                pick(28) + 1, pick(24), pick(60), pick(60));
  return text;
}

// Of the numbers 1 to 100, 7 is Running, 3 and 53 are Ready, 1, 21, 41, 61 and 81 are Waiting, and
// the other 92 are Complete. No number meets two of the conditions, so their order does not affect
// the result.
std::string_view MixedStatus(int32_t number) {
  if (number % 100 == 7) return status::kRunning;
  if (number % 50 == 3) return status::kReady;
  if (number % 20 == 1) return status::kWaiting;
  return status::kComplete;
}

// One task with its steps. A lasting task is of class A (no limits) and its steps last, so
// that a started run goes on while it is measured.
void AddTask(QueueLists& lists, std::mt19937& random, int32_t number, std::string_view taskStatus,
             bool lasting, const std::string& queuePath) {
  // The number modulo 97 makes names recur in a large queue; the key and the ID are built from the
  // full number.
  const std::string name =
      std::string(kNames[random() % kNames.size()]) + " " + std::to_string(number % 97);
  const std::string taskKey = TaskKey(number, name);
  const std::string id = PadNumber(number, 6);
  const std::string user(kUsers[random() % kUsers.size()]);
  const bool finished = taskStatus == status::kComplete;
  // Drawn for a lasting task too, although it then takes class A, so that the flag does not shift
  // the draws that follow.
  const std::string_view drawnClass = kClasses[random() % kClasses.size()];
  const std::string taskClass(lasting ? "A" : drawnClass);
  const bool running = taskStatus == status::kRunning;
  // Waiting and Ready tasks are due in the far future so that they stay as they are.
  const std::string schTime = Timestamp(random, finished ? 2023 : 2099);
  const std::string subTime = Timestamp(random, 2023);
  lists.taskStore().AddRow(taskKey, name);
  // The entries of a braced list are evaluated in order, so moving, adding or removing one that
  // draws a random number changes the values of later entries and tasks. Several entries draw only
  // for a finished task, so a change of status has the same effect. The current step must match
  // the step statuses set below: the last step when finished, 1 when running, otherwise 0.
  const Fields fields = {
      {field::kID, id},
      {field::kStatus, std::string(taskStatus)},
      {field::kClass, taskClass},
      {field::kUserName, user},
      {field::kDomain, "DOM"},
      {field::kJobReport, name + " Report"},
      {field::kQueuePriority, PadNumber(random() % 1000 * 100, 6)},
      {field::kCPU, PadNumber(random() % 100, 2)},
      {field::kSchTime, schTime},
      {field::kRepeat, kRepeats[random() % kRepeats.size()]},
      {field::kAllR, "0001"},
      {field::kCurRepeat, finished ? "1" : "0"},
      {field::kSubTime, subTime},
      {field::kCurStep, PadNumber(finished ? kGeneratedSteps : (running ? 1 : 0), 4)},
      {field::kAllSteps, PadNumber(kGeneratedSteps, 4)},
      {field::kJobRC, finished ? PadNumber(random() % 5, 2) : "01"},
      {field::kMaxRC, "04"},
      {field::kRepCnt, finished ? "1" : "0"},
      {field::kRF, queuePath + "DOM/" + user + "/" + name + "/" + id},
      {field::kMaxRunTime, "0"},
      {field::kPeakMem, PadNumber(finished ? random() % 900000000 : 0, 9)},
      {field::kIO, PadNumber(finished ? random() % 90000000 : 0, 14)},
      {field::kTCPU,
       finished ? "0:00:01:" + PadNumber(random() % 60, 2) + ":" + PadNumber(random() % 1000, 3)
                : "0:00:00:00:000"},
      {field::kUnits, PadNumber(finished ? random() % 90000 : 0, 9)},
      {field::kRepCancel, "0"},
      // What the release of a run leaves, and the end of a step reads.
      {field::kNIzv, "0"},
      {field::kStart, finished ? schTime : ""},
      {field::kEnd, finished ? schTime : ""}};
  for (const auto& [key, value] : fields) lists.WIN(kTaskStore, taskKey, key, value);
  for (int32_t step = 1; step <= kGeneratedSteps; ++step) {
    const std::string stepKey = StepKey(taskKey, step);
    const bool stepDone = finished;
    // In a running task only step 1 is Running, in line with the task's current step of 1; a Ready
    // or Waiting task has all its steps Pending.
    const std::string_view stepStatus =
        finished ? step_status::kComplete
                 : (running && step == 1 ? step_status::kRunning : step_status::kPending);
    lists.stepStore().AddRow(stepKey, StepText(step));
    // Only the last step accepts return codes up to 99, the earlier ones up to 04. Result and
    // usage figures are drawn for finished tasks and stay empty or zero for the others.
    const Fields stepFields = {
        {field::kStepStatus, std::string(stepStatus)},
        {field::kExecute, "Yes"},
        {field::kStepRC, stepDone ? PadNumber(random() % 5, 2) : ""},
        {field::kMinRC, "00"},
        {field::kMaxRC, step == kGeneratedSteps ? "99" : "04"},
        {field::kCommand, lasting ? std::string(kLastingCommand)
                                  : std::string(kCommands[(number + step) % kCommands.size()])},
        {field::kWorkDir, "%K5S%"},
        {field::kEnviron, "LANG=C.UTF-8;PATH=/usr/local/bin:/usr/bin:/bin;JOB=" + id},
        {field::kBuffWidth, "0080"},
        {field::kBuffHeight, "0300"},
        {field::kSPeakMem, stepDone ? std::to_string(random() % 300000000) : "0"},
        {field::kSSMem, "0"},
        {field::kSIO, stepDone ? std::to_string(random() % 30000000) : "0"},
        {field::kSTCPU, "0:00:00:" + PadNumber(stepDone ? random() % 60 : 0, 2) + ":000"},
        {field::kSUnits, stepDone ? std::to_string(random() % 30000) : "0"},
        {field::kParent, taskKey}};
    for (const auto& [key, value] : stepFields) lists.WIN(kStepStore, stepKey, key, value);
  }
}

}  // namespace

void GenerateQueue(QueueLists& lists, int32_t taskCount, const std::string& queuePath,
                   QueueShape shape) {
  // The fixed seed gives the same queue on each run of a build for the same count and shape, so
  // that timings can be compared.
  std::mt19937 random(20240611);
  if (shape == QueueShape::kMixed) {
    // In this shape taskCount is the whole queue, and no task is lasting, not even a Running one.
    for (int32_t number = 1; number <= taskCount; ++number) {
      AddTask(lists, random, number, MixedStatus(number), false, queuePath);
    }
    return;
  }
  // The unfinished tasks spread evenly over the numbers, half of them Ready.
  const int32_t all = taskCount + kRealisticUnfinished;
  // The division rounds down, and is at least 1 because the unfinished tasks are counted in the
  // total. If there were 10 unfinished tasks and taskCount were 1000, the total would be 1010 and
  // every 101st task unfinished.
  const int32_t every = all / kRealisticUnfinished;
  for (int32_t number = 1; number <= all; ++number) {
    // The second condition caps the count when the division leaves a remainder. With 10 unfinished
    // and 5 finished tasks the step is 1, so numbers 1 to 10 are unfinished and 11 to 15 stay
    // Complete. The queue therefore holds taskCount finished tasks plus the unfinished ones.
    const bool unfinished = number % every == 0 && number / every <= kRealisticUnfinished;
    // Dividing by the step numbers the unfinished tasks 1, 2, 3 and so on: odd ones wait, even
    // ones are Ready.
    const std::string_view taskStatus = !unfinished                 ? status::kComplete
                                        : (number / every) % 2 == 0 ? status::kReady
                                                                    : status::kWaiting;
    // Being unfinished also makes the task lasting here, so its steps sleep instead of running one
    // of the sample commands.
    AddTask(lists, random, number, taskStatus, unfinished, queuePath);
  }
}

}  // namespace k5::bench
