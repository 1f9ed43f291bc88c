#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/database/requeue_task.h"
#include "core/database/task_counter.h"
#include "engine/steps/engine_context.h"
#include "engine/steps/running_step_control.h"
#include "engine/steps/task_hold.h"
#include "tests/engine/recording_step_control.h"
#include "tests/support/queue_fixture.h"
#include "tests/support/scripted_step_runner.h"

namespace k5::test {

// Counts the main view's refreshes; the info file is always written.
class CountingViewRefresh final : public TaskViewRefresh {
 public:
  void RefreshMainView() override { ++refreshes; }
  bool WriteTaskInfoFile(const std::string& /*taskKey*/) override { return true; }
  int refreshes = 0;
};

// One step's return-code window and its Execute text.
struct StepSpec {
  StepSpec(std::string min, std::string max, std::string executeText = "Yes")
      : minRc(std::move(min)), maxRc(std::move(max)), execute(std::move(executeText)) {}

  std::string minRc;
  std::string maxRc;
  std::string execute;
};

// A queue with an engine over it: a scripted step runner, a counted view refresh, and a
// running-step control that records its calls unless the test brings its own.
class EngineFixture : public QueueFixture {
 protected:
  // The engine only keeps a reference, so the control may be a member of the derived test.
  explicit EngineFixture(RunningStepControl* ownControl = nullptr);

  // Ready task 42 Backup of ann in DOM with nothing used and no more runs, its run folder
  // named but not made.
  // An override replaces the field's value, or is written after the others.
  void AddRunnableTask(std::string_view taskKey, std::string_view taskName,
                       const Fields& overrides = {});
  // Pending steps 1.. in those windows running "step<n>", overrides applied to each; the
  // task's step count follows.
  void AddSteps(std::string_view taskKey, const std::vector<StepSpec>& specs,
                const Fields& overrides = {});

  ScriptedStepRunner runner;
  RecordingStepControl control;
  CountingViewRefresh refresh;
  // Runs queued again take their numbers from here.
  TaskCounter counter;
  RequeueContext requeue{lists, paths, counter, context, console};
  EngineContext engine;
};

}  // namespace k5::test
