#include "platform/autostart_entry.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/xdg_paths.h"

namespace k5::platform {

namespace {

// Quotes the path for an Exec line: inside double quotes the characters " ` $ \ take a
// backslash, and % is doubled so that it is no field code.
std::string QuoteExecArgument(std::string_view argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\"";
}

// The escapes of a desktop-entry string value, applied on top of the Exec quoting.
std::string EscapeStringValue(std::string_view value) {
  std::string escaped;
  for (const char c : value) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\r':
        escaped += "\\r";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace

std::string AutostartEntryPath() { return ConfigHome() + "/autostart/keldroma-server.desktop"; }

std::string AutostartEntryText(std::string_view programPath) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Keldroma Server\n"
         "Exec=" +
         EscapeStringValue(QuoteExecArgument(programPath) + " LOGON") +
         "\n"
         "Terminal=false\n";
}

int WriteAutostartEntry(std::string_view programPath) {
  const std::filesystem::path path = AutostartEntryPath();
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return error.value();
  return WriteFileAtomically(path.string(), AutostartEntryText(programPath));
}

int DeleteAutostartEntry() {
  std::error_code error;
  if (std::filesystem::remove(AutostartEntryPath(), error)) return 0;
  return error ? error.value() : ENOENT;
}

}  // namespace k5::platform
