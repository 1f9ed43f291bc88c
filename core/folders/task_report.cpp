/*
 * Formats task and step status changes as text blocks and puts them into report files.
 * WriteTaskReport chooses the text, using BlockBuilder except for "Data" blocks, and the slot
 * number decides whether it goes to the task's report file or to a slot's open active report.
 * CopyTaskReport later replaces the report file with the content of the active one. Builders and
 * path helpers signal errors by throwing or by an empty optional; the writing functions turn
 * failures into a log entry and false.
 */
#include "core/folders/task_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "core/classes/class_table.h"
#include "core/classes/job_slots.h"
#include "core/clock.h"
#include "core/dates/date_texts.h"
#include "core/dates/duration.h"
#include "core/files/active_report.h"
#include "core/files/run_folder_path.h"
#include "core/folders/run_folders.h"
#include "core/log/server_log.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_status.h"
#include "core/text/app_error.h"
#include "core/text/count_format.h"
#include "core/text/number_text.h"
#include "core/text/pad_label.h"
#include "platform/atomic_file.h"

namespace k5 {

namespace {

constexpr std::string_view kCrLf = "\r\n";
// Not a task or step state: it tells WriteTaskReport to take the caller's text as the block.
constexpr std::string_view kDataStatus = "Data";
constexpr std::string_view kStepRunningError = "Running - Error";

std::string Line(std::string_view label, std::string_view value) {
  return PadLabel(label) + std::string(value) + std::string(kCrLf);
}

// The task's report file; a report name that cannot be a file name is an error.
std::string ReportFileOf(const QueueLists& lists, std::string_view taskKey) {
  const std::string jobReport = lists.GFL(kTaskStore, taskKey, field::kJobReport);
  const auto path = TaskReportPath(lists.GFL(kTaskStore, taskKey, field::kRF), jobReport);
  if (!path) throw std::runtime_error(RefusedNameText("report name", jobReport));
  return *path;
}

// Builds one block for one call. It keeps a reference to the context and a view of the key, so
// both must outlive it. The time is formatted once in the constructor, so the time line and the
// elapsed time of a block agree.
class BlockBuilder final {
 public:
  BlockBuilder(const ReportContext& context, std::string_view taskKey)
      : context_(context), taskKey_(taskKey), now_(FormatGeneralDate(context.clock.Now())) {}

  std::optional<std::string> TaskBlock(std::string_view status) const {
    if (status == status::kWaiting) {
      return Header("") + Line("Task Status:", status) + Line("Time:", now_);
    }
    // Ready and Running blocks carry no header of their own, unlike the Waiting block and the
    // completion block.
    if (status == status::kReady) return Line("Task Status:", status) + Line("Time:", now_);
    if (status == status::kRunning) {
      return Line("Task Status:", status) + Line("Start Time:", now_) + ClassPart();
    }
    // Both completion states share this layout. The numeric fields are parsed before they are
    // formatted, so a stored text that is no number throws, and WriteTaskReport logs it and writes
    // no part of the block. An empty start time shows as zero elapsed time.
    if (status == status::kComplete || status == status::kCompleteCancelled) {
      return Header("") + Line("Task Status:", status) + Line("Complete Time:", now_) +
             Line("Task RC:", Task(field::kJobRC)) + Line("Max RC:", Task(field::kMaxRC)) +
             Line("CPU Time:", Task(field::kTCPU)) +
             Line("Peak Memory Usage:", Count(ParseWhole<int64_t>(Task(field::kPeakMem))) + " KB") +
             Line("I/O Count:", BigCount(ParseWhole<int64_t>(Task(field::kIO)))) +
             Line("Total System Units:", Count(ParseWhole<int64_t>(Task(field::kUnits)))) +
             Line("Total Time Spend:", ElapsedText(Task(field::kStart), now_));
    }
    // An unlisted status gives no block, which WriteTaskReport turns into false without a log
    // entry.
    return std::nullopt;
  }

