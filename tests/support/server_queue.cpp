/*
 * Moves a server's queue, input and data paths below one folder, creates the folders and then
 * hands the data folder to the log.
 */
#include "tests/support/server_queue.h"

#include <filesystem>

#include "core/files/queue_paths.h"
#include "core/log/server_log.h"
#include "core/server.h"

namespace k5::test {

void PlaceServerQueue(Server& server, const std::string& folder) {
  QueuePaths& paths = server.paths();
  paths.QueuePath = folder + "/queue/";
  paths.CheckedQueuePath = paths.QueuePath;
  // The trailing slash of QueuePath carries the joins: "/tmp/a" gives "/tmp/a/queue/$InQ/".
  paths.InQueuePath = paths.QueuePath + "$InQ/";
  paths.DataPath = paths.QueuePath + "$Data/";
  std::filesystem::create_directories(paths.InQueuePath);
  std::filesystem::create_directories(paths.DataPath);
  server.log().SetDataPath(paths.DataPath);
}

}  // namespace k5::test
