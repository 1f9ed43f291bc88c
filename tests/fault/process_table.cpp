/*
 * Reads the process table from /proc so that tests can find processes by their arguments, see
 * whether they ended, and kill them. ReadProcess builds one entry; Processes collects them for the
 * searches to filter, while the checks on a single pid read it afresh. Nothing is cached, so an
 * entry may be outdated once returned.
 */
#include "tests/fault/process_table.h"

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "tests/support/file_text.h"

namespace k5::test {

namespace {

// "a\0b\0" gives "a" and "b": the closing NUL adds no empty part, but an empty argument between
// two NULs is kept.
std::vector<std::string> SplitAtNul(const std::string& text) {
  std::vector<std::string> parts;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\0', start);
    parts.push_back(text.substr(start, end - start));
    // Without this, npos + 1 would wrap to 0 and the loop would start over for ever.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

// Fills state and parent from a stat line; the name in parentheses may hold anything.
bool ReadStat(const std::string& stat, ProcessEntry& entry) {
  // In "7 (a) b) S 1" the last parenthesis is at 7, so the state is at 9 and the parent starts at
  // 11.
  const size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos || nameEnd + 4 >= stat.size()) return false;
  entry.state = stat[nameEnd + 2];
  entry.parent = static_cast<pid_t>(std::strtol(stat.c_str() + nameEnd + 4, nullptr, 10));
  return true;
}

std::optional<ProcessEntry> ReadProcess(pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid);
  ProcessEntry entry;
  entry.pid = pid;
  if (!ReadStat(ReadFileBytes(folder + "/stat"), entry)) return std::nullopt;
  entry.arguments = SplitAtNul(ReadFileBytes(folder + "/cmdline"));
  return entry;
}

}  // namespace

std::vector<ProcessEntry> Processes() {
  std::vector<ProcessEntry> processes;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = item.path().filename();
    // Only digits may reach std::stol below, which throws on a name such as "self".
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (auto entry = ReadProcess(static_cast<pid_t>(std::stol(name)))) {
      processes.push_back(std::move(*entry));
    }
  }
  return processes;
}

std::vector<ProcessEntry> LiveProcessesWithArgument(const std::string& argument) {
  std::vector<ProcessEntry> found;
  for (ProcessEntry& entry : Processes()) {
    if (entry.state == 'Z') continue;
    for (const std::string& each : entry.arguments) {
      if (each == argument) {
        found.push_back(std::move(entry));
        // The entry has been moved from, and a repeated argument must not add it twice.
        break;
      }
    }
  }
  return found;
}

std::optional<ProcessEntry> ChildRunning(pid_t parent, const std::string& program) {
  for (ProcessEntry& entry : Processes()) {
    // A zombie or kernel thread has an empty command line, hence the check before arguments[0].
    if (entry.parent == parent && !entry.arguments.empty() && entry.arguments[0] == program) {
      return std::move(entry);
    }
  }
  return std::nullopt;
}

bool HasEnded(pid_t pid) {
  const std::optional<ProcessEntry> entry = ReadProcess(pid);
  return !entry || entry->state == 'Z';
}

void KillIfStillRunning(pid_t pid, const std::string& program) {
  const std::optional<ProcessEntry> entry = ReadProcess(pid);
  // The pid may have passed to another process since the caller learned it, so the program is
  // compared again before the kill.
  if (entry && entry->state != 'Z' && !entry->arguments.empty() && entry->arguments[0] == program) {
    ::kill(pid, SIGKILL);
  }
}

void KillLeftovers(const std::string& argument) {
  for (const ProcessEntry& entry : LiveProcessesWithArgument(argument)) {
    ::kill(entry.pid, SIGKILL);
  }
}

}  // namespace k5::test
