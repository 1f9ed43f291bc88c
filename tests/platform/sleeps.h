#pragma once

#include <string>

namespace k5::platform::test {

// The processes that run a sleep of that length, zombies left out; the tests give their sleeps
// lengths of their own.
int SleepsRunning(const std::string& length);
// Waits, with a generous bound, until that many such sleeps run.
bool WaitForSleeps(const std::string& length, int count);

}  // namespace k5::platform::test
