#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "intake/file_probe.h"
#include "intake/import_burst.h"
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
  // Runs a closure on the event-loop thread later; callable from any thread.
  using Post = ImportBurst::Post;
  // Takes SubmitTask's answer, on the event-loop thread.
  using SubmitDone = ImportBurst::Answer;
  // Takes the credential rule's answer, on the event-loop thread.
  using CredentialsDone = std::function<void(std::string answer)>;

  static constexpr int16_t kServerType = 2;

  // Server, engine, view and logon service must outlive this object, and the event loop
  // behind `post` must take closures for as long as it lives. `probeWait` is the wait for a
  // client that still writes a submitted file.
  ServerTask(Server& server, QueueEngine& engine, ConsoleView& view, LogonService& logon, Post post,
             FileProbeWait probeWait = {});
  ServerTask(const ServerTask&) = delete;
  ServerTask& operator=(const ServerTask&) = delete;
  // Waits for the password checks under way; their answers are "Denied".
  ~ServerTask();

  // Queues the task file of that plain name in the input queue folder. `done` takes what
  // ImportTaskFile answers (true also for a file that could not be read and was deleted),
  // exactly once: for a queued task only once it is on disk, after one save that the tasks
  // submitted meanwhile share.
  void SubmitTask(std::string_view inputQFile, SubmitDone done);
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
  // Makes the folder with its marker; true only when a folder is there afterwards. A path
  // that does not lie inside the queue folder is refused (false, logged). The other three
  // values have no effect.
  bool MkV4Dir(std::string_view user, std::string_view domain, std::string_view path,
               std::string_view securityLevel);
  // The credential rule's answer: at once for any user but the server's own account, else
  // after the logon service has checked the password on the worker thread. `done` runs
  // exactly once. The password is not kept: the worker wipes its copy after the check.
  void ValidateCredentials(std::string_view username, std::string_view password,
                           std::string_view domain, std::string_view cUserId, CredentialsDone done);
  // Clears RepCancel, so that a stopped repeating task is not run again, and cancels the
  // task; false for an unknown key and on any error.
  bool CancelTask(std::string_view taskKey);
  // Undoes the task's hold; false for an unknown key.
  bool ResumeTask(std::string_view taskKey);
  // Holds the task; false for an unknown key.
  bool HoldTask(std::string_view taskKey);
  // Rewrites the task's info file.
  bool WriteTaskInfo(std::string_view infoKey);
  bool TaskExist(std::string_view taskKey) const;

 private:
  // True when the path names a regular ".urf" file directly in the input queue folder.
  bool IsRequestFilePath(std::string_view fName) const;

  Server& server_;
  QueueEngine& engine_;
  LogonService& logon_;
  Post post_;
  ImportContext import_;
  ImportBurst imports_;
  // Answers posted back to the event loop check it, since they may run after this is gone.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
  // Last, so that its checks end while everything above is still there.
  LogonWorker worker_;
};

}  // namespace k5
