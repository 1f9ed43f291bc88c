#pragma once

#include <string>

namespace k5::test {

// The whole file as bytes; "" when it cannot be read.
std::string ReadFileBytes(const std::string& path);
// Writes the bytes, replacing the file.
void WriteFileBytes(const std::string& path, const std::string& bytes);
// A fixture file below tests/fixtures.
std::string FixturePath(const std::string& relative);

}  // namespace k5::test
