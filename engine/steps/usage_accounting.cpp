/*
 * Turns one usage reply into stored figures, first for the step and then for its task. The updates
 * run in order and pass results on through `peak`, `memoryUnits` and `stepUnits`, which stay empty
 * when their update fails, so no later total builds on a figure that was not stored. Pass `final`
 * once per step, since each such call adds the step's totals to the task again.
 */
#include "engine/steps/usage_accounting.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "core/classes/class_table.h"
#include "core/dates/duration.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/text/app_error.h"
#include "core/text/number_text.h"

namespace k5 {

namespace {

constexpr int64_t kTicksPerMillisecond = 10'000;
constexpr int64_t kTicksPerSecond = 1'000 * kTicksPerMillisecond;
constexpr int64_t kTicksPerMinute = 60 * kTicksPerSecond;
constexpr int64_t kTicksPerHour = 60 * kTicksPerMinute;
constexpr int64_t kTicksPerDay = 24 * kTicksPerHour;

// Exact split of a count of 100 ns units; none when it is negative or its days leave 16 bits.
std::optional<DurationParts> CpuTimeToDuration(int64_t ticks) {
  if (ticks < 0 || ticks / kTicksPerDay > std::numeric_limits<int16_t>::max()) return std::nullopt;
  DurationParts d;
  d.days = static_cast<int16_t>(ticks / kTicksPerDay);
  // Each remainder drops the larger units before the division. For example, 900,615,000,000 ticks
  // give 1 day, then 36,615,000,000 left give 1 hour, 615,000,000 give 1 minute, 15,000,000 give 1
  // second and 5,000,000 give 500 milliseconds.
  d.hours = static_cast<int16_t>(ticks % kTicksPerDay / kTicksPerHour);
  d.minutes = static_cast<int16_t>(ticks % kTicksPerHour / kTicksPerMinute);
  d.seconds = static_cast<int16_t>(ticks % kTicksPerMinute / kTicksPerSecond);
  // A rest below 10,000 ticks is cut off, not rounded.
  d.milliseconds = static_cast<int16_t>(ticks % kTicksPerSecond / kTicksPerMillisecond);
  return d;
}

int64_t CheckedSum(int64_t a, int64_t b) {
  int64_t sum = 0;
  // The builtin returns true on overflow. The throw ends the enclosing Attempt before its write,
  // so the stored field keeps its old value.
  if (__builtin_add_overflow(a, b, &sum)) throw AppError::Overflow();
  return sum;
}

// Runs one field update; its failure costs only that update.
template <typename Update>
void Attempt(Update&& update) {
  // Only AppError is absorbed; another exception leaves UpdateStepUsage with the earlier fields
  // already written.
  try {
    update();
  } catch (const AppError&) {
  }
}

}  // namespace

bool UpdateStepUsage(QueueLists& lists, const ClassTable& classes, std::string_view taskKey,
                     int32_t stepNo, bool final, const StepUsageFigures& usage) {
  const std::optional<DurationParts> first = CpuTimeToDuration(usage.cpuTime1);
  const std::optional<DurationParts> second = CpuTimeToDuration(usage.cpuTime2);
  if (!first || !second) return false;
  DurationParts cpu;
  try {
    cpu = AddDurations(*first, *second);
  } catch (const AppError&) {
    return false;
  }

  const std::string taskRow(taskKey);
  const std::string stepRow = StepKey(taskKey, stepNo);
  const auto readWhole = [&](int16_t list, const std::string& row, std::string_view fieldKey) {
    return ParseWhole<int64_t>(lists.GFL(list, row, fieldKey));
  };

  // The process reports its running total, so the step's CPU time is replaced, not added to.
  Attempt([&] { lists.WIN(kStepStore, stepRow, field::kSTCPU, FormatDuration(cpu)); });
  Attempt([&] { lists.WIN(kStepStore, stepRow, field::kSIO, PadNumber(usage.ioCount, 14)); });

  std::optional<int64_t> peak;
  Attempt([&] {
    const int64_t larger =
        std::max<int64_t>(readWhole(kStepStore, stepRow, field::kSPeakMem), usage.peakKB);
    lists.WIN(kStepStore, stepRow, field::kSPeakMem, PadNumber(larger, 9));
    peak = larger;
  });

  // Memory is passed as 0 because it is charged separately and accumulates, while CPU and I/O are
  // worked out afresh from the running totals. If three replies charge 5 each for memory and the
  // last gives 40 for CPU and I/O, the step stands at 55 units.
  const int32_t cpuAndIoUnits =
      classes.ComputeSystemUnits(DurationToSeconds(cpu), usage.ioCount, 0);

  // Memory is charged at every reply for as long as it is held; the sum passes 32 bits within
  // hours for a large step, so it is kept in 64.
  std::optional<int64_t> memoryUnits;
  Attempt([&] {
    const int64_t charge = classes.ComputeSystemUnits(0, 0, usage.peakKB);
    const int64_t total = CheckedSum(readWhole(kStepStore, stepRow, field::kSSMem), charge);
    lists.WIN(kStepStore, stepRow, field::kSSMem, std::to_string(total));
    memoryUnits = total;
  });

  std::optional<int64_t> stepUnits;
  if (memoryUnits) {
    Attempt([&] {
      const int64_t units = CheckedSum(cpuAndIoUnits, *memoryUnits);
      lists.WIN(kStepStore, stepRow, field::kSUnits, PadNumber(units, 9));
      stepUnits = units;
    });
  }

  if (peak) {
    Attempt([&] {
      // The task's peak is the highest of its steps, not their sum, so it can be raised at any
      // reply without waiting for `final`.
      if (*peak > readWhole(kTaskStore, taskRow, field::kPeakMem)) {
        lists.WIN(kTaskStore, taskRow, field::kPeakMem, PadNumber(*peak, 9));
      }
    });
  }

  // Running totals may be added just once: replies of 10, 25 and finally 40 CPU seconds must add
  // 40 to the task, not 75.
  if (final) {
    Attempt([&] {
      const DurationParts total =
          AddDurations(ParseDuration(lists.GFL(kTaskStore, taskRow, field::kTCPU)), cpu);
      lists.WIN(kTaskStore, taskRow, field::kTCPU, FormatDuration(total));
    });
    Attempt([&] {
      const int64_t total = CheckedSum(readWhole(kTaskStore, taskRow, field::kIO), usage.ioCount);
      lists.WIN(kTaskStore, taskRow, field::kIO, PadNumber(total, 14));
    });
    if (stepUnits) {
      Attempt([&] {
        const int64_t total = CheckedSum(readWhole(kTaskStore, taskRow, field::kUnits), *stepUnits);
        lists.WIN(kTaskStore, taskRow, field::kUnits, PadNumber(total, 9));
      });
    }
  }
  // True means the CPU times were usable; single updates may still have been skipped.
  return true;
}

}  // namespace k5
