/*
 * Times saving and loading the queue database at three queue sizes, and beside each a plain file
 * benchmark over the same bytes that shows how much of the time the disk work and line splitting
 * alone would take. Each benchmark builds its own queue through SavedQueue, so both database files
 * exist before its loop starts. The byte rate comes from the sizes of those files, read once the
 * loop has ended.
 */
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/bench_queue.h"
#include "core/database/queue_database.h"

namespace k5::bench {
namespace {

// BM_WriteAndFlush pairs these names with the contents it read by index, so both must keep the
// same order.
const std::vector<std::string> kDatabaseFiles = {"Jobs.dat", "Steps.dat"};

// The string gets its full size first and is then filled by one read. A missing file throws from
// file_size.
std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes(std::filesystem::file_size(path), '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// A queue saved once, so that its database files exist for the load and the limits.
std::unique_ptr<BenchQueue> SavedQueue(int32_t taskCount) {
  auto queue = std::make_unique<BenchQueue>(taskCount);
  if (!queue->engine().SaveQueueDatabase()) throw std::runtime_error("first save failed");
  return queue;
}

// The name is appended with no separator, so DataPath must already end in a slash.
std::string DatabasePath(BenchQueue& queue, const std::string& fileName) {
  return queue.server().paths().DataPath + fileName;
}

int64_t DatabaseBytes(BenchQueue& queue) {
  int64_t bytes = 0;
  for (const std::string& name : kDatabaseFiles) {
    bytes += static_cast<int64_t>(std::filesystem::file_size(DatabasePath(queue, name)));
  }
  return bytes;
}

void BM_SaveQueueDatabase(benchmark::State& state) {
  auto queue = SavedQueue(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    if (!queue->engine().SaveQueueDatabase()) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(state.iterations() * DatabaseBytes(*queue));
}

// The limit of a save: the same bytes written whole and flushed to disk.
void BM_WriteAndFlush(benchmark::State& state) {
  auto queue = SavedQueue(static_cast<int32_t>(state.range(0)));
  std::vector<std::string> contents;
  for (const std::string& name : kDatabaseFiles) {
    contents.push_back(ReadWhole(DatabasePath(*queue, name)));
  }
  // A folder of its own in the same home, so that the plain writes leave the database files
  // untouched.
  const std::string folder = queue->home().root() + "/plain/";
  std::filesystem::create_directories(folder);
  for (auto _ : state) {
    for (size_t index = 0; index < contents.size(); ++index) {
      const std::string path = folder + kDatabaseFiles[index];
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // One write may take fewer bytes than it was given, so the view drops what was taken and the
      // loop offers the rest.
      std::string_view rest = contents[index];
      while (!rest.empty()) {
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written <= 0) break;
        rest.remove_prefix(static_cast<size_t>(written));
      }
      ::fsync(fd);
      ::close(fd);
    }
  }
  state.SetBytesProcessed(state.iterations() * DatabaseBytes(*queue));
}

void BM_LoadQueueDatabase(benchmark::State& state) {
  auto queue = SavedQueue(static_cast<int32_t>(state.range(0)));
  // The first load makes every task's folders and report; a server's start finds them made.
  if (!LoadQueueDatabase(queue->engine().database())) state.SkipWithError("first load failed");
  for (auto _ : state) {
    if (!LoadQueueDatabase(queue->engine().database())) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(state.iterations() * DatabaseBytes(*queue));
}

// The limit of a load: the same bytes read and split into lines.
void BM_ReadAndSplit(benchmark::State& state) {
  auto queue = SavedQueue(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    for (const std::string& name : kDatabaseFiles) {
      const std::string bytes = ReadWhole(DatabasePath(*queue, name));
      std::vector<std::string> lines;
      size_t start = 0;
      for (size_t end = bytes.find("\r\n"); end != std::string::npos;
           end = bytes.find("\r\n", start)) {
        // For "a\r\nb" the loop adds "a" and moves start to 3, and the check after it adds "b".
        lines.emplace_back(bytes, start, end - start);
        start = end + 2;
      }
      // A file that ends in a line break leaves start at its size, so no empty last line is added.
      if (start < bytes.size()) lines.emplace_back(bytes, start);
      // Keeps the compiler from dropping the split, whose result is otherwise unused.
      benchmark::DoNotOptimize(lines.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * DatabaseBytes(*queue));
}

// The argument is the task count that each benchmark reads back as state.range(0).
void QueueSizes(benchmark::internal::Benchmark* bench) {
  bench->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_SaveQueueDatabase)->Apply(QueueSizes);
BENCHMARK(BM_WriteAndFlush)->Apply(QueueSizes);
BENCHMARK(BM_LoadQueueDatabase)->Apply(QueueSizes);
BENCHMARK(BM_ReadAndSplit)->Apply(QueueSizes);

}  // namespace
}  // namespace k5::bench

BENCHMARK_MAIN();
