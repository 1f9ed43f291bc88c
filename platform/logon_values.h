#pragma once

#include <string_view>

namespace k5 {

// The machine-wide automatic-logon values, opened for one write session.
class LogonValues {
 public:
  virtual ~LogonValues() = default;
  // 0 when the values are open for writing, else an error code.
  virtual int Open() = 0;
  virtual int Write(std::string_view name, std::string_view value) = 0;
  virtual void Close() = 0;
};

namespace platform {

// This platform keeps no automatic-logon values a user may write: opening them fails.
class UnavailableLogonValues final : public LogonValues {
 public:
  int Open() override;
  int Write(std::string_view name, std::string_view value) override;
  void Close() override {}
};

}  // namespace platform
}  // namespace k5
