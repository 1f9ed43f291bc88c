/*
 * Tests when a repeating or one-time task becomes due and what its next run is. The first tests
 * store a schedule in a task, set the clock and call CheckRepetition, then compare the task's
 * fields, its report, the kills and the view refreshes. A further test runs ComputeNextRun over
 * grids of schedules and compares it with WalkOneByOne, a plain walk from one occurrence to the
 * next. The last tests cover the fixed-width Repeat text, which the helpers at the top put
 * together.
 */
#include "engine/schedule/schedule_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/dates/date_texts.h"
#include "core/folders/run_folders.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/text/app_error.h"
#include "core/text/pad_label.h"
#include "engine/schedule/allowed_day_search.h"
#include "engine/schedule/holiday_calendar.h"
#include "engine/schedule/next_run.h"
#include "engine/schedule/non_working_days_file.h"
#include "engine/schedule/repeat_rule.h"
#include "engine/steps/task_hold.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/recording_step_control.h"
#include "tests/support/file_text.h"
#include "tests/support/queue_fixture.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Call = test::RecordingStepControl::Call;

// Masks with no day marked: 31 positions for the days of a month and 7 for the days of a week.
// They are blanks and not empty texts because the fields after them are found by position.
const std::string kNoMonthDays(31, ' ');
const std::string kNoWeekdays(7, ' ');
// The date value zero as text, which CurRepeat gets when no run follows. The "0" that the cases
// start from is the same value.
const std::string kZeroDate = "1899-12-30 00:00:00";

// A mask with "X" at the given positions (1-based).
std::string Mask(size_t width, std::initializer_list<size_t> positions) {
  std::string mask(width, ' ');
  for (const size_t position : positions) mask[position - 1] = 'X';
  return mask;
}
// Position 1 is Sunday, so Monday to Friday are 2 to 6 and Wednesday is 4.
const std::string kMondayToFriday = Mask(7, {2, 3, 4, 5, 6});
const std::string kWednesday = Mask(7, {4});
const std::string kFriday = Mask(7, {6});

// The parts have fixed widths: count 4, month days 31, weekdays 7, hours and minutes 2 each. They
// start at offsets 0, 4, 35 and 42, and the rule takes the rest from offset 46, so it may have two
// or three letters.
std::string Repeat(const std::string& count, const std::string& monthDays,
                   const std::string& weekdays, const std::string& hoursMinutes,
                   const std::string& rule) {
  return count + monthDays + weekdays + hoursMinutes + rule;
}
// With no count, no mask and no interval there is nothing to repeat by, which leaves a single run.
std::string OneTime(const std::string& rule = "ED") {
  return Repeat("0000", kNoMonthDays, kNoWeekdays, "0000", rule);
}
// The interval is hours then minutes: "0200" is two hours, "0010" ten minutes.
std::string Every(const std::string& hoursMinutes, const std::string& rule = "ED",
                  const std::string& count = "0000") {
  return Repeat(count, kNoMonthDays, kNoWeekdays, hoursMinutes, rule);
}

// A waiting task whose run folder intake made, in a queue with a $JobQ folder.
class ScheduleRulesTest : public test::EngineFixture {
 protected:
  ScheduleRulesTest() {
    // Both paths name the same folder, so the non-working days file is looked for in the queue the
    // fixture made.
    paths.CheckedQueuePath = paths.QueuePath;
    fs::create_directories(paths.QueuePath + "$JobQ");
    // Never scheduled yet: no schedule time, repeat time or repeat count.
    AddRunnableTask(taskKey, "Backup",
                    {{field::kStatus, "Waiting"},
                     {field::kSchTime, ""},
                     {field::kCurRepeat, ""},
                     {field::kJobRC, "00"},
                     {field::kRepCnt, ""}});
    // Report() needs the run folder, which is found through the task's own field.
    EXPECT_TRUE(EnsureTaskFolders(context, paths, taskKey));
  }

