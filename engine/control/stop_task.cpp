#include <string>

#include "engine/control/step_control.h"

namespace k5 {

bool StepControl::StopTask(const std::string& taskKey) {
  return EndTask(taskKey, &StepControl::StopRun);
}

}  // namespace k5
