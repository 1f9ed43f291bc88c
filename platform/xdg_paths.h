#pragma once

#include <string>

namespace k5::platform {

// $XDG_CONFIG_HOME, else $HOME/.config; no trailing slash.
std::string ConfigHome();
// $XDG_DATA_HOME, else $HOME/.local/share; no trailing slash.
std::string DataHome();

}  // namespace k5::platform