  void SetSchedule(const std::string& repeat, const std::string& schTime,
                   const std::string& curRepeat) {
    // A check changes these fields, so each case must set all of them again. NIzv is emptied so
    // that a value found there later was written by the check.
    lists.WIN(kTaskStore, taskKey, field::kStatus, "Waiting");
    lists.WIN(kTaskStore, taskKey, field::kRepeat, repeat);
    lists.WIN(kTaskStore, taskKey, field::kSchTime, schTime);
    lists.WIN(kTaskStore, taskKey, field::kCurRepeat, curRepeat);
    lists.WIN(kTaskStore, taskKey, field::kNIzv, "");
    lists.WIN(kTaskStore, taskKey, field::kRepCnt, "0");
  }
  void UseNonWorkingDays(const std::string& fixture) {
    const std::string path = NonWorkingDaysPath(paths);
    // The file of the case before must go first: copy_file raises an error if the target exists,
    // and a case without a fixture needs the file to be absent.
    fs::remove(path);
    if (!fixture.empty()) fs::copy_file(test::FixturePath("nonwork/" + fixture), path);
  }
  std::string Task(std::string_view field) const { return lists.GFL(kTaskStore, taskKey, field); }
  std::string Report() const { return test::ReadFileBytes(Task(field::kRF) + "/Report.txt"); }

  const std::string taskKey = TaskKey(42, "Backup");
  test::CountingViewRefresh& view = refresh;
  const TaskCommandContext& commands = engine.commands;
};

