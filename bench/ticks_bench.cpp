#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/support/bench_queue.h"
#include "bench/support/benchmark_runs.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "runner/record_codec.h"
#include "tests/support/scripted_step_runner.h"

namespace k5::bench {
namespace {

// The status a running step's runner answers.
constexpr uint8_t kStepRunning = 1;
// A return code within every generated step's window: the task goes on to its next step.
constexpr int32_t kGoOnReturnCode = 1;
// Step ends per run: half of what the 20 Ready tasks of three steps each give a queue of 1,000
// tasks, so that ten of them complete their task.
constexpr int kStepEnds = 30;

// Keeps the step in slot 1, if any, running through the next monitor tick.
void ScriptRunningStep(BenchQueue& queue) {
  if (queue.server().jobSlots().JobSlotUsed(1)) {
    queue.runner().QueueReply(1, test::ScriptedStepRunner::Reply(kStepRunning));
  }
}

// A started queue after a few ticks: the one slot holds a running step and the other Ready
// tasks wait for it, so that every later tick finds the same state. False when the ticks took
// tasks out of the queue, which would leave less to measure than its size says.
bool SettleQueue(BenchQueue& queue) {
  const int tasks = queue.server().lists().taskStore().RowCount();
  queue.engine().QSS(true);
  for (int tick = 0; tick < 3; ++tick) {
    queue.engine().Timer1_Timer();
    ScriptRunningStep(queue);
    queue.engine().Timer3_Timer();
  }
  return queue.server().lists().taskStore().RowCount() == tasks;
}

void BM_SchedulerTick(benchmark::State& state) {
  BenchQueue queue(static_cast<int32_t>(state.range(0)));
  if (!SettleQueue(queue)) state.SkipWithError("the ticks took tasks out of the queue");
  for (auto _ : state) queue.engine().Timer1_Timer();
}

void BM_MonitorTick(benchmark::State& state) {
  BenchQueue queue(static_cast<int32_t>(state.range(0)));
  if (!SettleQueue(queue)) state.SkipWithError("the ticks took tasks out of the queue");
  for (auto _ : state) {
    ScriptRunningStep(queue);
    queue.engine().Timer3_Timer();
  }
  // The recorded exchanges would otherwise grow with the iterations.
  queue.runner().sent.clear();
}

// One monitor tick in which the step in slot 1 ends: its result is recorded and the next step
// started, or the task completed, and the change made durable. The queue's files are on disk
// first, as the last checkpoint left them, and whatever waits for the end of the event loop's
// turn runs inside the measured time. Between ticks, untimed, a scheduler tick fills a slot
// that a completed task left free.
void BM_StepEndTick(benchmark::State& state) {
  BenchQueue queue(static_cast<int32_t>(state.range(0)));
  if (!SettleQueue(queue)) state.SkipWithError("the ticks took tasks out of the queue");
  // Through the engine, so that its journal starts from this checkpoint as after a load.
  if (!queue.engine().SaveQueueDatabase()) state.SkipWithError("no checkpoint");
  // The backup copy goes out in the background: at 100,000 tasks its writing would otherwise
  // fall into the measured flushes.
  ::sync();
  for (auto _ : state) {
    state.PauseTiming();
    if (!queue.server().jobSlots().JobSlotUsed(1)) {
      queue.engine().Timer1_Timer();
      QCoreApplication::processEvents();
    }
    if (!queue.server().jobSlots().JobSlotUsed(1)) {
      state.SkipWithError("no Ready task was left to start");
      break;
    }
    // Asked for its state, then told to end: the runner answers both with the step's code.
    for (int exchange = 0; exchange < 2; ++exchange) {
      queue.runner().QueueReply(
          1, test::ScriptedStepRunner::Reply(runner::kStateEnded, kGoOnReturnCode));
    }
    queue.runner().sent.clear();
    queue.runner().launches.clear();
    state.ResumeTiming();
    queue.engine().Timer3_Timer();
    QCoreApplication::processEvents();
  }
}

// The limit of a scheduler tick: sorting the queue's priority texts once.
void BM_SortPriorities(benchmark::State& state) {
  BenchQueue queue(static_cast<int32_t>(state.range(0)));
  const QueueLists& lists = queue.server().lists();
  std::vector<std::string> priorities;
  for (int32_t row = 1; row <= lists.taskStore().RowCount(); ++row) {
    priorities.push_back(
        lists.GFL(kTaskStore, lists.taskStore().RowAt(row).Key(), field::kQueuePriority));
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> texts = priorities;
    state.ResumeTiming();
    std::sort(texts.begin(), texts.end());
    benchmark::DoNotOptimize(texts.data());
  }
}

void QueueSizes(benchmark::internal::Benchmark* bench) {
  bench->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_SchedulerTick)->Apply(QueueSizes);
BENCHMARK(BM_MonitorTick)->Apply(QueueSizes);
BENCHMARK(BM_SortPriorities)->Apply(QueueSizes);
// Side by side, so that the growth from 1,000 to 100,000 tasks shows in one run.
BENCHMARK(BM_StepEndTick)
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(kStepEnds)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace k5::bench

// Changes made durable at the end of the event loop's turn need an application's event loop.
int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  return k5::bench::RunChosenBenchmarks(argc, argv);
}
