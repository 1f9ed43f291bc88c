#include <string>

#include "engine/control/step_control.h"

namespace k5 {

bool StepControl::StopTask(const std::string& taskKey) {
  // The shutdown logs what it stopped, whether or not the disk could keep it.
  bool saved = false;
  return EndTask(taskKey, &StepControl::StopRun, saved);
}

}  // namespace k5
