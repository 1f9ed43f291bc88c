#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/temp_home.h"

namespace k5::fuzz {

// The fuzzer process's private home, made at the first input and removed at exit. One home
// serves every input: a home of its own would leave a new environment string behind for each
// input, which libFuzzer counts as a leak and searches the whole heap for.
inline const test::TempHome& ProcessHome() {
  static const test::TempHome home;
  return home;
}

// A folder below the process home, empty at the start of every input; no trailing slash.
inline std::string FreshFolder(std::string_view name) {
  const std::string path = ProcessHome().root() + "/" + std::string(name);
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

}  // namespace k5::fuzz
