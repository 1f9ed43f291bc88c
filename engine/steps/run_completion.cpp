/*
 * Ends a task's run in a fixed order over the shared stores, job slots and report, and reads
 * stored truth values. The slot number stays in use after the slot is freed, because it still
 * selects the active report. Nothing may therefore take that slot until the report has been copied
 * and closed.
 */
#include "engine/steps/run_completion.h"

#include "core/classes/job_slots.h"
#include "core/database/requeue_task.h"
#include "core/files/active_report.h"
#include "core/folders/task_info_file.h"
#include "core/folders/task_report.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/text/ascii_case.h"
#include "core/text/number_text.h"
#include "engine/steps/engine_context.h"
#include "engine/steps/release_dependants.h"
#include "engine/steps/task_status_change.h"

namespace k5 {

namespace {

constexpr std::string_view kDataBlock = "Data";
constexpr std::string_view kNotAgainText =
    "\r\nTask will not be executed again because Task RC = 0.\r\n";

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  // Text of spaces only must leave here, since substr throws for a start of npos.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

bool ReadsAsTrue(std::string_view text) {
  const std::string_view word = Trimmed(text);
  if (EqualIgnoringAsciiCase(word, "True")) return true;
  if (EqualIgnoringAsciiCase(word, "False")) return false;
  return ParseWhole<int64_t>(word) != 0;
}

void CompleteRun(const EngineContext& context, const std::string& taskKey, int slot,
                 const RunEnd& end) {
  QueueLists& lists = context.lists;
  const ReportContext& report = context.report;
  const bool heldSlot = slot != kNoJobSlot;
  if (heldSlot) {
    report.slots.FreeJobIndex(static_cast<uint8_t>(slot));
    lists.WIN(kTaskStore, taskKey, field::kJobIndex, "");
  }
  // The info file is held back so that it is written once, after the requeue.
  ChangeTaskStatus(lists, report, taskKey, lists.GFL(kTaskStore, taskKey, field::kStatus),
                   end.finalStatus, InfoFileWrite::kByCaller);
  WriteTaskReport(report, taskKey, end.finalStatus, false, "", slot, kReportEnd);
  if (end.taskRc == 0 && end.moreRuns) {
    WriteTaskReport(report, taskKey, kDataBlock, false, kNotAgainText, slot, kReportEnd);
  }
  if (heldSlot) {
    CopyTaskReport(report, slot, taskKey);
    report.slots.ActiveReportFile(static_cast<uint8_t>(slot)).Close();
  }
  // With a maxRc of 4, code 4 releases the dependants and code 5 leaves them waiting. The requeue
  // ignores maxRc, so code 4 with more runs does both.
  if (end.taskRc <= end.maxRc) ReleaseDependants(lists, taskKey);
  if (end.taskRc >= 1 && end.moreRuns) RequeueTask(context.requeue, taskKey);
  WriteTaskInfoFile(report, taskKey);
}

}  // namespace k5
