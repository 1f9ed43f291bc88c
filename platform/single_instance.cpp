#include "platform/single_instance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace k5::platform {

namespace {
// Long enough for a loading server to take the call; it is queued there in any case.
constexpr int kActivateTimeoutMs = 2000;
}  // namespace

InstanceClaim::~InstanceClaim() {
  if (!claimed_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterObject(kObjectPath);
  bus.unregisterService(kServiceName);
}

InstanceClaim::Result InstanceClaim::Claim() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) return Result::kNoBus;
  // The object is there before the name, so an Activate never finds the name without it.
  if (!bus.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots)) {
    return Result::kNoBus;
  }
  const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
      bus.interface()->registerService(kServiceName, QDBusConnectionInterface::DontQueueService,
                                       QDBusConnectionInterface::DontAllowReplacement);
  if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
    claimed_ = true;
    return Result::kClaimed;
  }
  bus.unregisterObject(kObjectPath);
  if (!reply.isValid()) return Result::kNoBus;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kServiceName, kObjectPath, kInterface, "Activate");
  call.setAutoStartService(false);
  bus.call(call, QDBus::Block, kActivateTimeoutMs);
  return Result::kOtherInstance;
}

void InstanceClaim::Activate() {
  if (activate_) activate_();
}

}  // namespace k5::platform
