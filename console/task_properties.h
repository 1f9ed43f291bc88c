#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/dates/date_time.h"
#include "engine/schedule/repeat_rule.h"

namespace k5 {

class QueueLists;

// The repetition controls of the properties window as they stand.
struct RepeatEdits {
  std::string count;  // text of the count box
  std::array<bool, RepeatRule::kMonthDays> monthDays{};
  std::array<bool, RepeatRule::kWeekdays> weekdays{};  // Sunday first
  std::string hours;
  std::string minutes;
  std::string dayRule = "ED";  // key of the selected day rule
};

// What the properties window holds when OK is pressed, and which of it the operator changed.
struct TaskPropertyEdits {
  std::string taskKey;

  // Set by the operator's actions only, never by the window's own loading.
  bool dirty = false;  // some value was changed
  bool queuePriorityDirty = false;
  bool scheduleDirty = false;  // the scheduled time or a repetition control
  // The dependency box holds another text than the one loaded. Writing it back unchanged
  // would undo a release made while the window was open.
  bool dependencyChanged = false;

  uint8_t loadedCpu = 0;  // the CPU code read when the window opened
  std::string cpuKey;     // key of the selected CPU item, "P22"
  std::string queuePriority;
  std::string dependency;
  DateTime scheduledTime;  // the date picker's day at the time picker's time of day
  RepeatEdits repeat;
};

// StepControl::SetTaskPriority in the program: stores the code and tells a running step.
using SetTaskPriorityFn = std::function<bool(const std::string& taskKey, int32_t priority)>;

// The Repeat text of the controls, an empty box counting as 0; none when a box holds no
// number that fits its place in the text.
std::optional<std::string> BuildRepeatText(const RepeatEdits& repeat);

// Writes back what the flags cover, each field on its own: a field that cannot be converted
// or written (the task may have gone meanwhile) is skipped and the next one follows. Nothing
// at all without `dirty`. A CPU code other than the loaded one goes through setTaskPriority.
void ApplyTaskProperties(QueueLists& lists, const TaskPropertyEdits& edits,
                         const SetTaskPriorityFn& setTaskPriority);

}  // namespace k5
