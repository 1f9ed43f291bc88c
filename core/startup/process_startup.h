#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace k5 {

class LogonValues;
class MessageBoxes;
class SettingsStore;

// What start-up needs of the platform, so that the order of its checks can be tested.
class StartupPlatform {
 public:
  enum class InstanceCheck { kFirst, kOtherActivated, kNoBus };

  virtual ~StartupPlatform() = default;
  // Claims the single-instance name, or asks the instance that holds it to come forward.
  virtual InstanceCheck ActivatePreviousInstance() = 0;
  virtual uint8_t GetOSVersionCode() = 0;
  virtual LogonValues& logonValues() = 0;
  virtual int WriteAutostartEntry(std::string_view programPath) = 0;
  virtual int DeleteAutostartEntry() = 0;
  virtual std::string ProgramFolder() = 0;
};

struct StartupResult {
  bool becomeServer = false;
  uint8_t osVersionCode = 0;
  std::string programFolder;
  std::string helpFile;
};

// The checks that decide whether this process becomes the server, in their fixed order:
// OS code, single instance, settings write test, logon values, start-at-logon entry, and
// the LOGON rule. The caller has already left on "/REGISTERCOM".
StartupResult RunStartupChecks(std::string_view argumentText, SettingsStore& settings,
                               StartupPlatform& platform, MessageBoxes& boxes);

// Writes TVal "1" then "2" and reads it back; a failure shows the critical message.
bool CheckRegistryWritable(SettingsStore& settings, MessageBoxes& boxes);

// Flag 1 writes the start-at-logon entry, any other value deletes it. 0, also when there was
// no entry to delete, or the error code of the failure.
int SetAutoStartEntry(int64_t flag, StartupPlatform& platform, std::string_view programFolder);

}  // namespace k5
