#pragma once

#include <sys/types.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <string_view>

#include "intake/server_task.h"

namespace k5 {

class CallerIdentity;
class ServerLogFile;

// ServerTask on the session bus. Only the server's own user may call: a call from any other
// user is logged and answered false or "Denied", and changes nothing. The three properties
// are constants of the running server and answer every caller. No member answers with a
// D-Bus error.
class ServerTaskAdaptor final : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.brennmor.KeldromaServer.ServerTask")
  Q_PROPERTY(qint16 ServerType READ serverType)
  Q_PROPERTY(QString ServerVersion READ serverVersion)
  Q_PROPERTY(QString QueueLocation READ queueLocation)

 public:
  static constexpr const char* kObjectPath = "/com/brennmor/KeldromaServer/ServerTask";
  static constexpr const char* kInterface = "com.brennmor.KeldromaServer.ServerTask";

  // The task, identity and log must outlive the adaptor.
  ServerTaskAdaptor(ServerTask& task, CallerIdentity& identity, const ServerLogFile& log,
                    QObject* parent = nullptr);
  ~ServerTaskAdaptor() override;
  Q_DISABLE_COPY_MOVE(ServerTaskAdaptor)

  // Puts the object on the bus; false when the bus is not there or the path is taken.
  bool Register(const QDBusConnection& bus);
  // Takes it off again; nothing when it is not on a bus.
  void Unregister();

  // Runs closures on the application's event loop once their delay has passed, for
  // ServerTask's commits and retries and its answers from the logon worker. Made once the
  // application object exists, which must outlive every ServerTask given it.
  static ServerTask::Post PostToEventLoop();

  qint16 serverType() const;
  QString serverVersion() const;
  QString queueLocation() const;

 public Q_SLOTS:
  // SubmitTask, ResumeTask and HoldTask are answered through a delayed reply once their
  // change is on disk.
  Q_SCRIPTABLE bool SubmitTask(const QString& InputQFile);
  Q_SCRIPTABLE bool RaiseChkIfReq(const QString& FName);
  Q_SCRIPTABLE bool MkV4Dir(const QString& User, const QString& Domain, const QString& Path,
                            const QString& SecurityLevel);
  // Answered later through a delayed reply when the password is checked.
  Q_SCRIPTABLE QString ValidateCredentials(const QString& Username, const QString& Password,
                                           const QString& Domain, const QString& CUserID);
  Q_SCRIPTABLE bool CancelTask(const QString& TaskKey);
  Q_SCRIPTABLE bool ResumeTask(const QString& TaskKey);
  Q_SCRIPTABLE bool HoldTask(const QString& TaskKey);
  Q_SCRIPTABLE bool WriteTaskInfo(const QString& InfoKey);
  Q_SCRIPTABLE bool TaskExist(const QString& TaskKey);

 private:
  // True for a call over the bus from the server's own user; any other is logged.
  bool CallerAllowed(std::string_view member);
  // The call is answered later, through what this returns.
  ServerTask::ChangeDone DelayedAnswer();

  ServerTask& task_;
  CallerIdentity& identity_;
  const ServerLogFile& log_;
  const uid_t serverUid_;
  QString connectionName_;
  bool registered_ = false;
};

}  // namespace k5
