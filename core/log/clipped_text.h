#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace k5 {

// The most of a client's text that a log entry quotes: a task key or a name fits whole.
inline constexpr size_t kClippedTextBytes = 300;

// Text that came from outside, as a log entry quotes it: whole when short, else its first
// bytes (never half a character) and a mark that tells how long it was.
std::string ClippedText(std::string_view text);

}  // namespace k5
