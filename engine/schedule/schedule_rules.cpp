/*
 * Applies a waiting task's schedule to its stored fields. The repeat text and both dates are read
 * first, the next run is computed from them and the clock, and the outcome is written back whether
 * or not the task is due. A due task is then made ready, with its folders and report; one that is
 * neither due nor has runs left is cancelled.
 */
#include "engine/schedule/schedule_rules.h"

#include <string_view>

#include "core/clock.h"
#include "core/dates/date_texts.h"
#include "core/folders/run_folders.h"
#include "core/folders/task_report.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_status.h"
#include "core/text/app_error.h"
#include "engine/schedule/holiday_calendar.h"
#include "engine/schedule/next_run.h"
#include "engine/schedule/repeat_rule.h"
#include "engine/steps/task_hold.h"
#include "engine/steps/task_status_change.h"

namespace k5 {

namespace {

// CurRepeat of a task that was never checked.
constexpr std::string_view kNeverChecked = "0";

DateTime ReadDateField(const QueueLists& lists, const std::string& taskKey,
                       std::string_view field) {
  const std::string text = lists.GFL(kTaskStore, taskKey, field);
  // Only CurRepeat may hold this mark. It becomes the zero date, which lies before the current
  // time, so the schedule is decided at the first check.
  if (field == field::kCurRepeat && text == kNeverChecked) return DateTime();
  try {
    return ParseDateText(text);
  } catch (const AppError& error) {
    throw AppError(
        error.Number(), error.Source(),
        error.Description() + " (" + std::string(field) + " \"" + text + "\" is no date)");
  }
}

bool UsesHolidays(DayRuleCode rule) {
  return rule == DayRuleCode::kWorkingDaysExceptHolidays ||
         rule == DayRuleCode::kWeekendAndHolidays;
}

}  // namespace

bool CheckRepetition(const ScheduleContext& context, const std::string& taskKey) {
  QueueLists& lists = context.lists;
  const RepeatRule repeat = ParseRepeat(lists.GFL(kTaskStore, taskKey, field::kRepeat));
  const DateTime curRepeat = ReadDateField(lists, taskKey, field::kCurRepeat);
  const DateTime schTime = ReadDateField(lists, taskKey, field::kSchTime);
  // ComputeNextRun gets the calendar as const and cannot reload it, so this must come first. Rules
  // that ignore holidays skip the file check.
  if (UsesHolidays(repeat.RuleCode())) context.holidays.Refresh();

  const RunResult run =
      ComputeNextRun(curRepeat, schTime, repeat, context.report.clock.Now(), context.holidays);
  lists.WIN(kTaskStore, taskKey, field::kCurRepeat, FormatTimestamp(run.NewCurRepeat));
  lists.WIN(kTaskStore, taskKey, field::kNIzv, run.MoreRuns ? "-1" : "0");
  lists.WIN(kTaskStore, taskKey, field::kSchTime, FormatTimestamp(run.NewSchTime));
  // A check before the stored next occurrence gives CurRepeat back unchanged, and the view is left
  // alone.
  if (run.NewCurRepeat != curRepeat) context.commands.view.RefreshMainView();

  // Being due is tested before having no runs left, because the last run has both. A one-time task
  // whose time has passed gets NIzv "0" and still becomes ready instead of being cancelled.
  if (run.DueNow) {
    ChangeTaskStatus(lists, context.report, taskKey, status::kWaiting, status::kReady);
    lists.WIN(kTaskStore, taskKey, field::kRepCnt, run.RepCount);
    EnsureTaskFolders(context.report, context.paths, taskKey);
    WriteTaskReport(context.report, taskKey, status::kReady, false, "", -1, kReportEnd);
    return true;
  }
  if (!run.MoreRuns) CancelTaskIfExists(context.commands, taskKey);
  return false;
}

}  // namespace k5
