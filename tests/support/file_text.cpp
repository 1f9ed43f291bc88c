/*
 * Reads and writes whole files in binary mode and builds fixture paths.
 */
#include "tests/support/file_text.h"

#include <fstream>
#include <sstream>

namespace k5::test {

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes can be read back on
  // return.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string FixturePath(const std::string& relative) {
  return std::string(KELDROMA_FIXTURES) + "/" + relative;
}

}  // namespace k5::test
