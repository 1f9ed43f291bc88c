#include "platform/pam_logon.h"

#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace k5::platform {

namespace {

// Frees the first `count` replies, wiping the password copies in them first.
void FreeReplies(pam_response* replies, int count) {
  for (int i = 0; i < count; ++i) {
    if (replies[i].resp != nullptr) {
      ::explicit_bzero(replies[i].resp, std::strlen(replies[i].resp));
      std::free(replies[i].resp);
    }
  }
  std::free(replies);
}

// Answers password prompts with the password; notices need no answer. Any other prompt
// (a user name, a question) has no answer here and fails the conversation. PAM frees the
// replies, so each is its own malloc'd copy.
int AnswerWithPassword(int count, const pam_message** messages, pam_response** replies,
                       void* data) {
  if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
  const std::string_view password = *static_cast<const std::string_view*>(data);
  auto* answers = static_cast<pam_response*>(std::calloc(count, sizeof(pam_response)));
  if (answers == nullptr) return PAM_BUF_ERR;
  for (int i = 0; i < count; ++i) {
    switch (messages[i]->msg_style) {
      case PAM_PROMPT_ECHO_OFF:
        answers[i].resp = ::strndup(password.data(), password.size());
        if (answers[i].resp == nullptr) {
          FreeReplies(answers, i);
          return PAM_BUF_ERR;
        }
        break;
      case PAM_TEXT_INFO:
      case PAM_ERROR_MSG:
        break;
      default:
        FreeReplies(answers, i);
        return PAM_CONV_ERR;
    }
  }
  *replies = answers;
  return PAM_SUCCESS;
}

// PAM's answers that mean "this password or account may not log on", as opposed to
// "the check could not be made".
bool IsRefusal(int code) {
  switch (code) {
    case PAM_AUTH_ERR:
    case PAM_USER_UNKNOWN:
    case PAM_MAXTRIES:
    case PAM_CRED_INSUFFICIENT:
    case PAM_ACCT_EXPIRED:
    case PAM_NEW_AUTHTOK_REQD:
    case PAM_PERM_DENIED:
      return true;
    default:
      return false;
  }
}

// The user name of the effective uid, or why there is none.
struct AccountLookup {
  std::string name;
  std::string failure;
};

AccountLookup LookUpAccount() {
  const uid_t uid = ::geteuid();
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0) {
      return {"", "The user database cannot be read: " +
                      std::error_code(error, std::generic_category()).message()};
    }
    if (found == nullptr || found->pw_name == nullptr || found->pw_name[0] == '\0') {
      return {"", "The server's user ID " + std::to_string(uid) + " has no account name."};
    }
    return {found->pw_name, ""};
  }
}

}  // namespace

PamLogonService::PamLogonService(std::string_view serviceName) : serviceName_(serviceName) {}

std::string PamLogonService::AccountName() const { return LookUpAccount().name; }

LogonAnswer PamLogonService::CheckPassword(std::string_view user, std::string_view password) {
  const AccountLookup account = LookUpAccount();
  if (account.name.empty()) return {LogonResult::kError, account.failure};
  if (user != account.name) return {LogonResult::kDenied, ""};
  // PAM takes the password as a C string: a zero byte would cut it short and have a prefix
  // of the text checked instead.
  if (password.empty() || password.find('\0') != std::string_view::npos) {
    return {LogonResult::kDenied, ""};
  }

  std::string_view passwordView = password;
  const pam_conv conversation{AnswerWithPassword, &passwordView};
  pam_handle_t* handle = nullptr;
  int code = ::pam_start(serviceName_.c_str(), account.name.c_str(), &conversation, &handle);
  if (code != PAM_SUCCESS) {
    return {LogonResult::kError, "PAM cannot start the service \"" + serviceName_ +
                                     "\": " + ::pam_strerror(handle, code)};
  }
  const char* step = "authentication";
  code = ::pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  if (code == PAM_SUCCESS) {
    step = "account check";
    code = ::pam_acct_mgmt(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  }
  LogonAnswer answer;
  if (code == PAM_SUCCESS) {
    answer.result = LogonResult::kGranted;
  } else if (IsRefusal(code)) {
    answer.result = LogonResult::kDenied;
  } else {
    answer.result = LogonResult::kError;
    answer.message = "PAM " + std::string(step) + " under the service \"" + serviceName_ +
                     "\" failed: " + ::pam_strerror(handle, code);
  }
  ::pam_end(handle, code);
  return answer;
}

}  // namespace k5::platform
