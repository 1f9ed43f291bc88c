#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k5::runner {

// The step's environment: the runner's own, with the step's Environ text applied on top.
// Environ holds one NAME=VALUE per line; lines end in CR LF (the form in which the server
// keeps line breaks inside a value), a lone LF is taken as well. A line without "=" or with
// an empty name is skipped; a name given twice takes its last value.
std::vector<std::string> ApplyEnviron(const char* const* base, std::string_view environText);

// The umask the server gives the runner's steps, taken out of the runner's environment, so
// that the steps do not see it. None when it is not there or is no octal mask.
std::optional<mode_t> TakeStepUmask();

}  // namespace k5::runner
