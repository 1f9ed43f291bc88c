#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "bench/support/bench_queue.h"
#include "core/classes/job_slots.h"
#include "core/files/active_report.h"
#include "core/folders/run_folders.h"
#include "core/folders/task_report.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/store/task_status.h"
#include "core/text/number_text.h"
#include "engine/runner/step_runner_layer.h"
#include "engine/steps/execute_step.h"
#include "tests/support/file_text.h"

extern char** environ;

namespace k5::bench {
namespace {

constexpr int32_t kQueueTasks = 1000;

std::string FirstReadyTask(const QueueLists& lists) {
  const Store& tasks = lists.taskStore();
  for (int32_t position = 1; position <= tasks.RowCount(); ++position) {
    const std::string& key = tasks.RowAt(position).Key();
    if (lists.GFL(kTaskStore, key, field::kStatus) == status::kReady) return key;
  }
  throw std::runtime_error("the generated queue has no Ready task");
}

// The first Ready task of a generated queue, its first step made to run `true`, started in
// the real step runner over its pipes, and put back as it was after each start.
class StepStart final {
 public:
  StepStart()
      : context_{engine().lists, engine().settings, engine().paths,   engine().report,
                 link_,          engine().commands, engine().requeue, engine().osVersionCode},
        taskKey_(FirstReadyTask(engine().lists)) {
    engine().lists.WIN(kStepStore, StepKey(taskKey_, 1), field::kCommand, "true");
    if (!EnsureTaskFolders(engine().report, engine().paths, taskKey_)) {
      throw std::runtime_error("the task's folders were not made");
    }
    const auto reportPath = TaskReportPath(Task(field::kRF), Task(field::kJobReport));
    if (!reportPath) throw std::runtime_error("the task has no report path");
    reportPath_ = *reportPath;
    report_ = test::ReadFileBytes(reportPath_);
  }

  bool Start() { return ExecuteStep(context_, taskKey_, 1, 1, true); }

  // True when the step's process ran: the runner was not lost before the step ended.
  bool StepRan() {
    const auto slot = ParseWhole<uint8_t>(Task(field::kJobIndex));
    return link_.ExchangeWithStepRunner(slot, runner::kCodeStat).status.returnCode !=
           PipeStepRunnerLink::kLostReturnCode;
  }

  // Ends the runner and gives the slot, the statuses and the report back.
  void Undo() {
    QueueLists& lists = engine().lists;
    JobSlots& slots = engine().report.slots;
    const auto slot = ParseWhole<uint8_t>(Task(field::kJobIndex));
    link_.CloseStepRunner(slot);
    slots.ActiveReportFile(slot).Close();
    slots.FreeJobIndex(slot);
    lists.WIN(kTaskStore, taskKey_, field::kJobIndex, "");
    lists.WIN(kTaskStore, taskKey_, field::kCurStep, "0000");
    lists.WIN(kTaskStore, taskKey_, field::kStatus, status::kReady);
    lists.WIN(kStepStore, StepKey(taskKey_, 1), field::kStepStatus, step_status::kPending);
    test::WriteFileBytes(reportPath_, report_);
  }

 private:
  const EngineContext& engine() { return queue_.engine().engine(); }
  std::string Task(std::string_view field) {
    return engine().lists.GFL(kTaskStore, taskKey_, field);
  }

  BenchQueue queue_{kQueueTasks};
  PipeStepRunnerLink link_{KELDROMA_BIN_DIR};
  // The engine's own, but with the real runner link.
  EngineContext context_;
  std::string taskKey_;
  std::string reportPath_;
  std::string report_;
};

// From ExecuteStep until the runner has answered that the step's process is running.
void BM_ExecuteStep(benchmark::State& state) {
  StepStart start;
  for (auto _ : state) {
    const bool started = start.Start();
    state.PauseTiming();
    if (!started || !start.StepRan()) state.SkipWithError("the step did not start");
    start.Undo();
    state.ResumeTiming();
  }
}

// The limit of a step start: one process spawned, running once posix_spawn returns.
void BM_SpawnShell(benchmark::State& state) {
  char shell[] = "/bin/sh";
  char option[] = "-c";
  char command[] = "true";
  char* const argv[] = {shell, option, command, nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, shell, nullptr, nullptr, argv, environ);
    state.PauseTiming();
    int status = 0;
    if (error != 0 || ::waitpid(pid, &status, 0) != pid || status != 0) {
      state.SkipWithError("the shell did not run");
    }
    state.ResumeTiming();
  }
}

BENCHMARK(BM_ExecuteStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpawnShell)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace k5::bench

BENCHMARK_MAIN();
