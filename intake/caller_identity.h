#pragma once

#include <sys/types.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

namespace k5 {

// The Unix user behind a D-Bus call.
class CallerIdentity {
 public:
  virtual ~CallerIdentity() = default;
  // None when the sender's user cannot be found out.
  virtual std::optional<uid_t> CallerUid(const QDBusConnection& bus, const QDBusMessage& call) = 0;
};

// Asks the bus daemon, which learnt each connection's user from the kernel when it connected,
// once per sender: a unique bus name is never given to another connection, so its user stays
// what it was, and a call need not wait for a round trip to the daemon.
class BusCallerIdentity final : public CallerIdentity {
 public:
  // The daemon's answer for one unique bus name.
  using Lookup = std::function<std::optional<uid_t>(const QDBusConnection&, const QString&)>;

  // Past this many senders the names are forgotten and looked up again: each client that
  // connects brings a new name.
  static constexpr qsizetype kMostKnownSenders = 4096;

  explicit BusCallerIdentity(Lookup lookup = AskDaemon) : lookup_(std::move(lookup)) {}

  std::optional<uid_t> CallerUid(const QDBusConnection& bus, const QDBusMessage& call) override {
    const QString sender = call.service();
    if (sender.isEmpty()) return std::nullopt;
    if (const auto known = known_.constFind(sender); known != known_.cend()) return *known;
    const std::optional<uid_t> uid = lookup_(bus, sender);
    if (!uid) return std::nullopt;
    if (known_.size() >= kMostKnownSenders) known_.clear();
    known_.insert(sender, *uid);
    return uid;
  }

  static std::optional<uid_t> AskDaemon(const QDBusConnection& bus, const QString& sender) {
    const QDBusConnectionInterface* daemon = bus.interface();
    if (daemon == nullptr) return std::nullopt;
    const QDBusReply<uint> uid = daemon->serviceUid(sender);
    if (!uid.isValid()) return std::nullopt;
    return static_cast<uid_t>(uid.value());
  }

 private:
  Lookup lookup_;
  QHash<QString, uid_t> known_;
};

}  // namespace k5
