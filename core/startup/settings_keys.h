#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace k5 {

class SettingsStore;

// The three sections of the settings store.
namespace section {
inline constexpr std::string_view kServerSettings = "ServerSettings";
inline constexpr std::string_view kSettings = "Settings";
inline constexpr std::string_view kStartSet = "StartSet";
}  // namespace section

// A setting with the default its readers use when it is missing.
struct SettingKey {
  std::string_view section;
  std::string_view name;
  std::string_view fallback;
};

// Every key of the server. Where the options dialog shows another default than its
// readers use, the dialog's stands beside it as ...DialogDefault.
namespace setting {
// ServerSettings: step launch
inline constexpr SettingKey kQWP{section::kServerSettings, "QWP", "P22"};
inline constexpr SettingKey kConsMode{section::kServerSettings, "ConsMode", "7"};
inline constexpr SettingKey kBufH{section::kServerSettings, "BufH", "800"};
inline constexpr SettingKey kBufW{section::kServerSettings, "BufW", "600"};
inline constexpr SettingKey kSBS{section::kServerSettings, "SBS", "2048"};
inline constexpr SettingKey kMSFS{section::kServerSettings, "MSFS", "1024"};
inline constexpr std::string_view kMSFSDialogDefault = "1000";
inline constexpr SettingKey kMLS{section::kServerSettings, "MLS", "256"};
inline constexpr SettingKey kCSEnabled{section::kServerSettings, "CSEnabled", "1"};
inline constexpr SettingKey kCSTimeDelay{section::kServerSettings, "CSTimeDelay", "200"};
// Written as "1" by the options dialog; nothing reads the stored value.
inline constexpr SettingKey kMaxRunJobs{section::kServerSettings, "Max Run Jobs", "1"};
// ServerSettings: import priorities by task-file priority code 2 to 5
inline constexpr SettingKey kJQPL{section::kServerSettings, "JQPL", "100"};
inline constexpr SettingKey kJQPN{section::kServerSettings, "JQPN", "200"};
inline constexpr SettingKey kJQPH{section::kServerSettings, "JQPH", "300"};
inline constexpr SettingKey kJQPIE{section::kServerSettings, "JQPIE", "500"};
// ServerSettings: run folders, diagnostics, retention
inline constexpr SettingKey kCLF{section::kServerSettings, "CLF", "10"};
inline constexpr SettingKey kDiagC{section::kServerSettings, "DiagC", "5000"};
inline constexpr SettingKey kTIQH{section::kServerSettings, "TIQH", "1"};
inline constexpr SettingKey kTIQM{section::kServerSettings, "TIQM", "0"};
// ServerSettings: start-up
inline constexpr SettingKey kStartServ{section::kServerSettings, "StartServ", "0"};
inline constexpr SettingKey kStartQ{section::kServerSettings, "StartQ", "1"};
inline constexpr SettingKey kLogonEn{section::kServerSettings, "LogonEn", "0"};
inline constexpr SettingKey kTVal{section::kServerSettings, "TVal", ""};
// ServerSettings: written by the options dialog, read by nobody
inline constexpr SettingKey kALOUser{section::kServerSettings, "ALOUser", ""};
inline constexpr SettingKey kALODomain{section::kServerSettings, "ALODomain", ""};
inline constexpr SettingKey kALOP{section::kServerSettings, "ALOP", ""};
inline constexpr SettingKey kServAdm{section::kServerSettings, "ServAdm", ""};
inline constexpr SettingKey kServUsers{section::kServerSettings, "ServUsers", ""};
// ServerSettings: the queue
inline constexpr SettingKey kServPath{section::kServerSettings, "ServPath", ""};
inline constexpr SettingKey kJobNumber{section::kServerSettings, "JobNumber", "0"};

// StartSet: the main window's placement, twips
inline constexpr SettingKey kMainLeft{section::kStartSet, "MainLeft", "1000"};
inline constexpr SettingKey kMainTop{section::kStartSet, "MainTop", "1000"};
inline constexpr SettingKey kMainWidth{section::kStartSet, "MainWidth", "10000"};
inline constexpr SettingKey kMainHeight{section::kStartSet, "MainHeight", "8000"};
inline constexpr SettingKey kWinState{section::kStartSet, "WinState", "0"};

// Settings: "Show-" & field key marks a task column shown ("1") or hidden; default "1".
inline constexpr std::string_view kShowColumnPrefix = "Show-";
inline constexpr std::string_view kShowColumnFallback = "1";

// Console
// The program the about box starts for system information; empty looks for a known tool.
inline constexpr SettingKey kSystemInfoProgram{section::kSettings, "SystemInfoProgram", ""};
// The support desk's address, the first line of every trouble ticket.
inline constexpr SettingKey kSupportAddress{section::kSettings, "SupportAddress",
                                            "support@brennmor.example"};

// ServerSettings: cipher keys
// The defaults are the keys built into the program; the clients that write task files must
// use the same line cipher alphabets.
inline constexpr SettingKey kBlockCipherKey{section::kServerSettings, "BlockCipherKey",
                                            "q't:!vU/L.;WB2#"};
// The 40 positions as hexadecimal text, two digits each.
inline constexpr SettingKey kBlockCipherPermutation{
    section::kServerSettings, "BlockCipherPermutation",
    "06251A122223030B201F18070E100F130211261B27000919040C0D161D21051E08240115140A1C17"};
inline constexpr SettingKey kLineCipherAlphabet1{
    section::kServerSettings, "LineCipherAlphabet1",
    "NuIdGh)[fP'+=LRq;1bJ%t2$!?F`i|A,_XHWU]6#53n4jrgBoD}peksV&0yw(mCM"};
inline constexpr SettingKey kLineCipherAlphabet2{
    section::kServerSettings, "LineCipherAlphabet2",
    "W-erK:/@,.{Rtl*$`gXDJ}[8%^9hjZ'yQYmP]O(uLc+=!b0fsS5VFd?wiG41;EBT"};
inline constexpr SettingKey kLineCipherAlphabet3{
    section::kServerSettings, "LineCipherAlphabet3",
    "S3oQgO}6UDpy?tLfuzqYC[rKVx)c*j',4WkB&TFe!^0lA@s`{vM/w;P:b-#+%(.h"};
inline constexpr SettingKey kLineCipherAlphabet4{
    section::kServerSettings, "LineCipherAlphabet4",
    "'WN@R|P!FEy_/[K`L6+C{8jJBOh0MTQ9z?*dHotcs41ADvg3:]XZ#fqIU5alx2}n"};
inline constexpr SettingKey kLineCipherAlphabet5{
    section::kServerSettings, "LineCipherAlphabet5",
    "q_C$gk0jKVMXPHil).t8]Qn7,b}/3^&5=+rL*SoG;[2Uexd6@mDWO`uAa-'941yw"};
inline constexpr SettingKey kLineCipherAlphabet6{
    section::kServerSettings, "LineCipherAlphabet6",
    "M#WF{|69Vmt@Tqs.Iv?7^]aAY`-)}iwL*h:b=5KzXOZ(J+RnDfSk_x3;GlN'U1gj"};
}  // namespace setting

// The stored text, or the key's default when it is missing.
std::string ReadSetting(const SettingsStore& settings, const SettingKey& key);
// The stored text as a whole number. A value that is no whole number (a hand edit) counts
// as missing, so the key's default applies.
int64_t ReadWholeSetting(const SettingsStore& settings, const SettingKey& key);
// Writes the text; 0 on success, else the store's error code.
int WriteSetting(SettingsStore& settings, const SettingKey& key, std::string_view value);

}  // namespace k5
