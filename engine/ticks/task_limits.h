#pragma once

#include <functional>
#include <set>
#include <string>

namespace k5 {

class AppError;
class ClassTable;
class Clock;
class JobSlots;
class QueueLists;
class ServerLogFile;

// The limit check the monitor makes after each usage update of a running task.
class TaskLimits final {
 public:
  // Every reference must outlive the object.
  TaskLimits(const QueueLists& lists, const ClassTable& classes, const JobSlots& slots,
             const Clock& clock, const ServerLogFile& log)
      : lists_(lists), classes_(classes), slots_(slots), clock_(clock), log_(log) {}

  // "" within every limit; otherwise CRLF, message, CRLF for each exceeded limit. A cancelling
  // task is held to its cleanup allowance instead of its task and class limits. A test that
  // fails (a field that is no number) is skipped and the others still run; the first failure
  // is logged once per task.
  std::string CheckTaskLimits(const std::string& taskKey);

 private:
  void LogOnce(const std::string& taskKey, const AppError& error);

  const QueueLists& lists_;
  const ClassTable& classes_;
  const JobSlots& slots_;
  const Clock& clock_;
  const ServerLogFile& log_;
  std::set<std::string, std::less<>> loggedTasks_;
};

}  // namespace k5
