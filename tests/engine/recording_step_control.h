#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/steps/running_step_control.h"

namespace k5::test {

// Records the calls on running steps and answers with the results the test sets.
class RecordingStepControl final : public RunningStepControl {
 public:
  struct Call {
    std::string operation;
    std::string taskKey;
    int slot = -1;  // -1 where the operation takes none

    bool operator==(const Call&) const = default;
  };

  bool PauseRunningTask(const std::string& taskKey, uint8_t slot) override {
    calls.push_back({"Pause", taskKey, slot});
    return result;
  }
  bool ResumeRunningTask(const std::string& taskKey, uint8_t slot) override {
    calls.push_back({"Resume", taskKey, slot});
    return result;
  }
  bool KillTask(const std::string& taskKey) override {
    calls.push_back({"Kill", taskKey});
    return result;
  }

  std::vector<Call> calls;
  bool result = true;
};

}  // namespace k5::test