TEST_F(ScheduleRulesTest, DecidesEachScheduleAtItsCheck) {
  // The first fields are what the check finds, the others, from due on, what it must leave behind.
  struct Case {
    std::string name;
    std::string repeat;
    std::string schTime;
    std::string curRepeat;
    std::string now;
    std::string nonWork;  // fixture in tests/fixtures/nonwork, "" for no file
    // Both the expected result of CheckRepetition and whether the status turns from Waiting to
    // Ready.
    bool due;
    std::string newCurRepeat;
    // "-1" while a later run is to come, "0" when this was the last one or the task is cancelled.
    std::string nizv;
    // Moves on to the next occurrence in a series without a count. With a count it stays at the
    // start of the series until the count is used up, then becomes the start of the next series.
    std::string newSchTime;
    // Counts the occurrences from SchTime on, the first and the latest included. Every minute from
    // 1901-01-01 00:00 to 2026-03-05 19:08 is 45,719 days of 1,440 minutes, 1,148 minutes more and
    // the first one: 65,836,509.
    std::string repCnt;  // "0", as set before the check, while not due
    // No allowed day was found within a year and nothing is due, so the task is killed.
    bool cancelled = false;
  };
  // For the New Year case: the run of 23:55 is looked at ten minutes later, within the 15 minutes
  // allowed, but in another year, and so it is passed over.
  const std::string allDays = Mask(7, {1, 2, 3, 4, 5, 6, 7});
  // How late a run may start depends on the interval. Every 10 minutes allows 60 seconds, so 59
  // run and 61 do not; every minute allows 30; a day mask allows 15 minutes, so 14 run and 16 do
  // not. A one-time run has no such limit. With a count of 3 every two hours from 08:00, the run
  // at 12:00 is the third, and the next is at 08:00 on the following day.
  const std::vector<Case> cases = {
      // 2026-03-05 is a Thursday.
      {"one-time, time passed", OneTime(), "2026-03-05 08:00:00", "0", "2026-03-05 19:08:09", "",
       true, kZeroDate, "0", "2026-03-05 08:00:00", "0"},
      {"one-time, passed long ago: no grace", OneTime(), "2025-02-01 08:00:00", "0",
       "2026-03-05 19:08:09", "", true, kZeroDate, "0", "2025-02-01 08:00:00", "0"},
      {"one-time in the future", OneTime(), "2026-03-06 08:00:00", "0", "2026-03-05 19:08:09", "",
       false, "2026-03-06 08:00:00", "-1", "2026-03-06 08:00:00", "0"},
      {"nothing decided before the next occurrence", Every("0200"), "2026-03-05 08:00:00",
       "2026-03-05 20:00:00", "2026-03-05 19:08:09", "", false, "2026-03-05 20:00:00", "-1",
       "2026-03-05 08:00:00", "0"},
      {"WD: Saturday's run waits on Sunday", OneTime("WD"), "2026-03-07 08:00:00", "0",
       "2026-03-08 12:00:00", "", false, "2026-03-09 08:00:00", "-1", "2026-03-09 08:00:00", "0"},
      {"WD: Saturday's run is due on Monday", OneTime("WD"), "2026-03-07 08:00:00", "0",
       "2026-03-09 08:00:30", "", true, kZeroDate, "0", "2026-03-09 08:00:00", "0"},
      {"count 3 every 2 hours: first run", Every("0200", "ED", "0003"), "2026-03-05 08:00:00", "0",
       "2026-03-05 08:05:00", "", true, "2026-03-05 10:00:00", "-1", "2026-03-05 08:00:00", "1"},
      {"count 3 every 2 hours: third run moves to the next day", Every("0200", "ED", "0003"),
       "2026-03-05 08:00:00", "2026-03-05 12:00:00", "2026-03-05 12:00:01", "", true,
       "2026-03-06 08:00:00", "-1", "2026-03-06 08:00:00", "3"},
      {"every 10 minutes: 61 s late is passed over", Every("0010"), "2026-03-05 08:30:00",
       "2026-03-05 08:30:00", "2026-03-05 08:31:01", "", false, "2026-03-05 08:40:00", "-1",
       "2026-03-05 08:40:00", "0"},
      {"every 10 minutes: 59 s late runs", Every("0010"), "2026-03-05 08:30:00",
       "2026-03-05 08:30:00", "2026-03-05 08:30:59", "", true, "2026-03-05 08:40:00", "-1",
       "2026-03-05 08:40:00", "1"},
      {"daily by weekday mask: 16 minutes late is passed over",
       Repeat("0000", kNoMonthDays, kMondayToFriday, "0000", "ED"), "2026-03-05 09:00:00",
       "2026-03-05 09:00:00", "2026-03-05 09:16:00", "", false, "2026-03-06 09:00:00", "-1",
       "2026-03-06 09:00:00", "0"},
      {"daily by weekday mask: 14 minutes late runs, next on Monday",
       Repeat("0000", kNoMonthDays, kMondayToFriday, "0000", "ED"), "2026-03-06 09:00:00",
       "2026-03-06 09:00:00", "2026-03-06 09:14:00", "", true, "2026-03-09 09:00:00", "-1",
       "2026-03-09 09:00:00", "1"},
      {"daily by month mask", Repeat("0000", Mask(31, {5, 20}), kNoWeekdays, "0000", "ED"),
       "2026-03-05 09:00:00", "2026-03-05 09:00:00", "2026-03-05 09:14:00", "", true,
       "2026-03-20 09:00:00", "-1", "2026-03-20 09:00:00", "1"},
      {"31 December looked at after midnight", Repeat("0000", kNoMonthDays, allDays, "0000", "ED"),
       "2026-12-31 23:55:00", "2026-12-31 23:55:00", "2027-01-01 00:05:00", "", false,
       "2027-01-01 23:55:00", "-1", "2027-01-01 23:55:00", "0"},
      {"day 31 alone: April is passed over",
       Repeat("0000", Mask(31, {31}), kNoWeekdays, "0000", "ED"), "2026-04-01 10:00:00", "0",
       "2026-03-05 19:08:09", "", false, "2026-05-31 10:00:00", "-1", "2026-04-01 10:00:00", "0"},
      {"day 31 alone: June is passed over",
       Repeat("0000", Mask(31, {31}), kNoWeekdays, "0000", "ED"), "2026-05-31 10:00:00",
       "2026-05-31 10:00:00", "2026-05-31 10:05:00", "", true, "2026-07-31 10:00:00", "-1",
       "2026-07-31 10:00:00", "1"},
      {"no allowed day within a year", Repeat("0000", kNoMonthDays, Mask(7, {4}), "0000", "SS"),
       "2026-06-01 10:00:00", "0", "2026-03-05 19:08:09", "", false, kZeroDate, "0",
       "2027-06-02 10:00:00", "0", true},
      {"WDH passes over Good Friday, the weekend and Easter Monday", OneTime("WDH"),
       "2026-04-03 08:00:00", "0", "2026-04-02 12:00:00", "holidays.dat", false,
       "2026-04-07 08:00:00", "-1", "2026-04-07 08:00:00", "0"},
      {"WDH with a bad item: the days before it count", OneTime("WDH"), "2026-04-03 08:00:00", "0",
       "2026-04-02 12:00:00", "bad_item.dat", false, "2026-04-06 08:00:00", "-1",
       "2026-04-06 08:00:00", "0"},
      {"WDH without the file: every working day", OneTime("WDH"), "2026-04-03 08:00:00", "0",
       "2026-04-02 12:00:00", "", false, "2026-04-03 08:00:00", "-1", "2026-04-03 08:00:00", "0"},
      {"SSH takes a working-day holiday", OneTime("SSH"), "2026-04-01 08:00:00", "0",
       "2026-03-05 19:08:09", "holidays.dat", false, "2026-04-03 08:00:00", "-1",
       "2026-04-03 08:00:00", "0"},
      {"a count with neither interval nor mask runs once", Every("0000", "ED", "0003"),
       "2026-03-05 08:00:00", "0", "2026-03-05 19:08:09", "", true, kZeroDate, "0",
       "2026-03-05 08:00:00", "1"},
      {"a count with neither interval nor mask waits for its time", Every("0000", "ED", "0003"),
       "2026-03-06 08:00:00", "0", "2026-03-05 19:08:09", "", false, "2026-03-06 08:00:00", "-1",
       "2026-03-06 08:00:00", "0"},
      {"a count on a day mask: one run a day with the count used up",
       Repeat("0002", kNoMonthDays, kMondayToFriday, "0000", "ED"), "2026-03-05 09:00:00", "0",
       "2026-03-05 09:05:00", "", true, "2026-03-06 09:00:00", "-1", "2026-03-06 09:00:00", "2"},
      {"WD: an interval across midnight waits for Monday", Every("1000", "WD"),
       "2026-03-06 20:00:00", "2026-03-06 20:00:00", "2026-03-06 20:05:00", "", true,
       "2026-03-09 06:00:00", "-1", "2026-03-09 06:00:00", "1"},
      {"checked on its very second", Every("0100"), "2026-03-05 19:00:00", "0",
       "2026-03-05 19:00:00", "", true, "2026-03-05 20:00:00", "-1", "2026-03-05 20:00:00", "1"},
      // Every minute since 1901: the minutes are counted, not walked.
      {"far past, every minute, 30 s late", Every("0001"), "1901-01-01 00:00:00", "0",
       "2026-03-05 19:08:30", "", true, "2026-03-05 19:09:00", "-1", "2026-03-05 19:09:00",
       "65836509"},
      {"far past, every minute, 31 s late", Every("0001"), "1901-01-01 00:00:00", "0",
       "2026-03-05 19:08:31", "", false, "2026-03-05 19:09:00", "-1", "2026-03-05 19:09:00", "0"},
      {"far past, every minute on working days", Every("0001", "WDH"), "1901-01-01 00:00:00", "0",
       "2026-03-05 19:08:30", "holidays.dat", true, "2026-03-05 19:09:00", "-1",
       "2026-03-05 19:09:00", "47027229"},
      // SSH on Wednesdays: 2030-05-01 is the only Wednesday holiday, none follows within a year.
      {"count used up, next allowed day over a year away: runs, the series a year on",
       Repeat("0001", kNoMonthDays, kWednesday, "0000", "SSH"), "2030-05-01 10:00:00", "0",
       "2030-05-01 10:05:00", "holidays.dat", true, "2031-05-03 10:00:00", "-1",
       "2031-05-03 10:00:00", "1"},
      {"count of an hourly series used up, no day within a year: runs, the series a year on",
       Repeat("0002", kNoMonthDays, kWednesday, "0100", "SSH"), "2030-05-01 10:00:00", "0",
       "2030-05-01 11:05:00", "holidays.dat", true, "2031-05-03 10:00:00", "-1",
       "2031-05-03 10:00:00", "2"},
      {"no count, none within a year after the due run: it runs as the last",
       Repeat("0000", kNoMonthDays, kWednesday, "0000", "SSH"), "2030-05-01 10:00:00", "0",
       "2030-05-01 10:05:00", "holidays.dat", true, kZeroDate, "0", "2030-05-01 10:00:00", "1"},
      {"no count, none within a year after a missed run: cancelled",
       Repeat("0000", kNoMonthDays, kWednesday, "0000", "SSH"), "2030-05-01 10:00:00", "0",
       "2030-05-01 10:20:00", "holidays.dat", false, kZeroDate, "0", "2030-05-01 10:00:00", "0",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetSchedule(c.repeat, c.schTime, c.curRepeat);
    UseNonWorkingDays(c.nonWork);
    clock.now = ParseDateText(c.now);
    // Cleared after SetSchedule, so that only what the check itself does is counted.
    control.calls.clear();
    view.refreshes = 0;
    // The report grows from case to case, so only what is added to it can be compared.
    const std::string reportBefore = Report();
    // A new calendar for each case, so no list from the case before remains. Refresh is not called
    // here: the holiday cases pass only if the check reads the file itself.
    HolidayCalendar holidays(paths);
    const ScheduleContext schedule{lists, context, paths, commands, holidays};

    EXPECT_EQ(CheckRepetition(schedule, taskKey), c.due);

    EXPECT_EQ(Task(field::kCurRepeat), c.newCurRepeat);
    EXPECT_EQ(Task(field::kNIzv), c.nizv);
    EXPECT_EQ(Task(field::kSchTime), c.newSchTime);
    EXPECT_EQ(Task(field::kRepCnt), c.repCnt);
    EXPECT_EQ(Task(field::kStatus), c.due ? "Ready" : "Waiting");
    // A due run appends its new status and the time of the check; any other outcome, a
    // cancellation included, leaves the report as it was.
    if (c.due) {
      EXPECT_EQ(Report(), reportBefore + PadLabel("Task Status:") + "Ready\r\n" +
                              PadLabel("Time:") + FormatGeneralDate(clock.now) + "\r\n\r\n");
    } else {
      EXPECT_EQ(Report(), reportBefore);
    }
    // Cancelling goes through the step control as a single kill; a run that is due or waiting
    // calls nothing there.
    if (c.cancelled) {
      EXPECT_THAT(control.calls, ElementsAre(Call{"Kill", taskKey}));
    } else {
      EXPECT_THAT(control.calls, IsEmpty());
    }
    // The view is refreshed when the next run changes or the task is cancelled. "0" and the zero
    // date are one value in two spellings, so a one-time run that goes from one to the other is no
    // move, though it becomes due.
    const bool moved =
        c.curRepeat != c.newCurRepeat && !(c.curRepeat == "0" && c.newCurRepeat == kZeroDate);
    EXPECT_EQ(view.refreshes > 0, moved || c.cancelled);
  }
  EXPECT_EQ(LogText(), "");
}

TEST_F(ScheduleRulesTest, UnreadableFieldRaisesNamingItAndWritesNothing) {
  struct Case {
    std::string repeat;
    std::string schTime;
    std::string curRepeat;
    int number;
    std::string description;
  };
  // Each message names the part that failed as it stands in the text. A Repeat of "0000" ends
  // after the count, so its interval hours are empty. An empty CurRepeat is refused, while "0" is
  // a date.
  const std::vector<Case> cases = {
      {Every("0010", "ED", "00x0"), "2026-03-05 08:00:00", "0", kErrTypeMismatch,
       "Type mismatch (the repeat count \"00x0\" of Repeat \"00x0"},
      {Every("1h10"), "2026-03-05 08:00:00", "0", kErrTypeMismatch,
       "Type mismatch (the interval hours \"1h\" of Repeat"},
      {Every("10x5"), "2026-03-05 08:00:00", "0", kErrTypeMismatch,
       "Type mismatch (the interval minutes \"x5\" of Repeat"},
      {"0000", "2026-03-05 08:00:00", "0", kErrTypeMismatch,
       "Type mismatch (the interval hours \"\" of Repeat \"0000\")"},
      {OneTime(), "tomorrow", "0", kErrTypeMismatch,
       "Type mismatch (SchTime \"tomorrow\" is no date)"},
      {OneTime(), "2026-02-30 08:00:00", "0", kErrTypeMismatch,
       "Type mismatch (SchTime \"2026-02-30 08:00:00\" is no date)"},
      {OneTime(), "2026-03-05 08:00:00", "", kErrTypeMismatch,
       "Type mismatch (CurRepeat \"\" is no date)"},
  };
  HolidayCalendar holidays(paths);
  const ScheduleContext schedule{lists, context, paths, commands, holidays};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    SetSchedule(c.repeat, c.schTime, c.curRepeat);
    // The error is caught by hand because both its number and its text are checked; reaching the
    // line after the call is the failure.
    try {
      CheckRepetition(schedule, taskKey);
      ADD_FAILURE() << "no error";
    } catch (const AppError& error) {
      EXPECT_EQ(error.Number(), c.number);
      EXPECT_THAT(error.Description(), HasSubstr(c.description));
    }
    // All fields are read before the first is written, so a bad one leaves the task as it was,
    // still waiting and with NIzv empty.
    EXPECT_EQ(Task(field::kCurRepeat), c.curRepeat);
    EXPECT_EQ(Task(field::kSchTime), c.schTime);
    EXPECT_EQ(Task(field::kNIzv), "");
    EXPECT_EQ(Task(field::kStatus), "Waiting");
  }
  EXPECT_THAT(control.calls, IsEmpty());
}

