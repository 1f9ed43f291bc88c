#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "bench/support/benchmark_runs.h"
#include "bench/support/process_figures.h"
#include "bench/support/queue_on_disk.h"
#include "bench/support/served_queue.h"
#include "bench/support/shared_queue.h"

namespace k5::bench {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// Past the window's first paint and the first monitor tick, which come 2 s after the load.
constexpr std::chrono::milliseconds kSettle{2500};

// The resident memory of K5Serv serving a queue, settled after its load.
int64_t ServedResidentBytes(const QueueOnDisk& queue, std::chrono::nanoseconds& startTime) {
  const ServedQueue served(queue);
  std::this_thread::sleep_for(kSettle);
  startTime = served.startTime();
  return ResidentBytes(served.pid());
}

// The real server's resident memory with the queue loaded, above an empty server's, beside
// the size of the queue's database files. The time is the server's start with its load.
void ServerResidentMemory(benchmark::State& state, const QueueOnDisk& queue) {
  for (auto _ : state) {
    std::chrono::nanoseconds startTime{};
    int64_t emptyBytes = 0;
    {
      const QueueOnDisk empty(0);
      emptyBytes = ServedResidentBytes(empty, startTime);
    }
    const int64_t residentBytes = ServedResidentBytes(queue, startTime);
    state.SetIterationTime(std::chrono::duration<double>(startTime).count());
    const auto databaseBytes = static_cast<double>(queue.DatabaseBytes());
    const auto aboveEmpty = static_cast<double>(residentBytes - emptyBytes);
    state.counters["db_MiB"] = databaseBytes / kMiB;
    state.counters["rss_above_empty_MiB"] = aboveEmpty / kMiB;
    state.counters["rss_per_db"] = aboveEmpty / databaseBytes;
  }
}

}  // namespace
}  // namespace k5::bench

int main(int argc, char** argv) {
  k5::bench::SharedQueue shared;
  k5::bench::RegisterPerQueueSize("ServerResidentMemory", {1000, 10000, 100000},
                                  [&shared](benchmark::State& state, int32_t tasks) {
                                    k5::bench::ServerResidentMemory(state, shared.Get(tasks));
                                  });
  return k5::bench::RunChosenBenchmarks(argc, argv);
}
