/*
 * Makes a uniquely named folder on construction and deletes it with its contents on destruction,
 * so tests do not meet each other's files.
 */
#include "tests/runner/scratch_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

namespace k5::runner::test {

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "k5runner-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  // Symbolic links are resolved here, so path_ can be compared with what `pwd -P` prints inside a
  // step.
  path_ = std::filesystem::canonical(pattern).string();
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace k5::runner::test
