/*
 * Makes task files by editing the text of one example. ExampleTaskFile fills in the host and user,
 * and OneStepTaskFile starts from that result and cuts it down. The edits look up their text
 * through Find, so a missing piece throws.
 */
#include "bench/support/task_files.h"

#include <pwd.h>
#include <unistd.h>

#include <stdexcept>
#include <string_view>

#include "tests/support/file_text.h"

namespace k5::bench {
namespace {

std::string ShortHostName() {
  char name[256] = {};
  // The last byte is held back and stays zero, so a name that fills the buffer is still
  // terminated.
  if (::gethostname(name, sizeof name - 1) != 0) throw std::runtime_error("no host name");
  const std::string host(name);
  // "node7.example" gives "node7"; without a dot, find returns npos and the whole name is kept.
  return host.substr(0, host.find('.'));
}

std::string UserName() {
  const passwd* entry = ::getpwuid(::getuid());
  if (entry == nullptr) throw std::runtime_error("no user name");
  return entry->pw_name;
}

// A piece the example no longer has would leave the file silently other than intended.
size_t Find(const std::string& text, std::string_view piece, size_t from = 0) {
  const size_t at = text.find(piece, from);
  if (at == std::string::npos) {
    throw std::runtime_error("examples/hello.k5f has no \"" + std::string(piece) + "\"");
  }
  return at;
}

void ReplaceAll(std::string& text, std::string_view from, const std::string& to) {
  // Called only for its exception when the text is absent.
  Find(text, from);
  // The search resumes after the inserted text, so a replacement that contains `from` is not
  // replaced again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string ExampleTaskFile() {
  std::string file = test::ReadFileBytes(KELDROMA_EXAMPLES "/hello.k5f");
  ReplaceAll(file, "@HOST@", ShortHostName());
  ReplaceAll(file, "@USER@", UserName());
  return file;
}

std::string OneStepTaskFile() {
  std::string file = ExampleTaskFile();
  // The declared number of steps has to match the one step left below.
  ReplaceAll(file, "<NUMBERSTEPS>2</NUMBERSTEPS>", "<NUMBERSTEPS>1</NUMBERSTEPS>");
  constexpr std::string_view kStepEnd = "</STEP>\r\n";
  // Searching from the first step's end finds the second step's opening tag.
  const size_t second = Find(file, "<STEP>", Find(file, kStepEnd));
  // The length runs through the end tag and its line break: a step at 500 whose end tag is at 800
  // loses 800 + 9 - 500 = 309 characters.
  file.erase(second, Find(file, kStepEnd, second) + kStepEnd.size() - second);
  const size_t command = Find(file, "<COMMAND>") + std::string_view("<COMMAND>").size();
  file.replace(command, Find(file, "</COMMAND>", command) - command, "true");
  return file;
}

}  // namespace k5::bench
