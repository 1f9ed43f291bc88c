#pragma once

#include <string>
#include <string_view>

namespace k5 {

class ConsoleView;
class QueueLists;
class TaskCounter;
struct QueuePaths;
struct ReportContext;

// The copy of the submitted task file that every run folder keeps.
inline constexpr std::string_view kOriginalTaskFileName = "Original Task File.k5f";

// What a re-run reads and changes.
struct RequeueContext {
  QueueLists& lists;
  const QueuePaths& paths;
  TaskCounter& counter;
  // The class table, log and clock; its lists are `lists`.
  const ReportContext& report;
  ConsoleView& view;
};

// Queues the next run of a finished task as a new task: the next free task number, copies of
// the task row and its step rows reset for a fresh run, and a run folder of its own. The rows
// go in together once all of them are known, so a failure leaves the stores and the task
// counter as they were; it is logged and gives false. Once the rows are in, the run is queued
// (true) even when the tree, its folders or the copy of the original task file fail; those
// failures are logged.
bool RequeueTask(const RequeueContext& context, std::string_view oldKey);

// The run folder of a task: queue folder / domain / user / task name / ID. A name that
// cannot be part of a path raises an error naming it.
std::string NewRunFolder(const QueuePaths& paths, std::string_view domain,
                         std::string_view userName, std::string_view taskName, std::string_view id);

}  // namespace k5
