/*
 * Turns client calls into operations on the queue and decides when each answer goes out. Queries,
 * cancelling and folder making answer by return value, while submitting, holding and resuming hand
 * their callback to commits_, which answers after a save. A password check leaves the event-loop
 * thread through worker_ and comes back as a closure through post_, where alive_ tells whether
 * this object still exists. A path from a client is resolved and compared with the queue's folders
 * before a request file is deleted or a folder made.
 */
#include "intake/server_task.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "core/files/queue_paths.h"
#include "core/files/run_folder_path.h"
#include "core/folders/task_folder.h"
#include "core/folders/task_info_file.h"
#include "core/log/clipped_text.h"
#include "core/log/server_log.h"
#include "core/server.h"
#include "core/startup/program_version.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "engine/queue_engine.h"
#include "engine/steps/task_hold.h"
#include "intake/input_queue_requests.h"
#include "intake/logon_rule.h"
#include "platform/logon_service.h"

namespace k5 {

namespace {

namespace fs = std::filesystem;

// The folder with every link and "." or ".." step resolved; none for a path without a folder.
std::optional<fs::path> ResolvedFolder(const fs::path& folder) {
  if (folder.empty()) return std::nullopt;
  std::error_code error;
  // Made absolute first because weakly_canonical can leave a path relative when its first element
  // does not exist, and two names of one folder would then compare unequal.
  const fs::path absolute = fs::absolute(folder, error);
  if (error) return std::nullopt;
  fs::path resolved = fs::weakly_canonical(absolute, error);
  if (error) return std::nullopt;
  return resolved;
}

// No error reaches the client: it is logged and the answer is false.
template <typename Call>
bool Guarded(const ServerLogFile& log, std::string_view member, Call call) noexcept {
  try {
    return call();
  } catch (const std::exception& error) {
    // An error may quote what the client sent.
    log.ServerLog("Error occurred while answering a call of " + std::string(member) + "!\n" +
                  ClippedText(error.what()));
    return false;
  }
}

}  // namespace

// commits_ is built from the members import_ and post_, as the parameter post has been moved from
// by then; both must stay declared ahead of it.
ServerTask::ServerTask(Server& server, QueueEngine& engine, ConsoleView& view, LogonService& logon,
                       Post post, FileProbeWait probeWait)
    : server_(server),
      engine_(engine),
      logon_(logon),
      post_(std::move(post)),
      import_{server.lists(),
              server.paths(),
              server.taskCounter(),
              server.settings(),
              engine.engine().report,
              view,
              engine.database().keys.lineAlphabets,
              engine.commit(),
              probeWait,
              &engine.changes()},
      commits_(import_, post_),
      worker_(logon, kMostWaitingChecks) {}

ServerTask::~ServerTask() = default;

void ServerTask::SubmitTask(std::string_view inputQFile, ChangeDone done) {
  // Submit answers through `done` unless the file's reading throws, before anything is queued.
  const bool handed = Guarded(server_.log(), "SubmitTask", [&] {
    // done is passed without a move because the line after Guarded still needs it when Submit
    // throws.
    commits_.Submit(inputQFile, done);
    return true;
  });
  if (!handed) done(false);
}

std::string ServerTask::ServerVersion() const {
  return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
         std::to_string(kVersionRevision);
}

std::string ServerTask::QueueLocation() const { return server_.paths().QueuePath; }

bool ServerTask::IsRequestFilePath(std::string_view fName) const {
  if (!HasRequestFileEnding(fName)) return false;
  const fs::path path{std::string(fName)};
  const std::optional<fs::path> folder = ResolvedFolder(path.parent_path());
  // If the input queue folder itself cannot be resolved, the right side is empty and differs from
  // a found folder, so the path is refused.
  if (!folder || folder != ResolvedFolder(server_.paths().InQueuePath)) return false;
  std::error_code error;
  // symlink_status looks at the entry itself, so a link ending in ".urf" is refused even if it
  // leads to a regular file.
  return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

bool ServerTask::RaiseChkIfReq(std::string_view fName) {
  return Guarded(server_.log(), "RaiseChkIfReq", [&] {
    if (fName.empty()) return CheckInputQueueRequests(server_.paths(), server_.log());
    if (!IsRequestFilePath(fName)) return false;
    const std::string path(fName);
    const bool handled = ProcessRequestFile(path);
    std::error_code error;
    // remove stands first so that the file goes whatever handled says; a file that has vanished
    // meanwhile gives false without setting error.
    return fs::remove(path, error) && handled;
  });
}

bool ServerTask::IsTaskFolderPath(std::string_view path) const {
  const std::string& queue = server_.paths().QueuePath;
  if (!LiesInsideQueue(queue, path)) return false;
  std::error_code error;
  // QueuePath ends in "/", so parent_path drops just that slash: "/q/" becomes "/q", not "/".
  const fs::path root = fs::weakly_canonical(fs::path(queue).parent_path(), error);
  const fs::path target = fs::weakly_canonical(std::string(path), error);
  if (error) return false;
  // With every link resolved, so that no link leads among the server's own folders.
  const fs::path below = target.lexically_relative(root);
  // The first element below the root decides: with root "/q", the path "/q/corp/ann/run" gives
  // "corp/ann/run", and "corp" is compared with the names of the queue's own subfolders.
  return !below.empty() && !IsQueueSubfolderName(below.begin()->string());
}

bool ServerTask::MkV4Dir(std::string_view /*user*/, std::string_view /*domain*/,
                         std::string_view path, std::string_view /*securityLevel*/) {
  return Guarded(server_.log(), "MkV4Dir", [&] {
    // The path comes from the client; the queue's own files are not its to make folders among.
    if (!IsTaskFolderPath(path)) {
      server_.log().ServerLog("Refused to create the folder \"" + ClippedText(path) +
                              "\": it does not lie in the tasks' part of the queue folder.");
      return false;
    }
    return CreateTaskFolder(path, server_.log(), server_.clock());
  });
}

void ServerTask::ValidateCredentials(std::string_view username, std::string_view password,
                                     std::string_view domain, std::string_view /*cUserId*/,
                                     CredentialsDone done) {
  std::string answer;
  try {
    if (!NamesServerAccount(username, domain)) {
      answer = kLogonOnlyCurrentUser;
    } else if (CheckPassword(password, done)) {
      // The reply made in CheckPassword now owes the call of done; going on would answer twice.
      return;
    } else {
      server_.log().ServerLog("Denied a check of credentials at once: " +
                              std::to_string(kMostWaitingChecks) + " checks wait already.");
      answer = kLogonDenied;
    }
  } catch (const std::exception& error) {
    answer = LogonAnswerText({LogonResult::kError, error.what()}, server_.log());
  }
  // Called outside the try block, so that an exception from done itself cannot lead into the catch
  // and on to a second call.
  done(std::move(answer));
}

bool ServerTask::CheckPassword(std::string_view password, const CredentialsDone& done) {
  // The answer is logged and handed on in the event-loop thread, and logged only while this
  // object is there.
  auto reply = [this, alive = std::weak_ptr<const bool>(alive_), done](LogonAnswer logonAnswer) {
    if (alive.expired()) {
      done(std::string(kLogonDenied));
    } else {
      done(LogonAnswerText(logonAnswer, server_.log()));
    }
  };
  // The callback holds its own copies of post_ and reply and touches no member, as it need not run
  // on the event-loop thread. reply owns a copy of done, so the caller can still use its own after
  // a refusal.
  return worker_.Submit(logon_.AccountName(), password,
                        [post = post_, reply = std::move(reply)](LogonAnswer logonAnswer) mutable {
                          post(std::chrono::milliseconds(0),
                               [reply = std::move(reply), logonAnswer = std::move(logonAnswer)] {
                                 reply(logonAnswer);
                               });
                        });
}

bool ServerTask::CancelTask(std::string_view taskKey) {
  return Guarded(server_.log(), "CancelTask", [&] {
    const std::string key(taskKey);
    QueueLists& lists = server_.lists();
    if (!lists.ListItemExists(kTaskStore, key)) return false;
    // Written after the existence check, so that an unknown key changes nothing, and before the
    // cancel, whose save then covers this field too.
    lists.WIN(kTaskStore, key, field::kRepCancel, "0");
    return CancelTaskIfExists(engine_.commands(), key);
  });
}

void ServerTask::AnswerOnceSaved(bool changed, ChangeDone done) {
  if (changed) {
    commits_.AnswerOnceSaved(std::move(done));
  } else {
    done(false);
  }
}

void ServerTask::ResumeTask(std::string_view taskKey, ChangeDone done) {
  const bool resumed = Guarded(server_.log(), "ResumeTask", [&] {
    return TaskExist(taskKey) && ReleaseTaskHold(engine_.commands(), std::string(taskKey));
  });
  AnswerOnceSaved(resumed, std::move(done));
}

void ServerTask::HoldTask(std::string_view taskKey, ChangeDone done) {
  const bool held = Guarded(server_.log(), "HoldTask", [&] {
    return TaskExist(taskKey) && SetTaskHold(engine_.commands(), std::string(taskKey));
  });
  AnswerOnceSaved(held, std::move(done));
}

bool ServerTask::WriteTaskInfo(std::string_view infoKey) {
  return Guarded(server_.log(), "WriteTaskInfo",
                 [&] { return WriteTaskInfoFile(engine_.engine().report, infoKey); });
}

// A failed lookup is logged and reads as an unknown task, so HoldTask and ResumeTask then answer
// false without trying the change.
bool ServerTask::TaskExist(std::string_view taskKey) const {
  return Guarded(server_.log(), "TaskExist",
                 [&] { return server_.lists().ListItemExists(kTaskStore, taskKey); });
}

}  // namespace k5
