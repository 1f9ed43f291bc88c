#pragma once

#include <cstdint>
#include <functional>

#include "core/folders/task_report.h"
#include "engine/steps/task_hold.h"

namespace k5 {

class QueueLists;
class SettingsStore;
class StepRunnerLink;
struct QueuePaths;
struct RequeueContext;

// What the step launch, the step sequencing and the end of a run work on. The report context
// reaches the class table, the job slots, the server log and the clock over the same lists;
// the commands cancel a run whose first step cannot start; the requeue context queues the
// next run of a repeating task. Every reference must outlive the context.
struct EngineContext {
  QueueLists& lists;
  const SettingsStore& settings;
  const QueuePaths& paths;
  ReportContext report;
  StepRunnerLink& runner;
  TaskCommandContext commands;
  const RequeueContext& requeue;
  uint8_t osVersionCode = 0;
  // Puts the queue's changes on disk, true when they are there. A step is "Running" there
  // before its runner is launched, so that a restart after a crash finds the run unfinished
  // instead of running the step again. None where nothing is kept on disk.
  std::function<bool()> putOnDisk = {};
};

}  // namespace k5
