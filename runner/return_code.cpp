/*
 * Gets a step's return code from two sources: a file the step may write, and the wait status of
 * its process. The constructor notes the clock and whether the file exists; WrittenCode later
 * compares the file's modification time with that stamp and passes the content to
 * ParseReturnCodeText. ExitStatusCode stands apart and only translates a wait status.
 */
#include "runner/return_code.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <utility>

namespace k5::runner {

namespace {

// File times come from the coarse clock; a finer start stamp could lie after a file the step
// wrote at once.
timespec CoarseNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

ReturnCodeFile::ReturnCodeFile(std::string path) : path_(std::move(path)), start_(CoarseNow()) {
  struct stat info {};
  existedBefore_ = !path_.empty() && stat(path_.c_str(), &info) == 0;
}

std::optional<int32_t> ReturnCodeFile::WrittenCode() const {
  struct stat info {};
  if (path_.empty() || stat(path_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  // A time equal to the stamp counts as this run, since the coarse clock can give both the same
  // tick. A file that was not there before skips the test, so its time does not matter.
  if (existedBefore_ && Before(info.st_mtim, start_)) {
    return std::nullopt;
  }
  std::ifstream file(path_, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return ParseReturnCodeText(text);
}

std::optional<int32_t> ParseReturnCodeText(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsBlank(text.back())) {
    text.remove_suffix(1);
  }
  // from_chars takes a minus sign but no plus sign.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') {
    text.remove_prefix(1);
  }
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole text: "12 34" and "7x" give none, as does 2147483648, which
  // is out of range.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

int32_t ExitStatusCode(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) {
    // Signal 9 gives 137.
    return 128 + WTERMSIG(waitStatus);
  }
  return WEXITSTATUS(waitStatus);
}

}  // namespace k5::runner
