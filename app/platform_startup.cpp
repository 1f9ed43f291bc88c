/*
 * Hands each start-up question to a platform or core function and translates only the outcome of
 * the instance claim, whose object the caller owns and must keep alive as long as this one.
 */
#include "app/platform_startup.h"

#include "core/startup/os_version_code.h"
#include "platform/autostart_entry.h"
#include "platform/program_folder.h"

namespace k5 {

StartupPlatform::InstanceCheck PlatformStartup::ActivatePreviousInstance() {
  switch (claim_.Claim()) {
    case platform::InstanceClaim::Result::kClaimed:
      return InstanceCheck::kFirst;
    case platform::InstanceClaim::Result::kOtherInstance:
      return InstanceCheck::kOtherActivated;
    case platform::InstanceClaim::Result::kNoBus:
      break;
  }
  // Reached for kNoBus and for a value outside the enumeration, so each path returns.
  return InstanceCheck::kNoBus;
}

uint8_t PlatformStartup::GetOSVersionCode() { return k5::GetOSVersionCode(); }

int PlatformStartup::WriteAutostartEntry(std::string_view programPath) {
  return platform::WriteAutostartEntry(programPath);
}

int PlatformStartup::DeleteAutostartEntry() { return platform::DeleteAutostartEntry(); }

std::string PlatformStartup::ProgramFolder() { return platform::ProgramFolder(); }

}  // namespace k5
