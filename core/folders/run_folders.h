#pragma once

#include <span>
#include <string>
#include <string_view>

namespace k5 {

struct QueuePaths;
struct ReportContext;

// Makes the folders of the task's run (domain, user, task name and run folder below the
// queue folder), writes the first report block and ACTIVE.ACT when they are missing, then the
// info file, whose result it gives. A name that cannot be part of a path, or a stored run
// folder that is not the one those names give, fails before anything is written; every
// failure is logged.
bool EnsureTaskFolders(const ReportContext& context, const QueuePaths& paths,
                       std::string_view taskKey);

// The log text for a name the path builder refused, e.g. `The task name "a/b" cannot be
// part of a path.`; control characters show as "?".
std::string RefusedNameText(std::string_view what, std::string_view name);

// A name that became part of a path, with what it names ("user name").
struct NamedPart {
  std::string_view what;
  std::string_view name;
};
// Why the builder refused a path of these parts: the first name that cannot be part of a
// path, else that the path would lie outside the queue folder.
std::string RefusedPathText(std::span<const NamedPart> parts);

}  // namespace k5
