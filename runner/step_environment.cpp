/*
 * Prepares what a step inherits: its environment entries and its umask. ApplyEnviron copies the
 * base entries, then passes the text line by line to Assign, which replaces an entry in place or
 * appends a new one. TakeStepUmask changes the process's own environment, so it has to run before
 * that environment is copied for a step.
 */
#include "runner/step_environment.h"

#include <stdlib.h>

#include <string>

#include "runner/record_codec.h"

namespace k5::runner {

namespace {

std::string_view NameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

void Assign(std::vector<std::string>& entries, std::string_view line) {
  // The first "=" ends the name, so A=b=c sets A to "b=c".
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    return;
  }
  const std::string_view name = line.substr(0, equals);
  for (std::string& entry : entries) {
    if (NameOf(entry) == name) {
      entry.assign(line);
      return;
    }
  }
  entries.emplace_back(line);
}

// Up to four octal digits, at most 0777.
std::optional<mode_t> ParseUmask(std::string_view text) {
  if (text.empty() || text.size() > 4) {
    return std::nullopt;
  }
  mode_t mask = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '7') {
      return std::nullopt;
    }
    // "022" gives 18; "1777" has four digits but fails the limit below.
    mask = mask * 8 + static_cast<mode_t>(digit - '0');
  }
  if (mask > 0777) {
    return std::nullopt;
  }
  return mask;
}

}  // namespace

std::vector<std::string> ApplyEnviron(const char* const* base, std::string_view environText) {
  std::vector<std::string> entries;
  for (const char* const* entry = base; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  while (!environText.empty()) {
    const size_t end = environText.find('\n');
    std::string_view line = environText.substr(0, end);
    // A last line without a line end takes all that is left.
    environText.remove_prefix(end == std::string_view::npos ? environText.size() : end + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    Assign(entries, line);
  }
  return entries;
}

std::optional<mode_t> TakeStepUmask() {
  const std::string name(kStepUmaskVariable);
  const char* value = getenv(name.c_str());
  // Parsed before unsetenv, as the pointer leads into the environment.
  const std::optional<mode_t> mask = value == nullptr ? std::nullopt : ParseUmask(value);
  unsetenv(name.c_str());
  return mask;
}

}  // namespace k5::runner
