#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/support/benchmark_runs.h"
#include "bench/support/process_figures.h"
#include "bench/support/queue_on_disk.h"
#include "bench/support/served_queue.h"
#include "bench/support/task_files.h"
#include "tests/support/file_text.h"

namespace k5::bench {
namespace {

// Jobs are submitted until this much time has gone into their calls, so that the CPU time,
// counted in the kernel's clock ticks, adds up to many ticks however cheap a call is.
constexpr std::chrono::seconds kMeasureFor{2};
constexpr int kFewestJobs = 5;
constexpr int kMostJobs = 2000;
// Submitted before the first measured call: whatever the first change after a load costs.
constexpr int kWarmUpJobs = 2;
constexpr int kCallTimeoutMs = 10 * 60 * 1000;
constexpr const char* kConnectionName = "waited-submit";

double Milliseconds(std::chrono::nanoseconds time) {
  return std::chrono::duration<double, std::milli>(time).count();
}

// K5Serv over a queue of one size, kept over the repetitions: a start at 100,000 tasks takes
// long. Asking for another size replaces both.
class SubmittedQueue final {
 public:
  SubmittedQueue& Get(int32_t tasks) {
    if (tasks != tasks_) {
      // The server goes before its queue, the old home before the new one.
      Disconnect();
      served_.reset();
      queue_.reset();
      queue_ = std::make_unique<QueueOnDisk>(tasks, QueueShape::kRealistic);
      served_ = std::make_unique<ServedQueue>(*queue_);
      tasks_ = tasks;
      bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
          QString::fromStdString(served_->busAddress()), QString::fromLatin1(kConnectionName)));
      for (int job = 0; job < kWarmUpJobs; ++job) Submit();
    }
    return *this;
  }

  pid_t serverPid() const { return served_->pid(); }

  // One job written into the input folder, then submitted: the time of the call alone.
  std::chrono::nanoseconds Submit() {
    const std::string name = "Waited" + std::to_string(++jobs_) + ".k5f";
    test::WriteFileBytes(queue_->inQueuePath() + name, file_);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(ServedQueue::kService), QString::fromLatin1(ServedQueue::kObject),
        QString::fromLatin1(ServedQueue::kInterface), QStringLiteral("SubmitTask"));
    call << QString::fromStdString(name);
    const auto asked = std::chrono::steady_clock::now();
    const QDBusMessage reply = bus_->call(call, QDBus::Block, kCallTimeoutMs);
    const std::chrono::nanoseconds took = std::chrono::steady_clock::now() - asked;
    if (reply.type() != QDBusMessage::ReplyMessage || !reply.arguments().value(0).toBool()) {
      throw std::runtime_error("SubmitTask was refused: " + reply.errorMessage().toStdString());
    }
    return took;
  }

  ~SubmittedQueue() { Disconnect(); }

 private:
  // A connection of the same name would otherwise stay the old server's.
  void Disconnect() {
    if (!bus_) return;
    bus_.reset();
    QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnectionName));
  }

  const std::string file_ = OneStepTaskFile();
  int32_t tasks_ = -1;
  int jobs_ = 0;
  std::unique_ptr<QueueOnDisk> queue_;
  std::unique_ptr<ServedQueue> served_;
  std::unique_ptr<QDBusConnection> bus_;
};

// One SubmitTask whose client waits for the answer, as the real server takes it over its bus
// with its queue stopped: the wall time of the call and the server's CPU time, per job. The
// answer waits until the task is on disk, so both cost what making one task durable costs.
void WaitedSubmitTask(benchmark::State& state, SubmittedQueue& queue) {
  for (auto _ : state) {
    std::chrono::nanoseconds wall{};
    int jobs = 0;
    const std::chrono::nanoseconds cpuBefore = CpuTime(queue.serverPid());
    while (jobs < kFewestJobs || (wall < kMeasureFor && jobs < kMostJobs)) {
      wall += queue.Submit();
      ++jobs;
    }
    const std::chrono::nanoseconds cpu = CpuTime(queue.serverPid()) - cpuBefore;
    state.SetIterationTime(std::chrono::duration<double>(wall).count() / jobs);
    state.counters["server_cpu_ms"] = Milliseconds(cpu) / jobs;
    state.counters["jobs"] = jobs;
  }
}

}  // namespace
}  // namespace k5::bench

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  k5::bench::SubmittedQueue queue;
  k5::bench::RegisterPerQueueSize("WaitedSubmitTask", {1000, 100000},
                                  [&queue](benchmark::State& state, int32_t tasks) {
                                    k5::bench::WaitedSubmitTask(state, queue.Get(tasks));
                                  });
  return k5::bench::RunChosenBenchmarks(argc, argv);
}