// The walk to the latest occurrence one occurrence at a time, as the schedule defines it.
RunResult WalkOneByOne(DateTime curRepeat, DateTime schTime, const RepeatRule& repeat, DateTime now,
                       const HolidayCalendar& holidays) {
  // What stands if the next run is not reached yet: nothing moves and nothing is due.
  RunResult result{schTime, curRepeat, repeat.count, false, true};
  if (curRepeat >= now) return result;
  // Leaves NewSchTime alone, so the caller keeps the last occurrence or the day where the search
  // gave up.
  const auto noMoreRuns = [&] {
    result.RepCount = kNoMoreRunsCount;
    result.DueNow = false;
    result.MoreRuns = false;
    result.NewCurRepeat = DateTime();
    return result;
  };
  // Whether an occurrence may still run now. It must lie in the same calendar year and be late by
  // no more than the grace, with the last second included.
  const auto dueNow = [&](DateTime occurrence) {
    const int64_t late = now.SecondsSinceZero() - occurrence.SecondsSinceZero();
    if (occurrence.ToCivil().year != now.ToCivil().year || late < 0) return false;
    // A pure minute interval allows a tenth of its length, which is 6 seconds a minute, but at
    // least 30: 45 minutes give 270 seconds, 10 give 60, and 1 gives 6, raised to 30. Intervals
    // with hours and plain day masks allow 15 minutes.
    const int64_t grace = repeat.hours != 0 || repeat.minutes <= 0
                              ? 900
                              : std::max<int64_t>(int64_t{repeat.minutes} * 6, 30);
    return late <= grace;
  };
  // SchTime itself may fall on a day the rule does not allow, so the series starts on the first
  // allowed day from there. A negative DaysAhead means that there was none within the search.
  const DayResult first = FindNextAllowedDay(schTime, repeat, holidays);
  result.NewSchTime = first.Day;
  if (first.DaysAhead < 0) return noMoreRuns();
  DateTime c = first.Day;
  int32_t count = 0;
  bool newDay = false;
  // After each turn NewSchTime is the latest occurrence up to now and c the one that follows it.
  // The loop does not run at all if the first occurrence is still ahead.
  while (c <= now) {
    result.NewSchTime = c;
    const DayResult advanced = AdvanceOccurrence(c, repeat, holidays);
    c = advanced.Day;
    // The first occurrence after a used-up series counts as 1 again.
    count = newDay ? 1 : count + 1;
    newDay = false;
    if (advanced.DaysAhead < 0) {
      // The last occurrence runs when it is due; nothing follows it.
      noMoreRuns();
      // Must come after noMoreRuns, which clears DueNow and the count. The last occurrence still
      // gets its own count if it is due.
      result.DueNow = dueNow(result.NewSchTime);
      if (result.DueNow) result.RepCount = count;
      return result;
    }
    // A used-up count ends the series for the day: the next one starts on an allowed day from
    // tomorrow on, at SchTime's time of day. The series goes on even if that search finds no
    // allowed day within a year: after 2030-05-01 10:00 it continues on 2031-05-03 10:00.
    if (repeat.count > 0 && count >= repeat.count) {
      c = FindNextAllowedDay(
              result.NewSchTime.DateOnly().AddDays(1).AddSeconds(
                  schTime.SecondsSinceZero() - schTime.DateOnly().SecondsSinceZero()),
              repeat, holidays)
              .Day;
      newDay = true;
    }
  }
  result.RepCount = count;
  result.DueNow = dueNow(result.NewSchTime);
  result.NewCurRepeat = c;
  // The first occurrence is still ahead. SchTime stays as it was set, and only CurRepeat shows the
  // day found: with day 31 alone, SchTime 2026-04-01 stays while CurRepeat becomes 2026-05-31.
  if (result.NewSchTime > now) {
    result.NewSchTime = schTime;
    result.DueNow = false;
  } else if (repeat.count > 0) {
    // The start is kept while the series is under way, because the next check counts its
    // occurrences from there again.
    result.NewSchTime = newDay ? c : schTime;
  } else {
    // Without a count nothing has to be counted from the old start, so SchTime follows the next
    // occurrence.
    result.NewSchTime = c;
  }
  return result;
}

