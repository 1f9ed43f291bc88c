/*
 * Decides by text alone whether a name stands for the server's own account and, if it does, turns
 * the outcome of the password check into the client's answer, with the reason of a failure kept to
 * the log.
 */
#include "intake/logon_rule.h"

#include <exception>

#include "core/log/server_log.h"
#include "core/text/ascii_case.h"

namespace k5 {

namespace {

constexpr std::string_view kServerAccountName = "$HOSTPRINC$";
constexpr const char* kLogonFailed = "Unknown Error Occurred On Logon Procedure.\n\n";

}  // namespace

std::string SplitUserAtDomain(std::string_view name, std::string& userPart) {
  const size_t at = name.find('@');
  if (at == std::string_view::npos) return std::string(name);
  userPart = std::string(name.substr(0, at));
  const std::string_view rest = name.substr(at + 1);
  return std::string(rest.substr(0, rest.find('.')));
}

bool NamesServerAccount(std::string_view username, std::string_view domain) {
  std::string upperDomain = AsciiUpper(domain);
  // With domain "$ads$" the name "$hostprinc$@corp" is split and matches; with domain "CORP" it
  // stays whole and does not.
  if (upperDomain == "$ADS$" || upperDomain == "$LOCALS$") upperDomain.clear();
  std::string user(username);
  // Only the user part decides; the domain that the split gives is not used.
  if (upperDomain.empty() && user.find('@') != std::string::npos) {
    // The view of username is split, not user itself, which is assigned while the name is still
    // being read.
    SplitUserAtDomain(username, user);
  }
  return AsciiUpper(user) == kServerAccountName;
}

std::string LogonAnswerText(const LogonAnswer& answer, const ServerLogFile& log) {
  switch (answer.result) {
    case LogonResult::kGranted:
      return std::string(kLogonGranted);
    case LogonResult::kDenied:
      return std::string(kLogonDenied);
    case LogonResult::kError:
      break;
  }
  log.ServerLog(kLogonFailed + answer.message);
  return std::string(kLogonDenied);
}

std::string ValidateLogon(std::string_view username, std::string_view password,
                          std::string_view domain, std::string_view /*cUserId*/,
                          LogonService& service, const ServerLogFile& log) {
  try {
    if (!NamesServerAccount(username, domain)) return std::string(kLogonOnlyCurrentUser);
    return LogonAnswerText(service.CheckPassword(service.AccountName(), password), log);
  } catch (const std::exception& error) {
    log.ServerLog(kLogonFailed + std::string(error.what()));
    return std::string(kLogonDenied);
  }
}

}  // namespace k5
