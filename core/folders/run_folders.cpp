/*
 * Brings a task's run folder on disk in line with its row in the task store. EnsureTaskFolders
 * reads the names, builds and checks the paths, creates the levels from the domain down, and then
 * adds the first report block, the active marker and the info file. Problems are raised as
 * exceptions inside it and logged in one place; the two text helpers word the refusals.
 */
#include "core/folders/run_folders.h"

#include <exception>
#include <optional>
#include <stdexcept>

#include "core/files/folder_probes.h"
#include "core/files/queue_paths.h"
#include "core/files/run_folder_path.h"
#include "core/folders/active_marker.h"
#include "core/folders/task_folder.h"
#include "core/folders/task_info_file.h"
#include "core/folders/task_report.h"
#include "core/log/server_log.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_status.h"

namespace k5 {

namespace {

// Strips repeated slashes but leaves a lone root: "/q//" becomes "/q" and "/" stays.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The names of one run as the task row holds them.
struct RunNames {
  std::string domain;
  std::string userName;
  std::string taskName;
  std::string jobReport;
  std::string id;
  std::string runFolder;
};

}  // namespace

std::string RefusedNameText(std::string_view what, std::string_view name) {
  std::string shown(name);
  for (char& c : shown) {
    // Without the unsigned cast, bytes from 128 up could be negative, fall below 32 and turn UTF-8
    // letters into "?".
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) c = '?';
  }
  return "The " + std::string(what) + " \"" + shown + "\" cannot be part of a path.";
}

std::string RefusedPathText(std::span<const NamedPart> parts) {
  for (const NamedPart& part : parts) {
    if (!IsSafePathPart(part.name)) return RefusedNameText(part.what, part.name);
  }
  return "The folder would lie outside the queue folder.";
}

bool EnsureTaskFolders(const ReportContext& context, const QueuePaths& paths,
                       std::string_view taskKey) {
  try {
    const QueueLists& lists = context.lists;
    const auto read = [&](std::string_view field) { return lists.GFL(kTaskStore, taskKey, field); };
    const RunNames names{
        read(field::kDomain),    read(field::kUserName), lists.taskStore().Row(taskKey).Text(),
        read(field::kJobReport), read(field::kID),       read(field::kRF)};

    // Every path is checked before the first folder is made.
    const auto runFolder =
        RunFolderPath(paths.QueuePath, names.domain, names.userName, names.taskName, names.id);
    if (!runFolder) {
      const NamedPart parts[] = {{"domain name", names.domain},
                                 {"user name", names.userName},
                                 {"task name", names.taskName},
                                 {"task ID", names.id}};
      throw std::runtime_error(RefusedPathText(parts));
    }
    // The report and info writers take the folder from the row's stored field, not from this path.
    // The two must match, or those files would land outside the folder made here. Trailing slashes
    // in the stored text do not count as a difference.
    if (WithoutTrailingSlash(names.runFolder) != *runFolder) {
      throw std::runtime_error("The run folder \"" + names.runFolder +
                               "\" is not the task's folder \"" + *runFolder + "\".");
    }
    const auto report = TaskReportPath(*runFolder, names.jobReport);
    if (!report) throw std::runtime_error(RefusedNameText("report name", names.jobReport));
    const std::string marker = *FileInFolder(*runFolder, kActiveMarkerName);

    const std::string domainFolder = WithoutTrailingSlash(paths.QueuePath) + "/" + names.domain;
    const std::string userFolder = domainFolder + "/" + names.userName;
    // Parents come before children, since CreateTaskFolder needs an existing parent. It logs its
    // own failures.
    for (const std::string& level :
         {domainFolder, userFolder, userFolder + "/" + names.taskName, *runFolder}) {
      CreateTaskFolder(level, context.log, context.clock);
    }
    // A report that is already there is left alone, so a repeated call adds no second waiting
    // block. Slot -1 sends the block to the report file, where the position is not used.
    if (FindFirstName(*report).empty()) {
      WriteTaskReport(context, taskKey, status::kWaiting, false, "", -1, kReportEnd);
    }
    if (FindFirstName(marker).empty()) {
      if (const std::error_code error = WriteActiveMarker(*runFolder)) {
        throw std::runtime_error(error.message());
      }
    }
    // Unlike the report and the marker, the info file is written on each successful pass, so it
    // follows the task's current values.
    return WriteTaskInfoFile(context, taskKey);
  } catch (const std::exception& error) {
    context.log.ServerLog(std::string("Error occurred while checking the task's folders!\n") +
                          error.what());
    return false;
  }
}

}  // namespace k5
