/*
 * Runs the server as a child process and asks it a harmless question over the bus until it
 * answers. The constructor checks the environment before the launch, then alternates between
 * asking, checking that the process still runs and checking the time. The destructor asks the
 * process to end and waits for it.
 */
#include "bench/support/served_queue.h"

#include <signal.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/support/queue_on_disk.h"

namespace k5::bench {

ServedQueue::ServedQueue(const QueueOnDisk& queue, std::chrono::seconds limit) {
  // The server finds its settings, and so the queue, through the environment.
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  // Null is ruled out first, since the comparison reads the pointer as text.
  if (configHome == nullptr || configHome != queue.home().configHome()) {
    throw std::logic_error("the queue's home is not the one in the environment");
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const auto start = std::chrono::steady_clock::now();
  server_ = std::make_unique<test::ChildProcess>(test::BuiltProgram("K5Serv"),
                                                 std::vector<std::string>{});
  while (!Answers()) {
    // A server that ended is reported at once with its output, rather than after the whole limit.
    if (!server_->Running()) throw std::runtime_error("K5Serv ended: " + server_->Output());
    if (std::chrono::steady_clock::now() - start > limit) {
      throw std::runtime_error("K5Serv did not answer in time");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Includes the last probe and any pause before it, so the figure is no finer than the polling.
  startTime_ = std::chrono::steady_clock::now() - start;
}

ServedQueue::~ServedQueue() {
  server_->Signal(SIGTERM);
  server_->WaitFor(std::chrono::seconds(60));
}

// The bus object is there only once the queue is loaded.
bool ServedQueue::Answers() const {
  // A reply of false for the task "none" proves that the method ran; an error reply lacks that
  // text and counts as no answer yet.
  test::ChildProcess call(
      "/usr/bin/dbus-send",
      {"--bus=" + bus_.address(), "--print-reply", "--dest=" + std::string(kService), kObject,
       std::string(kInterface) + ".TaskExist", "string:none"});
  call.WaitFor(std::chrono::seconds(30));
  return call.Output().find("boolean false") != std::string::npos;
}

}  // namespace k5::bench