// Schedules of every kind, each from every start and looked at at every moment.
struct ScheduleGrid {
  // Names the grid in the trace of a failed comparison.
  std::string name;
  std::vector<std::string> counts;
  std::vector<std::pair<std::string, std::string>> masks;  // month days, weekdays
  std::vector<std::string> intervals;
  std::vector<std::string> rules;
  std::vector<std::string> schTimes;
  std::vector<std::string> nows;
};

TEST_F(ScheduleRulesTest, SkippingStepsMatchesTheWalkOneByOne) {
  UseNonWorkingDays("holidays.dat");
  HolidayCalendar holidays(paths);
  // ComputeNextRun is called directly here, with no check before it, so the list must be read by
  // hand.
  holidays.Refresh();
  // The first grid has 1,728 combinations and the second 120. Among the intervals are 7 hours,
  // which do not divide a day evenly, and 25 hours, which are longer than one. The moments lie
  // shortly before, shortly after and well past an occurrence.
  const std::vector<ScheduleGrid> grids = {
      {"spring 2026",
       {"0000", "0001", "0003"},
       {{kNoMonthDays, kNoWeekdays},
        {kNoMonthDays, kMondayToFriday},
        {Mask(31, {1, 3, 31}), kNoWeekdays}},
       {"0000", "0010", "0045", "0200", "0700", "2500"},
       {"ED", "WD", "WDH", "SSH"},
       {"2026-03-27 22:30:00", "2026-04-01 08:00:00"},
       {"2026-04-01 07:55:00", "2026-04-03 12:00:00", "2026-04-06 08:10:00",
        "2026-04-08 23:59:30"}},
      // Fridays that are holidays: the last one, 2027-01-01, has none after it within a year.
      {"the last holiday Friday",
       {"0000", "0001", "0003"},
       {{kNoMonthDays, kFriday}},
       {"0000", "0010", "0200", "0700"},
       {"SSH"},
       {"2026-12-25 08:00:00", "2027-01-01 20:00:00"},
       {"2026-12-25 08:05:00", "2027-01-01 08:10:00", "2027-01-01 20:05:00", "2027-01-01 23:55:00",
        "2027-01-02 09:00:00"}},
  };
  for (const ScheduleGrid& grid : grids) {
    for (const std::string& count : grid.counts) {
      for (const auto& [monthDays, weekdays] : grid.masks) {
        for (const std::string& interval : grid.intervals) {
          for (const std::string& rule : grid.rules) {
            const RepeatRule repeat =
                ParseRepeat(Repeat(count, monthDays, weekdays, interval, rule));
            // With neither a mask nor an interval there is no step to walk by. The table of single
            // checks covers such schedules.
            if (!repeat.MaskInUse() && repeat.IntervalSeconds() == 0) continue;
            for (const std::string& schText : grid.schTimes) {
              for (const std::string& nowText : grid.nows) {
                const DateTime schTime = ParseDateText(schText);
                const DateTime now = ParseDateText(nowText);
                // The zero date as CurRepeat means that nothing was decided yet, so both must work
                // out everything from SchTime and do not stop at a next run already known.
                const RunResult expected = WalkOneByOne(DateTime(), schTime, repeat, now, holidays);
                const RunResult actual = ComputeNextRun(DateTime(), schTime, repeat, now, holidays);
                // Writes the rule out as its Repeat text, so a failing combination can be copied
                // into a case of its own.
                SCOPED_TRACE(grid.name + ": " + FormatRepeat(repeat) + " from " + schText + " at " +
                             nowText);
                EXPECT_EQ(actual.NewSchTime, expected.NewSchTime);
                EXPECT_EQ(actual.NewCurRepeat, expected.NewCurRepeat);
                EXPECT_EQ(actual.RepCount, expected.RepCount);
                EXPECT_EQ(actual.DueNow, expected.DueNow);
                EXPECT_EQ(actual.MoreRuns, expected.MoreRuns);
              }
            }
          }
        }
      }
    }
  }
}

