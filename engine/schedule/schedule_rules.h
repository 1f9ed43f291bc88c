#pragma once

#include <string>

namespace k5 {

class HolidayCalendar;
class QueueLists;
struct QueuePaths;
struct ReportContext;
struct TaskCommandContext;

// What the release of a waiting task works on. Every reference must outlive the context.
struct ScheduleContext {
  QueueLists& lists;
  const ReportContext& report;
  const QueuePaths& paths;
  const TaskCommandContext& commands;
  HolidayCalendar& holidays;
};

// Asks the schedule of a waiting task whose dependency is satisfied whether it runs now, and
// stores its next occurrence (CurRepeat), whether more runs follow (NIzv "-1" or "0") and
// SchTime. A due task becomes "Ready" with RepCnt set, its run folders made sure of and its
// "Ready" block reported: true. A task with no run left is cancelled. A Repeat, CurRepeat or
// SchTime that cannot be read raises an AppError naming the field, before anything is written.
bool CheckRepetition(const ScheduleContext& context, const std::string& taskKey);

}  // namespace k5
