#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/private_bus.h"

namespace k5::bench {

class QueueOnDisk;

// The real server, K5Serv, serving a queue on disk on a session bus of its own, with the
// offscreen platform. It is stopped with SIGTERM when this goes.
class ServedQueue final {
 public:
  static constexpr const char* kService = "com.brennmor.KeldromaServer";
  static constexpr const char* kObject = "/com/brennmor/KeldromaServer/ServerTask";
  static constexpr const char* kInterface = "com.brennmor.KeldromaServer.ServerTask";

  // Returns once the server answers on the bus; throws when it ends first or takes longer
  // than `limit`. The queue's home must be the one in the environment.
  explicit ServedQueue(const QueueOnDisk& queue,
                       std::chrono::seconds limit = std::chrono::seconds(1200));
  ~ServedQueue();
  ServedQueue(const ServedQueue&) = delete;
  ServedQueue& operator=(const ServedQueue&) = delete;

  pid_t pid() const { return server_->pid(); }
  const std::string& busAddress() const { return bus_.address(); }
  // From the start of the process until its first answer: the start-up and the queue's load.
  std::chrono::nanoseconds startTime() const { return startTime_; }

 private:
  bool Answers() const;

  test::PrivateBus bus_;
  std::unique_ptr<test::ChildProcess> server_;
  std::chrono::nanoseconds startTime_{};
};

}  // namespace k5::bench
