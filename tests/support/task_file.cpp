/*
 * Builds a task file in memory from an example on disk and edits it by tag. The constructor fills
 * in the host and user marks; Set and SetStep then pick only where the search begins and leave the
 * edit to Replace, which returns the object so that calls can be chained.
 */
#include "tests/support/task_file.h"

#include <pwd.h>
#include <unistd.h>

#include <stdexcept>

#include "core/startup/computer_name.h"
#include "tests/support/file_text.h"

namespace k5::test {

namespace {

void FillIn(std::string& text, std::string_view from, const std::string& to) {
  // The search goes on behind the inserted text, so a value that itself holds the mark cannot loop
  // forever.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

TaskFile::TaskFile() : text_(ReadFileBytes(FixturePath("../../examples/hello.k5f"))) {
  if (text_.empty()) throw std::runtime_error("the example task file is missing");
  FillIn(text_, "@HOST@", HostName());
  FillIn(text_, "@USER@", UserName());
}

TaskFile& TaskFile::Set(std::string_view tag, std::string_view value) {
  return Replace(0, tag, value);
}

TaskFile& TaskFile::SetStep(int step, std::string_view tag, std::string_view value) {
  size_t at = 0;
  for (int n = 0; n < step; ++n) {
    at = text_.find("<STEP>", at);
    if (at == std::string::npos) throw std::invalid_argument("no such step");
    // Moves past "<STEP>", six characters, so that the next round finds the following step.
    at += 6;
  }
  return Replace(at, tag, value);
}

TaskFile& TaskFile::Replace(size_t from, std::string_view tag, std::string_view value) {
  const std::string open = "<" + std::string(tag) + ">";
  const size_t start = text_.find(open, from);
  const size_t end = text_.find("</" + std::string(tag) + ">", start);
  // A missing opening tag also leaves `end` at npos, since a search from npos finds nothing.
  if (start == std::string::npos || end == std::string::npos) {
    throw std::invalid_argument("no tag " + std::string(tag));
  }
  text_.replace(start + open.size(), end - start - open.size(), value);
  return *this;
}

std::string HostName() { return GetLocalComputerName(); }

std::string UserName() { return ::getpwuid(::getuid())->pw_name; }

}  // namespace k5::test