  std::optional<std::string> StepBlock(std::string_view status, std::string_view step) const {
    // The step number arrives as text and goes into the store key unchanged: key "K" and step "3"
    // give "K-Step3".
    const std::string stepKey = std::string(taskKey_) + "-Step" + std::string(step);
    const std::string label = "Step " + std::string(step) + " Status:";
    if (status == step_status::kRunning || status == kStepRunningError) {
      return Header(step) + Line(label, status) + Line("Start Time:", now_) +
             Line("Command:", Step(stepKey, field::kCommand)) +
             Line("Working Directory:", Step(stepKey, field::kWorkDir));
    }
    // A completed step opens with an empty line instead of a header, so it reads as the
    // continuation of the block written when the step started.
    if (status == step_status::kComplete || status == step_status::kCompleteCancelled) {
      return std::string(kCrLf) + Line(label, status) + Line("Complete Time:", now_) +
             Line("Step Return Code:", Step(stepKey, field::kStepRC)) +
             Line("CPU Time:", Step(stepKey, field::kSTCPU)) +
             Line("Peak Memory Usage:",
                  Count(ParseWhole<int64_t>(Step(stepKey, field::kSPeakMem))) + " KB") +
             Line("I/O Count:", BigCount(ParseWhole<int64_t>(Step(stepKey, field::kSIO)))) +
             Line("System Units:", Count(ParseWhole<int64_t>(Step(stepKey, field::kSUnits))));
    }
    // A skipped step never ran, so the block has the command and directory but no time or usage
    // lines.
    if (status == step_status::kSkipped) {
      return Header(step) + Line(label, status) + Line("Command:", Step(stepKey, field::kCommand)) +
             Line("Working Directory:", Step(stepKey, field::kWorkDir));
    }
    return std::nullopt;
  }

 private:
  std::string Task(std::string_view field) const {
    return context_.lists.GFL(kTaskStore, taskKey_, field);
  }
  std::string Step(std::string_view stepKey, std::string_view field) const {
    return context_.lists.GFL(kStepStore, stepKey, field);
  }
  std::string Count(int64_t n) const { return FormatCount(n, context_.thousandsSeparator); }
  std::string BigCount(int64_t n) const { return FormatBigCount(n, context_.thousandsSeparator); }

  // An empty line, the header, an empty line; a step's header names the step.
  std::string Header(std::string_view step) const {
    // For task "Nightly" with ID 000123 and step 2 the middle line reads "    Task Nightly -
    // 000123 Step 2". Task blocks pass an empty step and get no suffix.
    std::string header = std::string(kCrLf) + "    Task " +
                         context_.lists.taskStore().Row(taskKey_).Text() + " - " + Task(field::kID);
    if (!step.empty()) header += " Step " + std::string(step);
    return header + std::string(kCrLf) + std::string(kCrLf);
  }

  // Lists the limits that apply to the task's class. The first line shows the class name as the
  // task stores it, while the "Maximums" line takes its letter from the class table entry found
  // for that name.
  std::string ClassPart() const {
    const std::string className = Task(field::kClass);
    const QueueClass& limits = context_.classes.Class(context_.classes.ClassIndex(className));
    const std::string crLf(kCrLf);
    return crLf + "This is a class " + className + " task." + crLf + crLf + "Maximums Of Class " +
           std::string(1, limits.ClassLetter) + ":" + crLf + crLf + PadLabel("Max Running Time:") +
           FormatElapsedSeconds(limits.ClassMaxRunTime) + crLf + crLf + PadLabel("Max CPU Time:") +
           FormatElapsedSeconds(limits.ClassMaxCpu) + crLf + PadLabel("Max Memory Usage:") +
           Count(limits.ClassMaxMem) + " KB" + crLf + PadLabel("Max I/O Count:") +
           BigCount(limits.ClassMaxIO) + crLf + crLf + PadLabel("Max System Units:") +
           Count(limits.ClassMaxUnits) + crLf;
  }

  const ReportContext& context_;
  std::string_view taskKey_;
  std::string now_;
};

}  // namespace

std::optional<std::string> TaskReportPath(std::string_view runFolder, std::string_view jobReport) {
  // The bare name is checked before the suffix is added, because ".." would become "...txt" and be
  // judged as a different name.
  if (!IsSafePathPart(jobReport)) return std::nullopt;
  return FileInRunFolder(runFolder, std::string(jobReport) + ".txt");
}

std::optional<std::string> ActiveReportPath(std::string_view runFolder,
                                            std::string_view jobReport) {
  // The prefix and suffix would hide an unusable name in the same way, so the check comes first
  // here too.
  if (!IsSafePathPart(jobReport)) return std::nullopt;
  return FileInRunFolder(runFolder, "Active-" + std::string(jobReport) + ".txt");
}

bool WriteTaskReport(const ReportContext& context, std::string_view taskKey,
                     std::string_view status, bool isStep, std::string_view detail, int slot,
                     int64_t pos) {
  std::optional<std::string> block;
  try {
    // A Data block needs no task fields, so no builder is made. "abc" becomes an empty line, abc
    // and a line end; on the report file route AppendToTaskReport adds one more CRLF.
    if (status == kDataStatus) {
      if (detail.empty()) return true;
      block = std::string(kCrLf) + std::string(detail) + std::string(kCrLf);
    } else {
      const BlockBuilder builder(context, taskKey);
      block = isStep ? builder.StepBlock(status, detail) : builder.TaskBlock(status);
    }
  } catch (const std::exception& error) {
    // Covers errors while the block is built. The two writers below log their own, so a failure is
    // not logged twice.
    context.log.ServerLog(std::string("Error occurred while gethering data for report!\n") +
                          error.what());
    return false;
  }
  if (!block) return false;
  // A negative slot selects the report file and pos is ignored, since that file is opened for
  // appending.
  if (slot < 0) return AppendToTaskReport(context, *block, taskKey);
  return WriteActiveReport(context, *block, slot, pos);
}

bool AppendToTaskReport(const ReportContext& context, std::string_view text,
                        std::string_view taskKey) {
  std::string description;
  try {
    const std::string path = ReportFileOf(context.lists, taskKey);
    const std::string line = std::string(text) + std::string(kCrLf);
    // Cleared so that a failure that sets no errno is reported as EIO below and not as some
    // earlier, unrelated error.
    errno = 0;
    // A link planted at the report's name is not followed.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Once fdopen succeeds, the stream owns the descriptor and fclose closes both. The separate
    // close is for the case where fdopen itself fails.
    std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "ab");
    if (file == nullptr && fd >= 0) ::close(fd);
    if (file != nullptr) {
      const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
      // fwrite may only fill the buffer, so a full disk can first show up in fclose. fclose stands
      // first in the condition so that the file is closed even after a short write.
      if (std::fclose(file) == 0 && written) return true;
    }
    description = std::generic_category().message(errno != 0 ? errno : EIO);
  } catch (const std::exception& error) {
    description = error.what();
  }
  context.log.ServerLog(std::string(taskKey) + "\nError occurred while writing to task report!\n" +
                        description);
  return false;
}

