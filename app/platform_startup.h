#pragma once

#include "core/startup/process_startup.h"
#include "platform/logon_values.h"
#include "platform/single_instance.h"

namespace k5 {

// Start-up's view of this platform: the bus name, uname, the autostart entry.
class PlatformStartup final : public StartupPlatform {
 public:
  explicit PlatformStartup(platform::InstanceClaim& claim) : claim_(claim) {}

  InstanceCheck ActivatePreviousInstance() override;
  uint8_t GetOSVersionCode() override;
  LogonValues& logonValues() override { return logonValues_; }
  int WriteAutostartEntry(std::string_view programPath) override;
  int DeleteAutostartEntry() override;
  std::string ProgramFolder() override;

 private:
  platform::InstanceClaim& claim_;
  platform::UnavailableLogonValues logonValues_;
};

}  // namespace k5
