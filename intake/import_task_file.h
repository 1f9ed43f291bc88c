#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/ciphers/line_cipher.h"
#include "core/database/journal/journal_format.h"
#include "intake/submitted_file.h"

namespace k5 {

class ConsoleView;
class QueueChanges;
class QueueCommit;
class QueueLists;
class SettingsStore;
class TaskCounter;
struct QueuePaths;
struct ReportContext;

// How long to wait for a client that still has a file open that it handed in: so many
// probes, this far apart.
struct FileProbeWait {
  int attempts = 6;
  std::chrono::milliseconds interval{100};
};

// What the import of a task file reads and changes; the server's pieces.
struct ImportContext {
  QueueLists& lists;
  const QueuePaths& paths;
  TaskCounter& counter;
  // The priority settings and the pruning limit.
  SettingsStore& settings;
  // The class table, log and clock; its lists are `lists`.
  const ReportContext& report;
  ConsoleView& view;
  // Deciphers task files that come in the enciphered container.
  const LineCipherAlphabets& alphabets;
  // Puts the queue on disk; a submitted file goes only once its task is there.
  QueueCommit& commit;
  FileProbeWait probeWait = {};
  // Told the input file of each task queued, which the task's record on disk then names;
  // none where the queue keeps no journal.
  QueueChanges* journal = nullptr;
};

// A task that is in the stores and has its run folder, but whose submitted file stays in the
// input queue folder until a save has put the task on disk.
struct QueuedTaskFile {
  std::string taskKey;
  SubmittedFile file;
  // The file as it was read, by its name in the input queue folder.
  RecordedInputFile input;
};

// What QueueTaskFile did: ImportTaskFile's answer, the task still to be put on disk, and
// whether the file is left to be tried again because another program still has it open.
struct TaskFileIntake {
  bool answer = false;
  std::optional<QueuedTaskFile> queued;
  bool stillOpen = false;
};

// The name is one the intake may take: a plain file name of the input queue folder, and not
// the folder's own marker.
bool IsSubmittableName(std::string_view fileName);

// Queues the task of a file in the input queue folder, named by its plain file name. A file
// that cannot be read, or is no regular file, is logged and removed (true). One that another
// program still has open is left in place: tried again later (stillOpen) unless this was
// the last attempt, which is logged (false). A file that may not be queued, or whose values do
// not convert, is logged and removed (false) and leaves the stores as they were; the task
// number stays used once it was taken. Otherwise the task and step rows go in, the counter
// advances and the run folder gets its files and the bytes read as the copy of the task file
// (true, even when one of these later steps fails: each is logged); the task is then to be put
// on disk. A name that may not be taken gives false and touches nothing; a name that matches no
// file gives true. Nothing is saved here.
TaskFileIntake QueueTaskFile(const ImportContext& context, std::string_view fileName,
                             bool lastAttempt);

// QueueTaskFile on one attempt, then a save for its task; the submitted file goes once the
// task is on disk. False also when the save failed.
bool ImportTaskFile(const ImportContext& context, std::string_view fileName);

}  // namespace k5
