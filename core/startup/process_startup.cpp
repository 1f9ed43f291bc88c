/*
 * Runs the start-up checks in sequence and gathers what they find in one result. becomeServer
 * starts false and is set only at the last step, so each early return means that this process does
 * not become the server, with just the fields filled so far. The instance check comes before the
 * first write, so a second instance leaves the settings, the logon values and the start-at-logon
 * entry alone.
 */
#include "core/startup/process_startup.h"

#include <cerrno>

#include "core/console_view.h"
#include "core/startup/auto_logon.h"
#include "core/startup/command_line.h"
#include "core/startup/settings_keys.h"
#include "platform/settings_store.h"

namespace k5 {

namespace {
constexpr std::string_view kServerProgram = "/K5Serv";
constexpr std::string_view kHelpFileName = "/K5SERVER.HLP";
}  // namespace

bool CheckRegistryWritable(SettingsStore& settings, MessageBoxes& boxes) {
  const int first = WriteSetting(settings, setting::kTVal, "1");
  const int second = WriteSetting(settings, setting::kTVal, "2");
  // Both writes must report 0 and the second value must come back. The key's default is empty, so
  // a missing value fails too. The "2" stays in the store.
  if (first == 0 && second == 0 && ReadSetting(settings, setting::kTVal) == "2") return true;
  boxes.ShowMessage(
      "Keldroma Server cannot write to registry. It is possible you don't have sufficient "
      "security permissions.",
      MessageIcon::kCritical);
  return false;
}

int SetAutoStartEntry(int64_t flag, StartupPlatform& platform, std::string_view programFolder) {
  if (flag == 1) {
    // The constant brings its own slash: the folder "/opt/k5" gives "/opt/k5/K5Serv".
    return platform.WriteAutostartEntry(std::string(programFolder) + std::string(kServerProgram));
  }
  const int code = platform.DeleteAutostartEntry();
  // No entry to delete is what deleting it was for.
  return code == ENOENT ? 0 : code;
}

StartupResult RunStartupChecks(std::string_view argumentText, SettingsStore& settings,
                               StartupPlatform& platform, MessageBoxes& boxes) {
  StartupResult result;
  result.osVersionCode = platform.GetOSVersionCode();

  switch (platform.ActivatePreviousInstance()) {
    case StartupPlatform::InstanceCheck::kFirst:
      break;
    case StartupPlatform::InstanceCheck::kOtherActivated:
      return result;
    case StartupPlatform::InstanceCheck::kNoBus:
      // Without the bus name nothing keeps a second server off the same queue.
      boxes.ShowMessage("Keldroma Server cannot reach the session bus.", MessageIcon::kCritical);
      return result;
  }

  if (!CheckRegistryWritable(settings, boxes)) return result;

  // The machine's logon values follow the setting; a failure changes nothing here.
  if (ReadWholeSetting(settings, setting::kLogonEn) == 1) {
    // Empty arguments change the flag alone and keep the stored user, domain and password; the
    // blanks in the other branch empty all three along with setting the flag to 0.
    SetAutoLogon(platform.logonValues(), 1, "", "", "");
  } else {
    SetAutoLogon(platform.logonValues(), 0, " ", " ", " ");
  }

  result.programFolder = platform.ProgramFolder();
  // Read once, so that the entry written or deleted below and the logon rule after it follow the
  // same value.
  const int64_t startServ = ReadWholeSetting(settings, setting::kStartServ);
  // A failure here changes nothing: start-up goes on.
  SetAutoStartEntry(startServ, platform, result.programFolder);
  // A logon start with the setting off can come from an entry left behind, which the call above
  // has just tried to delete. A start with other arguments goes on whatever the setting is.
  if (IsLogonStart(argumentText) && startServ != 1) return result;

  result.helpFile = result.programFolder + std::string(kHelpFileName);
  result.becomeServer = true;
  return result;
}

}  // namespace k5
