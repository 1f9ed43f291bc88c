/*
 * Loads a named fixture and writes this computer's name over each host mark in one pass from left
 * to right.
 */
#include "tests/support/task_file_fixture.h"

#include <stdexcept>
#include <string_view>

#include "core/startup/computer_name.h"
#include "tests/support/file_text.h"

namespace k5::test {

std::string TaskFileFixture(const std::string& name) {
  std::string text = ReadFileBytes(FixturePath("taskfiles/" + name));
  // An empty fixture is refused like a missing one.
  if (text.empty()) throw std::runtime_error("missing fixture " + name);
  constexpr std::string_view kHostMark = "@HOST@";
  const std::string host = GetLocalComputerName();
  // Resuming behind the inserted name keeps it from being searched again.
  for (size_t at = text.find(kHostMark); at != std::string::npos;
       at = text.find(kHostMark, at + host.size())) {
    text.replace(at, kHostMark.size(), host);
  }
  return text;
}

}  // namespace k5::test
