/*
 * Runs the same random queue through SchedulerTick and MonitorTick twice, once with the store's
 * task sets and once with a walk over every row, and requires identical results. TickWorld builds
 * a complete engine from a seed, Run() feeds it replies, commands and clock steps, and Effects()
 * turns what happened into one text to compare. The comparison rests on both worlds drawing the
 * same random numbers, so no draw may depend on which row source is in use or on what a tick did.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include "core/classes/class_table.h"
#include "core/classes/job_slots.h"
#include "core/database/requeue_task.h"
#include "core/database/task_counter.h"
#include "core/files/queue_paths.h"
#include "core/folders/run_folders.h"
#include "core/folders/task_report.h"
#include "core/log/server_log.h"
#include "core/startup/settings_keys.h"
#include "core/store/changed_rows.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/store_schema.h"
#include "core/store/task_keys.h"
#include "core/text/number_text.h"
#include "engine/control/step_control.h"
#include "engine/schedule/holiday_calendar.h"
#include "engine/schedule/schedule_rules.h"
#include "engine/steps/engine_context.h"
#include "engine/steps/task_hold.h"
#include "engine/ticks/monitor_tick.h"
#include "engine/ticks/scheduler_tick.h"
#include "engine/ticks/task_limits.h"
#include "runner/record_codec.h"
#include "tests/support/every_task_row.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/file_text.h"
#include "tests/support/memory_settings_store.h"
#include "tests/support/scripted_step_runner.h"
#include "tests/support/temp_home.h"

namespace k5 {
namespace {

// "Waiting", "Ready" and "Running" stand twice, so each is drawn with a chance of 2 in 13 against
// 1 in 13 for the others. The empty status is a case of its own.
constexpr std::array<std::string_view, 13> kStatuses = {"Waiting",
                                                        "Waiting",
                                                        "Ready",
                                                        "Ready",
                                                        "Running",
                                                        "Running",
                                                        "Running - Cancelling",
                                                        "Running - Hold",
                                                        "Complete",
                                                        "Complete - Cancelled",
                                                        "Waiting - Hold",
                                                        "Removed",
                                                        ""};
// "Build" and "build" differ in case alone, as do the name "Zeta" and the dependency "zeta", so
// lookups by name meet both spellings.
constexpr std::array<std::string_view, 4> kNames = {"Build", "build", "Deploy", "Zeta"};
// Includes an empty value and values wider than the usual six digits; 2000000001 still fits a
// signed 32-bit number.
constexpr std::array<std::string_view, 7> kPriorities = {"000100", "000250",  "000000",    "",
                                                         "999999", "1000000", "2000000001"};
constexpr std::array<std::string_view, 4> kDependencies = {"", "Build", "$Deploy", "zeta"};
// The last entry is no date, so ticks also meet a schedule that cannot be parsed.
constexpr std::array<std::string_view, 3> kScheduled = {"2026-03-05 08:00:00",
                                                        "2027-01-01 00:00:00", "sometime"};
constexpr std::array<std::string_view, 5> kEnds = {"", "2026-03-04 10:00:00", "2026-03-05 18:30:00",
                                                   "2026-03-05 19:08:09", "not a date"};
// Const rather than constexpr, since strings joined at run time may hold heap memory. The
// well-formed entries are 4 + 38 + 6 = 48 characters long; "bad" is far too short.
const std::array<std::string, 3> kRepeats = {"0000" + std::string(38, ' ') + "0000ED",
                                             "0001" + std::string(38, ' ') + "0000DD", "bad"};
constexpr uint8_t kSlots = 3;

// Counts the task commands' refreshes; the info file is always written.
class CountingRefresh final : public TaskViewRefresh {
 public:
  void RefreshMainView() override { ++refreshes; }
  bool WriteTaskInfoFile(const std::string&) override { return true; }
  int refreshes = 0;
};

// A whole queue engine over a random queue, whose ticks find their rows either in the task
// store's sets or by a walk over every row. Two worlds of one seed see the same queue, the
// same runner replies, commands and clock.
class TickWorld final {
 public:
  // walkEveryRow is stored and nothing else here looks at it, which keeps the random draws of both
  // worlds in step.
  TickWorld(uint32_t seed, bool walkEveryRow) : random_(seed), rows_(walkEveryRow) {
    paths_.QueuePath = home_.root() + "/queue/";
    paths_.DataPath = paths_.QueuePath + "$Data/";
    std::filesystem::create_directories(paths_.DataPath);
    log_.SetDataPath(paths_.DataPath);
    // Columns and slots come before the tasks, because AddTask writes fields into rows and takes
    // slots.
    CreateListColumns(lists_, settings_, console_);
    slots_.InitJobSlots(kSlots);
    // Pick(kSlots) gives 0 to 2, so one to three jobs may run at once.
    slots_.SetMaxRunJobs(static_cast<int32_t>(Pick(kSlots)) + 1);
    WriteSetting(settings_, setting::kTIQH, std::to_string(Pick(3)));
    WriteSetting(settings_, setting::kTIQM, Pick(2) == 0 ? "0" : "30");
    for (int32_t number = 1; number <= 30; ++number) AddTask(number);
  }

  // Ticks with the clock moving on, the runners answering at random and now and then an
  // operator's command in between.
  void Run(int ticks) {
    for (int tick = 0; tick < ticks; ++tick) {
      for (int slot = 1; slot <= kSlots; ++slot) {
        // Queues a fixed 24 replies per slot before the ticks, used or not. Drawing them on demand
        // would tie the random sequence to the number of exchanges, and one difference between the
        // worlds would then change all later input.
        for (int reply = 0; reply < 24; ++reply) runner_.QueueReply(slot, RandomReply());
      }
      // The name is drawn apart from the number, so the key often belongs to no task, and hold and
      // release are tried on such keys as well.
      const std::string key =
          TaskKey(static_cast<int32_t>(Pick(30)) + 1, kNames[Pick(kNames.size())]);
      switch (Pick(4)) {
        case 0:
          SetTaskHold(engine_.commands, key);
          break;
        case 1:
          ReleaseTaskHold(engine_.commands, key);
          break;
        case 2:
          // Unlike hold and release, cancel is asked for only when the key has a row.
          if (lists_.ListItemExists(kTaskStore, key)) CancelTaskIfExists(engine_.commands, key);
          break;
        default:
          break;
      }
      // Moves on by 2, 1,802 or 3,602 seconds, so some ticks follow closely and others cross half
      // an hour or an hour.
      clock_.now = clock_.now.AddSeconds(static_cast<int64_t>(Pick(3)) * 1800 + 2);
      // The scheduler goes first, so the monitor sees at the same clock time whatever it has just
      // launched. Both keep their state in members from one tick to the next.
      SchedulerTick({engine_, Rows(), schedule_, console_, save_, saved_, schedulerState_});
      MonitorTick({engine_, Rows(), limits_, control_, console_, save_, monitorState_});
    }
  }

  // What the ticks did, in order: every exchange with a runner, the launches and closes, the
  // saves and redraws, the server log, and every row of both stores as it stands.
  std::string Effects() const {
    std::ostringstream out;
    for (const auto& sent : runner_.sent) out << sent.slot << sent.code << sent.value << ";";
    out << "\nlaunches " << runner_.launches.size() << " closes " << runner_.closes.size()
        << " saves " << saves_ << " trees " << console_.treeLoads << " refreshes "
        << console_.refreshes << "/" << refresh_.refreshes << "\n";
    out << test::ReadFileBytes(log_.FilePath());
    for (const Store* store : {&lists_.taskStore(), &lists_.stepStore()}) {
      // Walks the rows by position, so a different row order shows up as a difference, not just
      // different contents.
      for (int position = 1; position <= store->RowCount(); ++position) {
        const StoreRow& row = store->RowAt(position);
        out << row.Key() << "|" << row.Text();
        for (int cell = 1; cell < store->ColumnCount(); ++cell) out << "|" << row.Cell(cell);
        out << "\n";
      }
    }
    std::string text = out.str();
    // The worlds live in homes of their own.
    for (size_t at = text.find(home_.root()); at != std::string::npos;
         at = text.find(home_.root(), at)) {
      text.replace(at, home_.root().size(), "~");
    }
    return text;
  }

 private:
  // Takes the remainder of the raw generator output, whose sequence the C++ standard fixes for a
  // seed. Count must not be 0, as that would divide by zero.
  size_t Pick(size_t count) { return static_cast<size_t>(random_() % count); }

  const TaskRows& Rows() const {
    // The cast gives both branches the common base type, so the result is a reference to an
    // existing object.
    return rows_ ? static_cast<const TaskRows&>(walk_) : lists_.taskSets();
  }

  RunnerReply RandomReply() {
    // Two in three replies carry state 1 with random usage, marked valid or not; the rest end the
    // step.
    if (Pick(3) != 0) {
      RunnerReply reply = test::ScriptedStepRunner::Reply(1);
      reply.status.usageValid = static_cast<uint8_t>(Pick(2));
      reply.status.peakMemoryKB = static_cast<uint32_t>(Pick(5000));
      return reply;
    }
    // Code 5 lies above a step's kMaxRC of 04 but below 99, so the same code meets both kinds of
    // step.
    constexpr std::array<int32_t, 4> kCodes = {0, 1, 5, 99};
    return test::ScriptedStepRunner::Reply(runner::kStateEnded, kCodes[Pick(kCodes.size())]);
  }

  void AddTask(int32_t number) {
    const std::string name(kNames[Pick(kNames.size())]);
    const std::string key = TaskKey(number, name);
    const std::string id = PadNumber(number, 6);
    const std::string taskStatus(kStatuses[Pick(kStatuses.size())]);
    std::string jobIndex;
    // Three in four running tasks get a slot; the others keep an empty jobIndex. The extra draws
    // depend on earlier draws alone, so both worlds make them alike.
    if (taskStatus.starts_with("Running") && Pick(4) != 0) {
      // Slots count from 1. The draw does not look at slots already taken, so two tasks may name
      // the same one.
      const auto slot = static_cast<uint8_t>(Pick(kSlots) + 1);
      slots_.TakeJobIndex(slot);
      jobIndex = std::to_string(slot);
    }
    const auto steps = static_cast<int32_t>(Pick(3)) + 1;
    const std::string user = Pick(2) == 0 ? "ann" : "bob";
    // The row has to exist before the loop below can write its fields.
    lists_.taskStore().AddRow(key, name);
    // Entries of a braced list are evaluated from first to last, so the draws follow the order of
    // the table. Adding or moving a Pick() changes the queue that a seed stands for.
    const std::pair<std::string_view, std::string> fields[] = {
        {field::kID, id},
        {field::kStatus, taskStatus},
        {field::kClass, Pick(2) == 0 ? "A" : "B"},
        {field::kUserName, user},
        {field::kDomain, "DOM"},
        {field::kJobReport, "Report"},
        {field::kDependency, std::string(kDependencies[Pick(kDependencies.size())])},
        {field::kQueuePriority, std::string(kPriorities[Pick(kPriorities.size())])},
        {field::kCPU, "22"},
        {field::kSchTime, std::string(kScheduled[Pick(kScheduled.size())])},
        {field::kRepeat, kRepeats[Pick(kRepeats.size())]},
        {field::kAllR, "0001"},
        {field::kCurRepeat, "0"},
        {field::kSubTime, "2026-03-04 17:30:00"},
        {field::kJobIndex, jobIndex},
        {field::kCurStep, taskStatus.starts_with("Running") ? "0001" : "0000"},
        {field::kAllSteps, PadNumber(steps, 4)},
        {field::kJobRC, "01"},
        {field::kMaxRC, "04"},
        {field::kNIzv, Pick(2) == 0 ? "0" : "-1"},
        {field::kRepCnt, "0"},
        {field::kRF, paths_.QueuePath + "DOM/" + user + "/" + name + "/" + id},
        {field::kMaxRunTime, Pick(4) == 0 ? "000000005" : "0"},
        {field::kPeakMem, "000000000"},
        {field::kIO, "00000000000000"},
        {field::kTCPU, "0:00:00:00:000"},
        {field::kUnits, "000000000"},
        {field::kRepCancel, Pick(2) == 0 ? "0" : "1"},
        {field::kEnd, std::string(kEnds[Pick(kEnds.size())])},
    };
    for (const auto& [field, value] : fields) lists_.WIN(kTaskStore, key, field, value);
    for (int32_t step = 1; step <= steps; ++step) {
      const std::string stepKey = StepKey(key, step);
      lists_.stepStore().AddRow(stepKey, StepText(step));
      // The first step is "Running" only if its task has a slot. A running task without one still
      // has kCurStep 0001 but a "Pending" step.
      const std::pair<std::string_view, std::string> stepFields[] = {
          {field::kStepStatus, step == 1 && !jobIndex.empty() ? "Running" : "Pending"},
          {field::kExecute, "Yes"},
          {field::kStepRC, "00"},
          {field::kMinRC, "00"},
          {field::kMaxRC, Pick(2) == 0 ? "04" : "99"},
          {field::kCommand, "step"},
          {field::kWorkDir, "%K5S%"},
          {field::kBuffWidth, "0080"},
          {field::kBuffHeight, "0300"},
          {field::kSPeakMem, "0"},
          {field::kSSMem, "0"},
          {field::kSIO, "0"},
          {field::kSTCPU, "0:00:00:00:000"},
          {field::kSUnits, "0"},
          {field::kParent, key},
      };
      for (const auto& [field, value] : stepFields) lists_.WIN(kStepStore, stepKey, field, value);
    }
    // One task in five is left without its folders, so ticks also meet a queue that is incomplete
    // on disk.
    if (Pick(5) != 0) EnsureTaskFolders(report_, paths_, key);
  }

  // Members are built in the order declared, and later ones take earlier ones by reference, so a
  // context must stay below what it is given.
  std::mt19937 random_;
  bool rows_;
  test::TempHome home_;
  test::FakeClock clock_;
  test::MemorySettingsStore settings_;
  test::FakeConsoleView console_;
  QueueLists lists_;
  ClassTable classes_;
  JobSlots slots_;
  ServerLogFile log_{clock_};
  QueuePaths paths_;
  ReportContext report_{lists_, classes_, slots_, log_, clock_, ","};
  test::ScriptedStepRunner runner_;
  CountingRefresh refresh_;
  HolidayCalendar holidays_{paths_};
  TaskLimits limits_{lists_, classes_, slots_, clock_, log_};
  TaskCounter counter_;
  RequeueContext requeue_{lists_, paths_, counter_, report_, console_};
  int saves_ = 0;
  // Counts the save and reports success, as the count is above 0 after the increment. It captures
  // this, so a copied world would count into the original.
  std::function<bool()> save_ = [this] { return ++saves_ > 0; };
  // Declared before the engine context, which refers to it as the runs' control.
  StepControl control_{engine_, save_, std::chrono::milliseconds(0)};
  // Closes the circle with control_, which already holds a reference to this object. That is
  // allowed as long as nothing uses the reference before engine_ is built.
  EngineContext engine_{lists_,   settings_, paths_, report_, runner_, {lists_, control_, refresh_},
                        requeue_, 7};
  ScheduleContext schedule_{lists_, report_, paths_, engine_.commands, holidays_};
  test::EveryTaskRow walk_{lists_.taskStore()};
  SchedulerTickState schedulerState_;
  MonitorTickState monitorState_;
  // Built while the task store is still empty, since the rows are added later, in the
  // constructor's body.
  ChangedRows saved_{lists_.taskStore()};
};

std::string EffectsOf(uint32_t seed, bool walkEveryRow) {
  // The world lives for this call alone, so the second run starts from nothing the first left in
  // memory.
  TickWorld world(seed, walkEveryRow);
  world.Run(8);
  return world.Effects();
}

// The sets give the ticks the rows a walk over every row would act on, in the same order: a
// random queue ticks to the same exchanges, log, saves, redraws and rows both ways.
TEST(TickRowsTest, RandomQueuesTickAlikeOverTheSetsAndOverAWalkOfEveryRow) {
  for (uint32_t seed = 1; seed <= 25; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string overSets = EffectsOf(seed, false);
    const std::string overWalk = EffectsOf(seed, true);
    // ASSERT stops at the first seed that differs, and the trace names it, so that a failing queue
    // can be rebuilt from its number.
    ASSERT_EQ(overSets, overWalk);
  }
}

}  // namespace
}  // namespace k5
