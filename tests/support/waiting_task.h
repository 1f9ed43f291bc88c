#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace k5 {
class Server;
}

namespace k5::test {

// One step of a waiting task: its command and its return-code window.
struct WaitingStep {
  std::string command;
  std::string minRc;
  std::string maxRc;
};

// Adds to the server's stores a waiting one-time task of user ann in domain DOM, due since long
// ago, in class A with that queue priority, with its steps and its run folders; its key.
std::string AddWaitingTask(Server& server, int32_t number, const std::string& name,
                           const std::string& priority, const std::vector<WaitingStep>& steps);

}  // namespace k5::test