bool WriteActiveReport(const ReportContext& context, std::string_view text, int slot, int64_t pos) {
  std::string description;
  try {
    // The range is checked before the cast: 256 would wrap to 0 and the text would go into another
    // slot's report.
    if (slot < 0 || slot > std::numeric_limits<uint8_t>::max()) throw AppError::Subscript();
    ActiveReport& report = context.slots.ActiveReportFile(static_cast<uint8_t>(slot));
    // Positions count from 1 while WriteAt counts from 0, so pos 1 writes at offset 0. kReportEnd
    // is tested first because it is a marker, not a position to subtract from.
    if (!report.IsOpen()) {
      description = "The active report is not open.";
    } else if (pos == kReportEnd ? report.Append(text) : report.WriteAt(pos - 1, text)) {
      return true;
    } else {
      description = report.LastError().message();
    }
  } catch (const std::exception& error) {
    description = error.what();
  }
  // The log entry includes the text, so a block that could not be written can still be found
  // there.
  context.log.ServerLog("Error occurred while writing to active report!\n" + std::string(text) +
                        "\n" + description);
  return false;
}

// Replaces the whole report file, so blocks appended to it earlier survive only if the active
// report holds them too. The active report must still be open, because its content is read through
// the slot.
bool CopyTaskReport(const ReportContext& context, int slot, std::string_view taskKey) {
  std::string description;
  try {
    if (slot < 0 || slot > std::numeric_limits<uint8_t>::max()) throw AppError::Subscript();
    ActiveReport& report = context.slots.ActiveReportFile(static_cast<uint8_t>(slot));
    const std::string path = ReportFileOf(context.lists, taskKey);
    std::string content;
    if (!report.IsOpen()) {
      // The chain reaches the write only after a full read, so a closed or unreadable active
      // report leaves the existing report file untouched.
      description = "The active report is not open.";
    } else if (!report.ReadAll(content)) {
      description = report.LastError().message();
    } else if (const int code = platform::WriteFileAtomically(path, content + std::string(kCrLf));
               code != 0) {
      description = std::generic_category().message(code);
    } else {
      return true;
    }
  } catch (const std::exception& error) {
    description = error.what();
  }
  context.log.ServerLog(std::string(taskKey) + "\r\nError occurred while copying task report!\r\n" +
                        description);
  return false;
}

std::string ElapsedText(std::string_view fromText, std::string_view toText) {
  if (fromText.empty() || toText.empty()) return "0 Days 0:00:00";
  // From "2024-01-01 10:00:00" to "2024-01-01 11:30:05" is 5405 seconds. An end before the start
  // gives a negative number, which is passed on as it is.
  const int64_t seconds =
      ParseDateText(toText).SecondsSinceZero() - ParseDateText(fromText).SecondsSinceZero();
  // The subtraction is done in 64 bits and checked before narrowing to 32. A span beyond
  // 2147483647 seconds, about 68 years, throws instead of wrapping to a wrong duration.
  if (seconds < std::numeric_limits<int32_t>::min() ||
      seconds > std::numeric_limits<int32_t>::max()) {
    throw AppError::Overflow();
  }
  return FormatElapsedSeconds(static_cast<int32_t>(seconds));
}

}  // namespace k5
