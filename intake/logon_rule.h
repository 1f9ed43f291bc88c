#pragma once

#include <string>
#include <string_view>

#include "platform/logon_service.h"

namespace k5 {

class ServerLogFile;

// The answers of the credential rule, as clients compare them.
inline constexpr std::string_view kLogonGranted = "Granted";
inline constexpr std::string_view kLogonDenied = "Denied";
inline constexpr std::string_view kLogonOnlyCurrentUser =
    "You Can Run Tasks On Keldroma Rovavudu Vidire Only As Current User.";

// For a name of the form user "@" domain ["." more]: sets userPart to the user and gives
// the domain up to its first "."; a name without "@" comes back unchanged, userPart
// untouched.
std::string SplitUserAtDomain(std::string_view name, std::string& userPart);

// True when the name stands for the account the server runs as ("$HOSTPRINC$" in any letter
// case, also as the user part of user "@" domain when no domain is given; "$ADS$" and
// "$LOCALS$" count as no domain), so that the password decides.
bool NamesServerAccount(std::string_view username, std::string_view domain);

// The answer for the outcome of a password check: Granted, else Denied; a check that failed
// is logged with its message.
std::string LogonAnswerText(const LogonAnswer& answer, const ServerLogFile& log);

// The credential rule: the message answer for any user but the server's own account, whose
// password the logon service then checks. The password is used for that check only. cUserId
// has no effect. Any error gives Denied and is logged.
std::string ValidateLogon(std::string_view username, std::string_view password,
                          std::string_view domain, std::string_view cUserId, LogonService& service,
                          const ServerLogFile& log);

}  // namespace k5
