#pragma once

#include <cstdint>
#include <string>

namespace k5 {

// What the task-level commands ask of the control of running steps. Each operation reports
// its own errors and answers false for them.
class RunningStepControl {
 public:
  virtual ~RunningStepControl() = default;
  // Suspends the step in the slot; the task becomes "Running - Hold".
  virtual bool PauseRunningTask(const std::string& taskKey, uint8_t slot) = 0;
  // Lets the held step in the slot go on; the task becomes "Running".
  virtual bool ResumeRunningTask(const std::string& taskKey, uint8_t slot) = 0;
  // Cancels a queued task at once, a running one with its cleanup steps.
  virtual bool KillTask(const std::string& taskKey) = 0;
};

}  // namespace k5
