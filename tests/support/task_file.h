#pragma once

#include <string>
#include <string_view>

namespace k5::test {

// A task file for this computer and user, made from the shipped example: two steps, each
// ending with return code 1, the second run only while the first's code is 1.
class TaskFile final {
 public:
  TaskFile();

  // Replaces the value of a tag of the general block.
  TaskFile& Set(std::string_view tag, std::string_view value);
  // Replaces the value of a tag of step 1, 2, ...
  TaskFile& SetStep(int step, std::string_view tag, std::string_view value);

  const std::string& text() const { return text_; }

 private:
  TaskFile& Replace(size_t from, std::string_view tag, std::string_view value);

  std::string text_;
};

// The computer's name as task files give it, and the user the tests run as.
std::string HostName();
std::string UserName();

}  // namespace k5::test
