#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "intake/commit_burst.h"
#include "intake/import_task_file.h"
#include "platform/logon_worker.h"

namespace k5 {

class ConsoleView;
class QueueEngine;
class Server;

// The server's programmatic interface for client programs: submit task files, hold, resume,
// cancel and query tasks, rewrite a task's info file, make folders, check a user, and read
// the server's type, version and queue folder. Each member is a thin layer over an operation
// of the store, the engine or the intake, keeps no state of its own, and never lets an error
// out: a failure is false or "Denied". Who may call is the transport's business. Members are
// called on the event-loop thread, between the ticks.
class ServerTask final {
 public:
  // Runs a closure on the event-loop thread once the delay has passed; callable from any
  // thread.
  using Post = CommitBurst::Post;
  // Takes the answer of a call that changes the queue, on the event-loop thread.
  using ChangeDone = CommitBurst::Answer;
  // Takes the credential rule's answer, on the event-loop thread.
  using CredentialsDone = std::function<void(std::string answer)>;

  static constexpr int16_t kServerType = 2;
  // Password checks take seconds each, one after another: past this many waiting, a caller
  // would wait longer than a client waits for its answer.
  static constexpr size_t kMostWaitingChecks = 8;

  // Server, engine, view and logon service must outlive this object, and the event loop
  // behind `post` must take closures for as long as it lives. `probeWait` is the wait for a
  // client that still writes a submitted file; its probes are posted, never slept.
  ServerTask(Server& server, QueueEngine& engine, ConsoleView& view, LogonService& logon, Post post,
             FileProbeWait probeWait = {});
  ServerTask(const ServerTask&) = delete;
  ServerTask& operator=(const ServerTask&) = delete;
  // Waits for the password checks under way; their answers are "Denied".
  ~ServerTask();

  // Queues the task file of that plain name in the input queue folder. `done` takes what
  // ImportTaskFile answers (true also for a file that could not be read and was removed),
  // exactly once: for a queued task only once it is on disk, after one save that the changes
  // made meanwhile share, and false when that save failed.
  void SubmitTask(std::string_view inputQFile, ChangeDone done);
  int16_t ServerType() const { return kServerType; }
  // Major, minor and revision, joined by ".".
  std::string ServerVersion() const;
  // The queue folder, ending in "/".
  std::string QueueLocation() const;
  // "" handles every request file of the input queue folder. Otherwise the path of one
  // request file: it must end in ".urf", be a regular file and lie directly in the input
  // queue folder, however the path names that folder; it is handled and deleted. False for
  // any other path (nothing is touched) and when the deletion fails.
  bool RaiseChkIfReq(std::string_view fName);
  // Makes the folder with its marker; true only when a folder is there afterwards. Only the
  // tasks' part of the queue folder is open to it, from the domain level down: a path that
  // does not lie there, in the queue folder itself or in one of its own subfolders, is refused
  // (false, logged). The other three values have no effect.
  bool MkV4Dir(std::string_view user, std::string_view domain, std::string_view path,
               std::string_view securityLevel);
  // The credential rule's answer: at once for any user but the server's own account, else
  // after the logon service has checked the password on the worker thread; "Denied" at once,
  // logged, while kMostWaitingChecks checks wait already. `done` runs exactly once. The
  // password is not kept: the worker wipes its copy after the check.
  void ValidateCredentials(std::string_view username, std::string_view password,
                           std::string_view domain, std::string_view cUserId, CredentialsDone done);
  // Clears RepCancel, so that a stopped repeating task is not run again, and cancels the
  // task, which is saved before the answer; false for an unknown key, on any error and when
  // the save failed.
  bool CancelTask(std::string_view taskKey);
  // Undoes the task's hold; `done` takes true once the change is on disk, false for an
  // unknown key, a task that is not held and a failed save.
  void ResumeTask(std::string_view taskKey, ChangeDone done);
  // Holds the task; `done` takes true once the change is on disk, false for an unknown key,
  // a task that cannot be held and a failed save.
  void HoldTask(std::string_view taskKey, ChangeDone done);
  // Rewrites the task's info file.
  bool WriteTaskInfo(std::string_view infoKey);
  bool TaskExist(std::string_view taskKey) const;

 private:
  // True when the path names a regular ".urf" file directly in the input queue folder.
  bool IsRequestFilePath(std::string_view fName) const;
  // True when the path lies in the tasks' part of the queue folder.
  bool IsTaskFolderPath(std::string_view path) const;
  // The answer of a call that made a change or not: once the change is on disk.
  void AnswerOnceSaved(bool changed, ChangeDone done);
  // Hands the password to the worker; false, with `done` not called, when too many checks
  // wait already.
  bool CheckPassword(std::string_view password, const CredentialsDone& done);

  Server& server_;
  QueueEngine& engine_;
  LogonService& logon_;
  Post post_;
  ImportContext import_;
  CommitBurst commits_;
  // Answers posted back to the event loop check it, since they may run after this is gone.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
  // Last, so that its checks end while everything above is still there.
  LogonWorker worker_;
};

}  // namespace k5
