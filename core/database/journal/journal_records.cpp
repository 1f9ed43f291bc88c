/*
 * Builds the encoded journal records for a task's rows and for a task's removal. TaskRecord reads
 * the stores as they stand when it is called, so the change must already be in them. Both
 * functions leave the byte layout to EncodeRecord.
 */
#include "core/database/journal/journal_records.h"

#include "core/database/database_records.h"
#include "core/database/queue_database.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/text/number_text.h"

namespace k5 {

std::string TaskRecord(const DatabaseContext& context, std::string_view taskKey,
                       const RecordNotes& notes) {
  const Store& tasks = context.lists.taskStore();
  const Store& steps = context.lists.stepStore();
  JournalRecord record;
  record.taskKey = std::string(taskKey);
  record.lastTaskNumber = notes.lastTaskNumber;
  record.submittedFile = notes.submittedFile;
  RecordWriter(tasks, DatabaseFile::kJobs, context).Append(record.taskText, tasks.Row(taskKey));
  const RecordWriter stepWriter(steps, DatabaseFile::kSteps, context);
  // Found by key, so a record costs the same whatever the size of the queue.
  const auto stepCount = ParseWhole<int32_t>(tasks.Field(taskKey, field::kAllSteps));
  // Steps are looked up by number from 1 to the count in the task's own row; a count of 0 leaves
  // the steps text empty.
  for (int32_t step = 1; step <= stepCount; ++step) {
    stepWriter.Append(record.stepsText, steps.Row(StepKey(taskKey, step)));
  }
  return EncodeRecord(record);
}

// The row texts stay empty, and EncodeRecord does not write them for this kind.
std::string RemovalRecord(std::string_view taskKey, std::optional<int32_t> lastTaskNumber) {
  JournalRecord record;
  record.kind = JournalRecord::Kind::kRemoval;
  record.taskKey = std::string(taskKey);
  record.lastTaskNumber = lastTaskNumber;
  return EncodeRecord(record);
}

}  // namespace k5