// Reads a text into its parts and writes it back; both directions must agree on the positions.
TEST(RepeatRuleTest, ReadsAndWritesTheLayout) {
  const std::string text = "0002" + kNoMonthDays + Mask(7, {2}) + "0130" + "WD";
  RepeatRule rule = ParseRepeat(text);
  EXPECT_EQ(rule.count, 2);
  EXPECT_FALSE(rule.MonthMaskInUse());
  EXPECT_TRUE(rule.WeekMaskInUse());
  // Days are numbered as in the mask, from 1 for Sunday, so 2 is the Monday marked above.
  EXPECT_TRUE(rule.AllowsWeekday(2));
  EXPECT_FALSE(rule.AllowsWeekday(3));
  EXPECT_EQ(rule.hours, 1);
  EXPECT_EQ(rule.minutes, 30);
  EXPECT_EQ(rule.RuleCode(), DayRuleCode::kWorkingDays);
  EXPECT_EQ(FormatRepeat(rule), text);

  // The text is indexed from 0, so index 14 is day 15.
  rule.monthDays[14] = 'X';
  EXPECT_EQ(FormatRepeat(rule), "0002" + Mask(31, {15}) + Mask(7, {2}) + "0130" + "WD");

  // Each of these breaks one fixed width: 10000 needs five digits where four fit, 100 hours need
  // three where two fit, minus one has a sign, and a weekday mask must have seven positions.
  // Writing them would shift all that follows, so an error is raised.
  for (const RepeatRule& bad : {RepeatRule{.count = 10000}, RepeatRule{.hours = 100},
                                RepeatRule{.minutes = -1}, RepeatRule{.weekdays = "X"}}) {
    EXPECT_THROW(FormatRepeat(bad), AppError);
  }
}

TEST(RepeatRuleTest, AnyOtherRuleTextIsEveryDay) {
  // The rule is matched exactly, with case and trailing blanks counting: "wd" and "WDH " are no
  // known rules and raise no error, but allow every day.
  const std::vector<std::pair<std::string, DayRuleCode>> cases = {
      {"ED", DayRuleCode::kEveryDay},
      {"WD", DayRuleCode::kWorkingDays},
      {"WDH", DayRuleCode::kWorkingDaysExceptHolidays},
      {"SS", DayRuleCode::kWeekend},
      {"SSH", DayRuleCode::kWeekendAndHolidays},
      {"", DayRuleCode::kEveryDay},
      {"wd", DayRuleCode::kEveryDay},
      {"WDH ", DayRuleCode::kEveryDay},
  };
  for (const auto& [rule, code] : cases) {
    SCOPED_TRACE(rule);
    EXPECT_EQ(ParseRepeat(OneTime(rule)).RuleCode(), code);
  }
}

}  // namespace
}  // namespace k5
