#pragma once

#include <string>

namespace k5::test {

// A task file of tests/fixtures/taskfiles as a client on this computer writes it: "@HOST@"
// stands for the computer's name. Throws when the fixture is missing.
std::string TaskFileFixture(const std::string& name);

}  // namespace k5::test
