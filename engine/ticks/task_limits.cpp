/*
 * Compares the usage stored in a task's row and its current step's row with the limits that apply,
 * and returns the text of those exceeded. CheckTaskLimits first resolves the job slot, the step
 * row and the class, and returns an empty text when that fails. A cancelling job then meets the
 * two cleanup tests, any other job the running time, CPU, memory and unit tests. Each test runs in
 * its own guard and adds to one shared text, so the messages keep the order of the tests. Failures
 * go to LogOnce, which remembers the task keys between calls.
 */
#include "engine/ticks/task_limits.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/classes/class_table.h"
#include "core/classes/job_slots.h"
#include "core/clock.h"
#include "core/dates/date_texts.h"
#include "core/dates/duration.h"
#include "core/log/server_log.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/text/app_error.h"
#include "core/text/count_format.h"
#include "core/text/number_text.h"
#include "core/text/pad_label.h"

namespace k5 {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// Cleanup allowance weights of the class table.
constexpr int kCleanupUnitsWeight = 3;
constexpr int kCleanupSecondsWeight = 4;

// A wrapped sum would be negative and pass as within the limit; the throw makes it a failed test
// instead.
int64_t CheckedSum(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) throw AppError::Overflow();
  return sum;
}

}  // namespace

std::string TaskLimits::CheckTaskLimits(const std::string& taskKey) {
  const auto field = [&](int16_t list, const std::string& row, std::string_view fieldKey) {
    return lists_.GFL(list, row, fieldKey);
  };
  const auto whole = [&](int16_t list, const std::string& row, std::string_view fieldKey) {
    return ParseWhole<int64_t>(field(list, row, fieldKey));
  };

  JobInfoRecord jobInfo;
  std::string stepRow;
  int classIndex = 0;
  try {
    const auto slot = ParseWhole<uint8_t>(field(kTaskStore, taskKey, field::kJobIndex));
    stepRow = StepKey(taskKey, ParseWhole<int32_t>(field(kTaskStore, taskKey, field::kCurStep)));
    // A task whose current step has no row has no usage to test. It is not logged, so the task's
    // one log entry stays free for a real failure.
    if (!lists_.ListItemExists(kStepStore, stepRow)) return "";
    jobInfo = slots_.JobInfo(slot);
    classIndex = classes_.ClassIndex(field(kTaskStore, taskKey, field::kClass));
  } catch (const AppError& error) {
    LogOnce(taskKey, error);
    return "";
  }

  std::string found;
  // Two exceeded limits end up with an empty line between them: the CRLF that closes the first
  // message meets the CRLF that opens the second.
  const auto exceeded = [&](std::string_view message) {
    found.append(kCrLf).append(message).append(kCrLf);
  };
  // One failing test must neither drop the limits found before it nor skip the ones after it.
  const auto test = [&](auto&& limitTest) {
    try {
      limitTest();
    } catch (const AppError& error) {
      LogOnce(taskKey, error);
    }
  };
  // Can throw on an unreadable field or on overflow, so it is called only inside a guarded test.
  const auto units = [&] {
    return CheckedSum(whole(kTaskStore, taskKey, field::kUnits),
                      whole(kStepStore, stepRow, field::kSUnits));
  };

  // The early return matters: a job already over its running time would otherwise be reported for
  // that again while it cleans up.
  if (jobInfo.Cancelling) {
    test([&] {
      // The job's own CleanupUnits decides, and it is held against the whole total of task and
      // step. The class table's weight only supplies the number in the message.
      if (units() > jobInfo.CleanupUnits) {
        exceeded("Cleanup step has exceeded maximum system units! (" +
                 FormatCount(RoundHalfEven<int64_t>(classes_.Ponder(kCleanupUnitsWeight))) + ")");
      }
    });
    test([&] {
      if (clock_.Now() > jobInfo.CleanupDeadline) {
        exceeded("Cleanup step has exceeded maximum running time! (" +
                 std::to_string(RoundHalfEven<int64_t>(classes_.Ponder(kCleanupSecondsWeight))) +
                 " seconds" + ")");
      }
    });
    return found;
  }

  const QueueClass& queueClass = classes_.Class(classIndex);
  // Seconds from the start text to now: 10:00:00 to 10:01:30 gives 90. A task without a start text
  // counts as 0 and so exceeds no positive limit.
  const auto elapsed = [&]() -> int64_t {
    const std::string start = field(kTaskStore, taskKey, field::kStart);
    if (start.empty()) return 0;
    return clock_.Now().SecondsSinceZero() - ParseDateText(start).SecondsSinceZero();
  };

  test([&] {
    const auto maxRunTime = ParseWhole<int32_t>(field(kTaskStore, taskKey, field::kMaxRunTime));
    // Zero means no limit, and the limit itself is still allowed: with 60, the message comes at 61
    // seconds.
    if (maxRunTime != 0 && elapsed() > maxRunTime) {
      exceeded("Task has exceeded maximum running time! (" + FormatElapsedSeconds(maxRunTime) +
               ")");
    }
  });
  test([&] {
    if (queueClass.ClassMaxRunTime != 0 && elapsed() > queueClass.ClassMaxRunTime) {
      exceeded("Task has exceeded maximum class running time! (" +
               FormatElapsedSeconds(queueClass.ClassMaxRunTime) + ")");
    }
  });
  test([&] {
    // Leaving before the durations are parsed keeps an unreadable CPU field from being logged for
    // a class without a CPU limit.
    if (queueClass.ClassMaxCpu == 0) return;
    const DurationParts cpu =
        AddDurations(ParseDuration(field(kTaskStore, taskKey, field::kTCPU)),
                     ParseDuration(field(kStepStore, stepRow, field::kSTCPU)));
    if (DurationToSeconds(cpu) > queueClass.ClassMaxCpu) {
      exceeded("Task has exceeded maximum CPU time! (" +
               FormatElapsedSeconds(queueClass.ClassMaxCpu) + ")");
    }
  });
  test([&] {
    if (queueClass.ClassMaxMem == 0) return;
    // Peaks are compared, not added: 800 KB on the task and 500 KB on the step give 800.
    const int64_t peak = std::max(whole(kTaskStore, taskKey, field::kPeakMem),
                                  whole(kStepStore, stepRow, field::kSPeakMem));
    if (peak > queueClass.ClassMaxMem) {
      exceeded("Task has exceeded maximum memory usage! (" + FormatCount(queueClass.ClassMaxMem) +
               " KB" + ")");
    }
  });
  test([&] {
    // With a class limit of 0 the units are not even read, so a bad units field cannot fail this
    // test.
    if (queueClass.ClassMaxUnits == 0 || units() <= queueClass.ClassMaxUnits) return;
    // The std::string is needed: adding a char to a bare literal would move the pointer instead of
    // appending the letter.
    exceeded(std::string("Task has exceeded maximum system units of class ") +
             queueClass.ClassLetter + "!");
    found.append(kCrLf)
        .append(PadLabel("Max System Units:"))
        .append(FormatCount(queueClass.ClassMaxUnits))
        .append(kCrLf);
  });
  return found;
}

// The key stays in the set as long as the object lives, so a later failure of the same task is
// silent even when its error differs.
void TaskLimits::LogOnce(const std::string& taskKey, const AppError& error) {
  if (!loggedTasks_.insert(taskKey).second) return;
  log_.ServerLog("Error occurred while checking task limits (" + taskKey + ")" + "\n" +
                 error.Description());
}

}  // namespace k5
