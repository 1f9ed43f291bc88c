#pragma once

#include <QObject>
#include <functional>

namespace k5::platform {

// The session-bus name that makes this process the one server of the session. Claiming it
// is atomic, so two servers can never both pass, also while the first is still loading.
class InstanceClaim final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.brennmor.KeldromaServer.Instance")

 public:
  enum class Result { kClaimed, kOtherInstance, kNoBus };

  static constexpr const char* kServiceName = "com.brennmor.KeldromaServer";
  static constexpr const char* kObjectPath = "/com/brennmor/KeldromaServer";
  static constexpr const char* kInterface = "com.brennmor.KeldromaServer.Instance";

  InstanceClaim() = default;
  ~InstanceClaim() override;

  // Claims the name; when another process owns it, asks that one to come forward.
  Result Claim();
  // What an `Activate` call from a later start does in this process.
  void SetActivateHandler(std::function<void()> handler) { activate_ = std::move(handler); }

 public Q_SLOTS:
  Q_SCRIPTABLE void Activate();

 private:
  std::function<void()> activate_;
  bool claimed_ = false;
};

}  // namespace k5::platform
