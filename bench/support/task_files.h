#pragma once

#include <string>

namespace k5::bench {

// The task name of both files below.
inline constexpr const char* kExampleTaskName = "Hello";

// examples/hello.k5f, two steps, with this computer's short host name and the user's name
// filled in as scripts/submit does.
std::string ExampleTaskFile();

// The example cut to its first step, which runs `true`.
std::string OneStepTaskFile();

}  // namespace k5::bench
