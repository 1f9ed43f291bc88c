/*
 * Turns the values gathered from the properties window into writes on one task's stored fields.
 * ApplyTaskProperties goes through the change flags and converts and writes field by field, while
 * the CPU code goes to the callback instead of the store. BuildRepeatText packs the repetition
 * controls into one text, or gives nothing when a conversion throws.
 */
#include "console/task_properties.h"

#include <exception>
#include <string_view>

#include "core/dates/date_texts.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/text/number_text.h"

namespace k5 {

namespace {

constexpr int kQueuePriorityDigits = 6;
// A CurRepeat before the first schedule check.
constexpr std::string_view kNoCheckYet = "0";

int32_t BoxNumber(const std::string& text) { return text.empty() ? 0 : ParseWhole<int32_t>(text); }

// One character per box, so the position names the day: ticks on the first and third of three
// boxes give "X X".
std::string Mask(const auto& ticks) {
  std::string mask;
  for (const bool ticked : ticks) mask += ticked ? 'X' : ' ';
  return mask;
}

// One write of its own: a failure leaves the field as it was and the others go on.
void TryWrite(QueueLists& lists, const std::string& taskKey, std::string_view fieldKey,
              std::string_view value) {
  try {
    lists.WIN(kTaskStore, taskKey, fieldKey, value);
  } catch (const std::exception&) {
  }
}

void ApplyCpuPriority(const TaskPropertyEdits& edits, const SetTaskPriorityFn& setTaskPriority) {
  // "P22" loses its first character and is compared as 22, so choosing another item and then the
  // loaded one again makes no call.
  if (edits.cpuKey.empty()) return;
  try {
    const auto priority = ParseWhole<int32_t>(std::string_view(edits.cpuKey).substr(1));
    if (priority != edits.loadedCpu) setTaskPriority(edits.taskKey, priority);
  } catch (const std::exception&) {
  }
}

// Has its own try because the text is converted before a call to TryWrite could begin to catch
// anything.
void ApplyQueuePriority(QueueLists& lists, const TaskPropertyEdits& edits) {
  try {
    lists.WIN(kTaskStore, edits.taskKey, field::kQueuePriority,
              PadNumber(ParseWhole<int32_t>(edits.queuePriority), kQueuePriorityDigits));
  } catch (const std::exception&) {
  }
}

}  // namespace

std::optional<std::string> BuildRepeatText(const RepeatEdits& repeat) {
  try {
    RepeatRule rule;
    rule.count = BoxNumber(repeat.count);
    rule.monthDays = Mask(repeat.monthDays);
    rule.weekdays = Mask(repeat.weekdays);
    rule.hours = BoxNumber(repeat.hours);
    rule.minutes = BoxNumber(repeat.minutes);
    rule.dayRule = repeat.dayRule;
    return FormatRepeat(rule);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void ApplyTaskProperties(QueueLists& lists, const TaskPropertyEdits& edits,
                         const SetTaskPriorityFn& setTaskPriority) {
  if (!edits.dirty) return;
  ApplyCpuPriority(edits, setTaskPriority);
  if (edits.dependencyChanged) {
    TryWrite(lists, edits.taskKey, field::kDependency, edits.dependency);
  }
  if (edits.queuePriorityDirty) ApplyQueuePriority(lists, edits);
  if (edits.scheduleDirty) {
    TryWrite(lists, edits.taskKey, field::kSchTime, FormatTimestamp(edits.scheduledTime));
    // A repetition that cannot be written in its layout leaves the stored one in place.
    if (const auto repeat = BuildRepeatText(edits.repeat)) {
      TryWrite(lists, edits.taskKey, field::kRepeat, *repeat);
    }
    // Reset after any schedule edit, even when the Repeat text could not be built.
    TryWrite(lists, edits.taskKey, field::kCurRepeat, kNoCheckYet);
  }
}

}  // namespace k5
