#include "engine/schedule/next_run.h"

#include <algorithm>
#include <limits>

#include "engine/schedule/allowed_day_search.h"
#include "engine/schedule/repeat_rule.h"

namespace k5 {

namespace {

constexpr int64_t kGraceSeconds = 900;
constexpr int64_t kMinuteGraceFactor = 6;
constexpr int64_t kMinuteGraceFloor = 30;
constexpr int64_t kUnbounded = std::numeric_limits<int64_t>::max();

int64_t SecondsBetween(DateTime from, DateTime to) {
  return to.SecondsSinceZero() - from.SecondsSinceZero();
}

RunResult NoMoreRuns(RunResult result) {
  result.RepCount = kNoMoreRunsCount;
  result.DueNow = false;
  result.MoreRuns = false;
  result.NewCurRepeat = DateTime();
  return result;
}

// An occurrence exactly at `now` is due too: the first check of a schedule can fall on its
// very second.
bool WithinGrace(DateTime occurrence, DateTime now, const RepeatRule& repeat) {
  if (occurrence.ToCivil().year != now.ToCivil().year) return false;
  const int64_t late = SecondsBetween(occurrence, now);
  if (late < 0) return false;
  if (repeat.hours != 0 || repeat.minutes <= 0) return late <= kGraceSeconds;
  return late <= std::max(int64_t{repeat.minutes} * kMinuteGraceFactor, kMinuteGraceFloor);
}

// Where the walk over the occurrences of a periodic schedule stopped.
struct Walk {
  DateTime last;        // the last occurrence at or before now; the first one when none came
  DateTime next;        // the first occurrence after now
  int64_t count = 0;    // occurrences walked in the current day's series (all without a count)
  bool newDay = false;  // the last occurrence used up its day's count
  bool ended = false;   // no occurrence follows the last one within a year
};

// Walks from the first allowed occurrence to the first one after now, occurrence by
// occurrence as the schedule defines them. Steps that only add the interval on the same day
// (any day when every day is allowed) without using up the count are taken together.
// Progress: an interval, a day added for a mask without a count, or else the count, which
// moves on to the next day once used up.
Walk WalkOccurrences(DateTime first, DateTime schTime, const RepeatRule& repeat, DateTime now,
                     const HolidayCalendar& holidays) {
  const int64_t interval = repeat.IntervalSeconds();
  const bool counted = repeat.count > 0;
  const bool addsDay = !counted && repeat.MaskInUse();
  const bool everyDayAllowed = repeat.RuleCode() == DayRuleCode::kEveryDay && !repeat.MaskInUse();
  const int64_t timeOfDay = SecondsBetween(schTime.DateOnly(), schTime);

  Walk walk{first, first};
  while (walk.next <= now) {
    const int64_t nextCount = walk.newDay ? 1 : walk.count + 1;
    int64_t steps = 0;
    if (!addsDay) {
      steps = kUnbounded;
      if (interval > 0) {
        steps = SecondsBetween(walk.next, now) / interval + 1;
        if (!everyDayAllowed) {
          const int64_t toMidnight = SecondsBetween(walk.next, walk.next.DateOnly().AddDays(1));
          steps = std::min(steps, (toMidnight - 1) / interval);
        }
      }
      if (counted) steps = std::min(steps, repeat.count - nextCount);
      if (steps == kUnbounded) steps = 0;
    }
    if (steps > 0) {
      walk.last = walk.next.AddSeconds((steps - 1) * interval);
      walk.next = walk.next.AddSeconds(steps * interval);
      walk.count = nextCount + steps - 1;
      walk.newDay = false;
      continue;
    }

    walk.last = walk.next;
    walk.count = nextCount;
    walk.newDay = false;
    const DayResult advanced = AdvanceOccurrence(walk.last, repeat, holidays);
    if (advanced.DaysAhead < 0) {
      walk.ended = true;
      return walk;
    }
    walk.next = advanced.Day;
    if (counted && walk.count >= repeat.count) {
      // The next day's series starts on the next allowed day; with none within a year the
      // search gives the day a year on, where the schedule is looked at again.
      const DateTime nextDay = walk.last.DateOnly().AddSeconds(timeOfDay).AddDays(1);
      walk.next = FindNextAllowedDay(nextDay, repeat, holidays).Day;
      walk.newDay = true;
    }
  }
  return walk;
}

int32_t SaturatedCount(int64_t count) {
  return static_cast<int32_t>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
}

}  // namespace

RunResult ComputeNextRun(DateTime curRepeat, DateTime schTime, const RepeatRule& repeat,
                         DateTime now, const HolidayCalendar& holidays) {
  RunResult result{schTime, curRepeat, repeat.count, false, true};
  if (curRepeat >= now) return result;

  const DayResult first = FindNextAllowedDay(schTime, repeat, holidays);
  result.NewSchTime = first.Day;
  if (first.DaysAhead < 0) return NoMoreRuns(result);

  // A count with neither an interval nor a mask has nothing to repeat over.
  if (!first.Repeating || !first.Periodic) {
    if (first.Day > now) {
      result.NewCurRepeat = first.Day;
      return result;
    }
    result.NewCurRepeat = DateTime();
    result.DueNow = true;
    result.MoreRuns = false;
    if (repeat.count > 0) result.RepCount = 1;
    return result;
  }

  const Walk walk = WalkOccurrences(first.Day, schTime, repeat, now, holidays);
  result.NewSchTime = walk.last;
  if (walk.ended) {
    // Nothing follows the last occurrence, which still runs when it is due.
    result = NoMoreRuns(result);
    result.DueNow = WithinGrace(walk.last, now, repeat);
    if (result.DueNow) result.RepCount = SaturatedCount(walk.count);
    return result;
  }
  result.RepCount = SaturatedCount(walk.count);
  result.NewCurRepeat = walk.next;
  if (walk.last > now) {
    result.NewSchTime = schTime;
    return result;
  }
  result.DueNow = WithinGrace(walk.last, now, repeat);
  // With a count, SchTime keeps the first time of the day's series until the count is used up.
  result.NewSchTime = repeat.count > 0 && !walk.newDay ? schTime : walk.next;
  return result;
}

}  // namespace k5
