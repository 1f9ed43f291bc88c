/*
 * Swaps environment variables of the whole process for the life of an object: the old values are
 * saved first, then each variable is pointed at a folder below a new root. Child processes started
 * meanwhile inherit these values. Objects whose lives overlap must end in reverse order, or the
 * wrong values come back.
 */
#include "tests/support/temp_home.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace k5::test {

namespace {
const char* const kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                  "XDG_RUNTIME_DIR"};
}

TempHome::TempHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "k5home.XXXXXX").string();
  // mkdtemp writes the unique name over the X's in place, so `pattern` holds the real path
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  for (const char* name : kVariables) {
    const char* value = std::getenv(name);
    // nullopt records a variable that was unset, which differs from an empty one when restoring.
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  const std::pair<const char*, std::string> folders[] = {
      {"HOME", root_ + "/home"},
      {"XDG_CONFIG_HOME", root_ + "/config"},
      {"XDG_DATA_HOME", root_ + "/data"},
      {"XDG_CACHE_HOME", root_ + "/cache"},
      {"XDG_RUNTIME_DIR", root_ + "/runtime"},
  };
  for (const auto& [name, folder] : folders) {
    std::filesystem::create_directories(folder);
    ::setenv(name, folder.c_str(), 1);
  }
  std::filesystem::permissions(root_ + "/runtime", std::filesystem::perms::owner_all);
}

TempHome::~TempHome() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

}  // namespace k5::test
