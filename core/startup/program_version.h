#pragma once

#include <string>

namespace k5 {

inline constexpr int kVersionMajor = 2;
inline constexpr int kVersionMinor = 1;
inline constexpr int kVersionRevision = 1;

// The main window's caption: the application title, a blank, major "." minor ("2.1").
std::string MainWindowCaption();

}  // namespace k5
