#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ciphers/line_cipher.h"
#include "intake/file_probe.h"

namespace k5 {

class ConsoleView;
class QueueLists;
class SettingsStore;
class TaskCounter;
struct QueuePaths;
struct ReportContext;

// What the import of a task file reads and changes; the server's pieces.
struct ImportContext {
  QueueLists& lists;
  const QueuePaths& paths;
  TaskCounter& counter;
  // The priority settings, the pruning limit and the stored task counter.
  SettingsStore& settings;
  // The class table, log and clock; its lists are `lists`.
  const ReportContext& report;
  ConsoleView& view;
  // Deciphers task files that come in the enciphered container.
  const LineCipherAlphabets& alphabets;
  // Writes the queue database; false when it could not (the save reports that itself).
  std::function<bool()> saveQueueDatabase;
  // How long to wait for a client that still writes the file.
  FileProbeWait probeWait = {};
};

// A task that is in the stores and has its run folder, but is not on disk yet: its submitted
// file goes once the counter and the queue database are saved.
struct QueuedTaskFile {
  std::string taskKey;
  std::string path;
};

// What QueueTaskFile did: ImportTaskFile's answer, and the task still to be committed.
struct TaskFileIntake {
  bool answer = false;
  std::optional<QueuedTaskFile> queued;
};

// Queues the task of a file in the input queue folder, named by its plain file name. A file
// that cannot be read is logged and deleted (true); one that is still open in another program
// is logged and left in place (false). A file that may not be queued, or whose values do not
// convert, is logged and deleted (false) and leaves the stores and the task counter as they
// were. Otherwise the task and step rows go in, the counter advances and the run folder gets
// its files and a copy of the task file (true, even when one of these later steps fails: each
// is logged); the task is then to be committed. A name that is no plain file name gives false
// and touches nothing; a name that matches no file gives true.
TaskFileIntake QueueTaskFile(const ImportContext& context, std::string_view fileName);

// Puts queued tasks on disk together: refreshes the console, saves the counter and the queue
// database once, and only then deletes their submitted files. Each failure is logged.
void CommitQueuedTasks(const ImportContext& context, const std::vector<QueuedTaskFile>& tasks);

// QueueTaskFile, and the commit of its task at once.
bool ImportTaskFile(const ImportContext& context, std::string_view fileName);

}  // namespace k5
