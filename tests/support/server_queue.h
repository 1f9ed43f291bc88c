#pragma once

#include <string>

namespace k5 {
class Server;
}

namespace k5::test {

// Points the server at the queue folder "queue/" below `folder`: its input queue and data
// folders are made, and the server log goes into the data folder.
void PlaceServerQueue(Server& server, const std::string& folder);

}  // namespace k5::test
