/*
 * Reads process facts straight from /proc and offers a bounded wait. ReadProcStat parses one
 * process's stat line, and SessionMembers runs it over each numeric entry of /proc to pick out one
 * session. Eventually re-runs a condition until it holds or time runs out.
 */
#include "tests/runner/proc_probe.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace k5::runner::test {

std::optional<ProcStat> ReadProcStat(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line) || line.rfind(')') == std::string::npos) {
    return std::nullopt;
  }
  // The name may itself hold blanks and parentheses, so splitting starts after the last ')' and
  // the blank behind it.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::vector<std::string> values;
  for (std::string value; fields >> value;) {
    values.push_back(value);
  }
  // The highest index used below is 16, the nice value in field 19 of the line.
  if (values.size() < 17) {
    return std::nullopt;
  }
  // values[0] is field 3 of the line (the state).
  ProcStat stat;
  stat.name = line.substr(line.find('(') + 1, line.rfind(')') - line.find('(') - 1);
  stat.state = values[0][0];
  stat.parent = std::atoi(values[1].c_str());
  stat.session = std::atoi(values[3].c_str());
  stat.cpuTicks = std::stoull(values[11]) + std::stoull(values[12]);
  stat.nice = std::atoi(values[16].c_str());
  return stat;
}

std::vector<pid_t> SessionMembers(pid_t session) {
  std::vector<pid_t> members;
  DIR* proc = opendir("/proc");
  while (const dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
    const pid_t pid = std::atoi(entry->d_name);
    // atoi gives 0 for entries such as "self", which drops everything that is not a process.
    if (pid <= 0) {
      continue;
    }
    const std::optional<ProcStat> stat = ReadProcStat(pid);
    // A process can end between the listing and the read; it then has no stat and is left out.
    if (stat && stat->session == session) {
      members.push_back(pid);
    }
  }
  if (proc != nullptr) {
    closedir(proc);
  }
  return members;
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace k5::runner::test
