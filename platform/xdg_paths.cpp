#include "platform/xdg_paths.h"

#include <cstdlib>
#include <string_view>

namespace k5::platform {

namespace {

// An XDG variable counts only when it holds an absolute path.
std::string XdgFolder(const char* variable, std::string_view homeRelative) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/" + std::string(homeRelative);
}

}  // namespace

std::string ConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }
std::string DataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

}  // namespace k5::platform
