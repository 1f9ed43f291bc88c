#pragma once

#include <sys/types.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <optional>

namespace k5 {

// The Unix user behind a D-Bus call.
class CallerIdentity {
 public:
  virtual ~CallerIdentity() = default;
  // None when the sender's user cannot be found out.
  virtual std::optional<uid_t> CallerUid(const QDBusConnection& bus,
                                         const QDBusMessage& call) const = 0;
};

// Asks the bus daemon, which learnt each connection's user from the kernel when it connected.
class BusCallerIdentity final : public CallerIdentity {
 public:
  std::optional<uid_t> CallerUid(const QDBusConnection& bus,
                                 const QDBusMessage& call) const override {
    const QDBusConnectionInterface* daemon = bus.interface();
    if (daemon == nullptr || call.service().isEmpty()) return std::nullopt;
    const QDBusReply<uint> uid = daemon->serviceUid(call.service());
    if (!uid.isValid()) return std::nullopt;
    return static_cast<uid_t>(uid.value());
  }
};

}  // namespace k5
