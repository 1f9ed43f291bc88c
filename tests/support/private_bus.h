#pragma once

#include <memory>
#include <optional>
#include <string>

namespace k5::test {

class ChildProcess;

// A session bus of the test's own, so tests that claim the server's bus name can run side by
// side. Its address is set as DBUS_SESSION_BUS_ADDRESS for the life of the object.
class PrivateBus final {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }
  // True when some process owns the name, asked with dbus-send.
  bool HasOwner(const std::string& name) const;

 private:
  std::unique_ptr<ChildProcess> daemon_;
  std::string address_;
  std::optional<std::string> savedAddress_;
  std::string folder_;
};

}  // namespace k5::test
