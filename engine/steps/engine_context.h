#pragma once

#include <cstdint>

#include "core/folders/task_report.h"
#include "engine/steps/task_hold.h"

namespace k5 {

class QueueLists;
class SettingsStore;
class StepRunnerLink;
struct QueuePaths;

// What the step launch and the step sequencing work on. The report context reaches the class
// table, the job slots, the server log and the clock over the same lists; the commands cancel
// a run whose first step cannot start. Every reference must outlive the context.
struct EngineContext {
  QueueLists& lists;
  const SettingsStore& settings;
  const QueuePaths& paths;
  ReportContext report;
  StepRunnerLink& runner;
  TaskCommandContext commands;
  uint8_t osVersionCode = 0;
};

}  // namespace k5
