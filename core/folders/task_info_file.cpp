/*
 * Summarises a task's stored values as labelled text and writes it to the run folder.
 * WriteTaskInfoFile reads the fields from the queue lists, adds the running step's usage where
 * needed, collects the lines through WriteInfoLine and hands the finished text to an atomic write.
 * Conversion, overflow and write errors meet in its one catch block, while NextRunTimeText deals
 * with its own.
 */
#include "core/folders/task_info_file.h"

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "core/dates/date_texts.h"
#include "core/dates/date_time.h"
#include "core/dates/duration.h"
#include "core/files/run_folder_path.h"
#include "core/folders/task_report.h"
#include "core/log/clipped_text.h"
#include "core/log/server_log.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/store/task_status.h"
#include "core/text/app_error.h"
#include "core/text/count_format.h"
#include "core/text/number_text.h"
#include "platform/atomic_file.h"

namespace k5 {

namespace {

constexpr std::string_view kInfoFileName = "Info.v4i";
constexpr size_t kLabelWidth = 20;

// Signed overflow is undefined in C++, so the builtin detects it and the sum is refused with an
// exception. In WriteTaskInfoFile that means a logged failure instead of a wrong total.
template <typename Int>
Int CheckedSum(Int a, Int b) {
  Int sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) throw AppError::Overflow();
  return sum;
}

// "Complete" shows whether the return code stayed within the maximum; other statuses stand.
std::string StatusText(const QueueLists& lists, std::string_view taskKey,
                       const std::string& status) {
  if (status != status::kComplete) return status;
  const auto rc = ParseWhole<int32_t>(lists.GFL(kTaskStore, taskKey, field::kJobRC));
  const auto maxRc = ParseWhole<int32_t>(lists.GFL(kTaskStore, taskKey, field::kMaxRC));
  // A return code equal to the maximum still counts as complete: 8 with a maximum of 8 gives
  // "Complete (8)", while 12 gives "Abended (12 > 8)".
  if (rc <= maxRc) return "Complete (" + std::to_string(rc) + ")";
  return "Abended (" + std::to_string(rc) + " > " + std::to_string(maxRc) + ")";
}

}  // namespace

void WriteInfoLine(std::string& file, std::string_view label, std::string_view value) {
  file.append(label);
  // "Task Name" has 9 characters and gets 11 dots. A label of 20 or more gets none and is not cut,
  // and the size test also keeps the unsigned subtraction from wrapping.
  if (label.size() < kLabelWidth) file.append(kLabelWidth - label.size(), '.');
  file.append(": ").append(value).append("\r\n");
}

bool WriteTaskInfoFile(const ReportContext& context, std::string_view taskKey) {
  try {
    const QueueLists& lists = context.lists;
    const auto task = [&](std::string_view field) { return lists.GFL(kTaskStore, taskKey, field); };
    const std::string status = task(field::kStatus);
    const auto currentStep = ParseWhole<int32_t>(task(field::kCurStep));
    std::string cpuTime = task(field::kTCPU);
    auto ioCount = ParseWhole<int64_t>(task(field::kIO));
    auto units = ParseWhole<int64_t>(task(field::kUnits));
    if (BaseStatus(status) == status::kRunning) {
      // The running step's usage is not yet in the task's totals.
      const std::string stepKey = StepKey(taskKey, currentStep);
      // Reads from the step store under the current step's key, whereas the task lambda reads the
      // task's own row.
      const auto step = [&](std::string_view field) {
        return lists.GFL(kStepStore, stepKey, field);
      };
      cpuTime =
          FormatDuration(AddDurations(ParseDuration(cpuTime), ParseDuration(step(field::kSTCPU))));
      // A task total of 1000 and a step count of 250 show as 1250. The sums live in local
      // variables, so the stored totals do not change and repeated calls do not add the step
      // twice.
      ioCount = CheckedSum(ioCount, ParseWhole<int64_t>(step(field::kSIO)));
      units = CheckedSum(units, ParseWhole<int64_t>(step(field::kSUnits)));
    }
    const std::string& separator = context.thousandsSeparator;

    // The text is completed in memory before the file is touched, so a field that fails to convert
    // leaves an earlier info file as it was.
    std::string text;
    WriteInfoLine(text, "Task Name", lists.taskStore().Row(taskKey).Text());
    WriteInfoLine(text, "Task ID", task(field::kID));
    WriteInfoLine(text, "Task Status", StatusText(lists, taskKey, status));
    WriteInfoLine(text, "Progress",
                  "Step " + std::to_string(currentStep) + " Of " +
                      std::to_string(ParseWhole<int32_t>(task(field::kAllSteps))));
    // This call gives "Unknown" for a bad date instead of throwing, so one unreadable time does
    // not cost the whole file.
    WriteInfoLine(text, "Next Run Time", NextRunTimeText(lists, taskKey));
    WriteInfoLine(text, "Task Repetition", task(field::kAllR));
    WriteInfoLine(text, "Peak Mem Usage",
                  FormatCount(ParseWhole<int64_t>(task(field::kPeakMem)), separator) + " KB");
    WriteInfoLine(text, "I/O Count", FormatBigCount(ioCount, separator));
    WriteInfoLine(text, "CPU Time", cpuTime);
    WriteInfoLine(text, "System Units", FormatCount(units, separator));
    WriteInfoLine(text, "Report File", task(field::kJobReport));

    const auto path = FileInRunFolder(task(field::kRF), kInfoFileName);
    if (!path) throw std::runtime_error("The task has no run folder.");
    if (const int code = platform::WriteFileAtomicallyWhenChanged(*path, text); code != 0) {
      throw std::runtime_error(std::generic_category().message(code));
    }
    return true;
  } catch (const std::exception& error) {
    // The key may be a client's, of any length.
    context.log.ServerLog("Error occurred while writing task info file! (" + ClippedText(taskKey) +
                          ")\n" + error.what());
    return false;
  }
}

std::string NextRunTimeText(const QueueLists& lists, std::string_view taskKey) {
  try {
    // Searches within the status instead of comparing it, so longer statuses that contain the
    // completed text also give "Never".
    if (lists.GFL(kTaskStore, taskKey, field::kStatus).find(status::kComplete) !=
        std::string::npos) {
      return "Never";
    }
    const std::string nextRun = lists.GFL(kTaskStore, taskKey, field::kCurRepeat);
    // Both an empty field and "0" mean that no repeat time is stored, and the scheduled time is
    // used instead.
    if (!nextRun.empty() && nextRun != "0") {
      const DateTime next = ParseDateText(nextRun);
      // A default DateTime stands for a repetition that has ended, not for a real date.
      return next == DateTime() ? "Never" : FormatGeneralDate(next);
    }
    return FormatGeneralDate(ParseDateText(lists.GFL(kTaskStore, taskKey, field::kSchTime)));
  } catch (const std::exception&) {
    return "Unknown";
  }
}

}  // namespace k5
