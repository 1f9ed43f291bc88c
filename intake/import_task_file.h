#pragma once

#include <functional>
#include <string_view>

#include "core/line_cipher.h"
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

// Queues the task of a file in the input queue folder, named by its plain file name. A file
// that cannot be read is logged and deleted (true); one that is still open in another program
// is logged and left in place (false). A file that may not be queued, or whose values do not
// convert, is logged and deleted (false) and leaves the stores and the task counter as they
// were. Otherwise the task and step rows go in, the counter advances, the run folder gets its
// files and a copy of the task file, the counter and the queue database are saved, and the
// file is deleted (true, even when one of these later steps fails: each is logged). A name
// that is no plain file name gives false and touches nothing; a name that matches no file
// gives true.
bool ImportTaskFile(const ImportContext& context, std::string_view fileName);

}  // namespace k5
