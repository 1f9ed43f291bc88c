/*
 * Exposes a ServerTask on the bus and turns each bus call into a call on it. A slot first asks
 * CallerAllowed, which compares the caller's uid with the server's own, and only then converts its
 * texts to UTF-8 and forwards them. Quick members return the task's result directly, while slow
 * ones mark the reply as delayed and hand the task a closure that sends it later. Property getters
 * skip the caller check. Register and Unregister share the connection's name and a flag, so the
 * destructor can take the object off the bus.
 */
#include "intake/server_task_adaptor.h"

#include <string.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusMessage>
#include <QMetaObject>
#include <QTimer>
#include <optional>
#include <string>
#include <utility>

#include "core/log/server_log.h"
#include "intake/caller_identity.h"
#include "intake/logon_rule.h"

namespace k5 {

namespace {

// Bus text is Unicode; the server's text is its bytes in the locale's UTF-8.
std::string Bytes(const QString& text) {
  // The size is passed along, so a NUL inside the text survives instead of ending it.
  const QByteArray utf8 = text.toUtf8();
  return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

// Bytes that are not valid UTF-8 become replacement characters, so such a text does not convert
// back to the same bytes.
QString Text(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

ServerTaskAdaptor::ServerTaskAdaptor(ServerTask& task, CallerIdentity& identity,
                                     const ServerLogFile& log, QObject* parent)
    : QObject(parent), task_(task), identity_(identity), log_(log), serverUid_(::geteuid()) {}

ServerTaskAdaptor::~ServerTaskAdaptor() { Unregister(); }

// A second call while registered gives false and leaves the first registration alone.
bool ServerTaskAdaptor::Register(const QDBusConnection& bus) {
  if (registered_ || !bus.isConnected()) return false;
  // registerObject is not const; the copy is another handle to the same connection.
  QDBusConnection connection(bus);
  if (!connection.registerObject(
          kObjectPath, this,
          QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableProperties)) {
    return false;
  }
  // Unregister finds the connection again by this name, so no handle has to be kept.
  connectionName_ = connection.name();
  registered_ = true;
  return true;
}

void ServerTaskAdaptor::Unregister() {
  if (!registered_) return;
  QDBusConnection(connectionName_).unregisterObject(kObjectPath);
  registered_ = false;
}

ServerTask::Post ServerTaskAdaptor::PostToEventLoop() {
  QCoreApplication* const application = QCoreApplication::instance();
  return [application](std::chrono::milliseconds delay, std::function<void()> closure) {
    // Queued first, so that the timer is made on the event loop's own thread.
    QMetaObject::invokeMethod(
        application,
        [application, delay, closure = std::move(closure)] {
          // With a delay of 0 the closure runs in this queued call, never inside the caller's own
          // stack. With 250 ms the wait starts when the loop reaches this point, not when the post
          // was made.
          if (delay.count() == 0) {
            closure();
          } else {
            QTimer::singleShot(delay, application, closure);
          }
        },
        Qt::QueuedConnection);
  };
}

// Must run inside a slot that was called over the bus: connection and message belong to the
// current call, so both are copied into the closure before the slot returns.
ServerTask::ChangeDone ServerTaskAdaptor::DelayedAnswer() {
  setDelayedReply(true);
  return [bus = connection(), call = message()](bool accepted) {
    bus.send(call.createReply(accepted));
  };
}

bool ServerTaskAdaptor::CallerAllowed(std::string_view member) {
  // Stays empty for a local call or when the identity lookup finds no uid, and an empty uid is
  // refused. With a server uid of 1000, a caller of 1001 is logged as "uid 1001".
  std::optional<uid_t> uid;
  if (calledFromDBus()) uid = identity_.CallerUid(connection(), message());
  if (uid && *uid == serverUid_) return true;
  const std::string caller = uid ? "uid " + std::to_string(*uid) : "a caller of unknown uid";
  log_.ServerLog("Refused a call of " + std::string(member) + " from " + caller + ".");
  return false;
}

qint16 ServerTaskAdaptor::serverType() const { return task_.ServerType(); }

QString ServerTaskAdaptor::serverVersion() const { return Text(task_.ServerVersion()); }

QString ServerTaskAdaptor::queueLocation() const { return Text(task_.QueueLocation()); }

bool ServerTaskAdaptor::SubmitTask(const QString& InputQFile) {
  if (!CallerAllowed("SubmitTask")) return false;
  task_.SubmitTask(Bytes(InputQFile), DelayedAnswer());
  // Qt drops this value because the reply is delayed; the caller gets what the closure sends.
  return false;
}

bool ServerTaskAdaptor::RaiseChkIfReq(const QString& FName) {
  return CallerAllowed("RaiseChkIfReq") && task_.RaiseChkIfReq(Bytes(FName));
}

bool ServerTaskAdaptor::MkV4Dir(const QString& User, const QString& Domain, const QString& Path,
                                const QString& SecurityLevel) {
  return CallerAllowed("MkV4Dir") &&
         task_.MkV4Dir(Bytes(User), Bytes(Domain), Bytes(Path), Bytes(SecurityLevel));
}

QString ServerTaskAdaptor::ValidateCredentials(const QString& Username, const QString& Password,
                                               const QString& Domain, const QString& CUserID) {
  // Returns before the reply is marked as delayed, so this text itself is the answer.
  if (!CallerAllowed("ValidateCredentials")) return Text(kLogonDenied);
  setDelayedReply(true);
  // Held in a named buffer, unlike the other arguments, so that it can be overwritten once the
  // task has been called.
  QByteArray password = Password.toUtf8();
  task_.ValidateCredentials(
      Bytes(Username), std::string_view(password.constData(), static_cast<size_t>(password.size())),
      Bytes(Domain), Bytes(CUserID), [bus = connection(), call = message()](std::string answer) {
        bus.send(call.createReply(Text(answer)));
      });
  // The worker has its own copy.
  ::explicit_bzero(password.data(), static_cast<size_t>(password.size()));
  return {};
}

bool ServerTaskAdaptor::CancelTask(const QString& TaskKey) {
  return CallerAllowed("CancelTask") && task_.CancelTask(Bytes(TaskKey));
}

bool ServerTaskAdaptor::ResumeTask(const QString& TaskKey) {
  if (!CallerAllowed("ResumeTask")) return false;
  task_.ResumeTask(Bytes(TaskKey), DelayedAnswer());
  return false;
}

bool ServerTaskAdaptor::HoldTask(const QString& TaskKey) {
  if (!CallerAllowed("HoldTask")) return false;
  task_.HoldTask(Bytes(TaskKey), DelayedAnswer());
  return false;
}

bool ServerTaskAdaptor::WriteTaskInfo(const QString& InfoKey) {
  return CallerAllowed("WriteTaskInfo") && task_.WriteTaskInfo(Bytes(InfoKey));
}

bool ServerTaskAdaptor::TaskExist(const QString& TaskKey) {
  return CallerAllowed("TaskExist") && task_.TaskExist(Bytes(TaskKey));
}

}  // namespace k5
