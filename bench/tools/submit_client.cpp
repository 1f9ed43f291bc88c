// The client of the peer run (scripts/bench --peers): enqueues one-step jobs into K5Serv
// through SubmitTask over one bus connection that holds one interface object, as an
// automation client does, once waiting for each reply and once with the calls pipelined; given
// the submit script, also once with a fresh process of it per job, as from a command line.
// Each way gets a server of its own over a fresh queue of 1,000 tasks. Prints, per way, the
// wall time and the server's CPU time per job in milliseconds, tab-separated.
//
//   submit_client [JOBS [SUBMIT_SCRIPT]]
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/process_figures.h"
#include "bench/support/queue_on_disk.h"
#include "bench/support/served_queue.h"
#include "bench/support/task_files.h"
#include "core/store/store.h"
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/reloaded_queue.h"

namespace k5::bench {
namespace {

constexpr int32_t kQueueTasks = 1000;
constexpr int kCallTimeoutMs = 30 * 60 * 1000;
constexpr const char* kConnectionName = "submit-client";
// The ways, as the peer run's table names them.
constexpr const char* kWaited = "SubmitTask, waiting for each reply";
constexpr const char* kPipelined = "SubmitTask, pipelined";
constexpr const char* kPerProcess = "scripts/submit, one process per job";

struct Burst {
  std::chrono::nanoseconds wall{};
  std::chrono::nanoseconds serverCpu{};
  int refused = 0;
  int onDisk = 0;
};

// The tasks a restarted server would load: the pair with its journal applied.
int TasksOnDisk(const QueueOnDisk& queue) {
  const test::ReloadedQueue loaded(test::QueueFolderPaths(queue.queuePath()));
  return loaded.Loaded() ? loaded.lists().taskStore().RowCount() : 0;
}

bool Accepted(const QDBusPendingReply<bool>& reply) { return !reply.isError() && reply.value(); }

// Writes each job's file into the input queue folder and submits it.
Burst RunBurst(const QueueOnDisk& queue, const ServedQueue& served, bool pipelined, int jobs) {
  const QDBusConnection bus = QDBusConnection::connectToBus(
      QString::fromStdString(served.busAddress()), QString::fromLatin1(kConnectionName));
  QDBusInterface server(QString::fromLatin1(ServedQueue::kService),
                        QString::fromLatin1(ServedQueue::kObject),
                        QString::fromLatin1(ServedQueue::kInterface), bus);
  if (!server.isValid()) throw std::runtime_error("no ServerTask object on the bus");
  server.setTimeout(kCallTimeoutMs);
  const std::string file = OneStepTaskFile();

  Burst burst;
  const std::chrono::nanoseconds cpuBefore = CpuTime(served.pid());
  const auto start = std::chrono::steady_clock::now();
  std::vector<QDBusPendingCall> calls;
  for (int job = 1; job <= jobs; ++job) {
    const std::string name = "Job" + std::to_string(job) + ".k5f";
    test::WriteFileBytes(queue.inQueuePath() + name, file);
    const QString argument = QString::fromStdString(name);
    if (pipelined) {
      calls.push_back(server.asyncCall(QStringLiteral("SubmitTask"), argument));
      continue;
    }
    const QDBusReply<bool> reply = server.call(QStringLiteral("SubmitTask"), argument);
    if (!reply.isValid() || !reply.value()) ++burst.refused;
  }
  for (QDBusPendingCall& call : calls) {
    call.waitForFinished();
    if (!Accepted(call)) ++burst.refused;
  }
  burst.wall = std::chrono::steady_clock::now() - start;
  burst.serverCpu = CpuTime(served.pid()) - cpuBefore;
  // Read at once: every answered job must be on disk already.
  burst.onDisk = TasksOnDisk(queue) - kQueueTasks;
  QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnectionName));
  return burst;
}

// Each job's file written apart, then handed in by a process of the script of its own, which
// finds the server on the session bus, as a user's command line does.
Burst RunProcesses(const QueueOnDisk& queue, const ServedQueue& served, const std::string& script,
                   int jobs) {
  const std::string folder = queue.home().root() + "/jobs/";
  std::filesystem::create_directories(folder);
  const std::string file = OneStepTaskFile();
  for (int job = 1; job <= jobs; ++job) {
    test::WriteFileBytes(folder + "Job" + std::to_string(job) + ".k5f", file);
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", served.busAddress().c_str(), 1);

  Burst burst;
  const std::chrono::nanoseconds cpuBefore = CpuTime(served.pid());
  const auto start = std::chrono::steady_clock::now();
  for (int job = 1; job <= jobs; ++job) {
    test::ChildProcess submit(script, {folder + "Job" + std::to_string(job) + ".k5f"});
    const std::optional<int> status = submit.WaitFor(std::chrono::minutes(1));
    if (status != 0 || submit.Output().find("(true,)") == std::string::npos) ++burst.refused;
  }
  burst.wall = std::chrono::steady_clock::now() - start;
  burst.serverCpu = CpuTime(served.pid()) - cpuBefore;
  burst.onDisk = TasksOnDisk(queue) - kQueueTasks;
  return burst;
}

double MillisecondsPerJob(std::chrono::nanoseconds total, int jobs) {
  return std::chrono::duration<double, std::milli>(total).count() / jobs;
}

// Prints the way's figures; false when a job was refused or an answered one was not on disk.
bool Report(const char* way, const Burst& burst, int jobs) {
  std::printf("%s\t%.3f\t%.3f\n", way, MillisecondsPerJob(burst.wall, jobs),
              MillisecondsPerJob(burst.serverCpu, jobs));
  if (burst.refused == 0 && burst.onDisk == jobs) return true;
  std::fprintf(stderr, "%s: %d of %d jobs refused, %d on disk at the last answer\n", way,
               burst.refused, jobs, burst.onDisk);
  return false;
}

}  // namespace
}  // namespace k5::bench

int main(int argc, char** argv) {
  using namespace k5::bench;
  QCoreApplication application(argc, argv);
  const int jobs = argc > 1 ? std::stoi(argv[1]) : 1000;
  const std::string script = argc > 2 ? argv[2] : "";
  int failures = 0;
  for (const char* way : {kWaited, kPipelined, kPerProcess}) {
    if (way == kPerProcess && script.empty()) continue;
    try {
      QueueOnDisk queue(kQueueTasks);
      const ServedQueue served(queue);
      const Burst burst = way == kPerProcess ? RunProcesses(queue, served, script, jobs)
                                             : RunBurst(queue, served, way == kPipelined, jobs);
      if (!Report(way, burst, jobs)) ++failures;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
