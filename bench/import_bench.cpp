#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/bench_queue.h"
#include "bench/support/task_files.h"
#include "core/database/database_files.h"
#include "core/database/task_number_store.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "intake/import_task_file.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/file_text.h"

namespace k5::bench {
namespace {

constexpr int32_t kQueueTasks = 1000;
constexpr const char* kFileName = "Bench.k5f";
constexpr int32_t kExampleSteps = 2;

// The queue with an import context over it, as the server's bus object holds one.
class ImportQueue final {
 public:
  ImportQueue()
      : context_{queue_.server().lists(),
                 queue_.server().paths(),
                 queue_.server().taskCounter(),
                 queue_.server().settings(),
                 queue_.engine().engine().report,
                 view_,
                 queue_.engine().database().keys.lineAlphabets,
                 queue_.engine().commit()} {}

  const ImportContext& context() const { return context_; }
  const test::TempHome& home() const { return queue_.home(); }
  const std::string& dataPath() { return queue_.server().paths().DataPath; }
  std::string inQueueFile() { return queue_.server().paths().InQueuePath + kFileName; }
  std::string LastRunFolder() {
    return queue_.server().lists().GFL(kTaskStore, LastKey(), field::kRF);
  }

  // Takes the last imported task out again, run folder and all, so that every import meets
  // the same queue.
  bool RemoveImported() {
    QueueLists& lists = queue_.server().lists();
    const std::string key = LastKey();
    if (!lists.ListItemExists(kTaskStore, key)) return false;
    std::filesystem::remove_all(lists.GFL(kTaskStore, key, field::kRF));
    for (int32_t step = 1; step <= kExampleSteps; ++step) {
      lists.stepStore().RemoveRow(StepKey(key, step));
    }
    lists.taskStore().RemoveRow(key);
    return true;
  }

 private:
  std::string LastKey() {
    return TaskKey(queue_.server().taskCounter().LastJobNumber(), kExampleTaskName);
  }

  BenchQueue queue_{kQueueTasks};
  test::FakeConsoleView view_;
  ImportContext context_;
};

void BM_ImportTaskFile(benchmark::State& state) {
  ImportQueue queue;
  const std::string file = ExampleTaskFile();
  for (auto _ : state) {
    state.PauseTiming();
    test::WriteFileBytes(queue.inQueueFile(), file);
    state.ResumeTiming();
    const bool taken = ImportTaskFile(queue.context(), kFileName);
    state.PauseTiming();
    if (!taken || !queue.RemoveImported()) state.SkipWithError("the task was not queued");
    state.ResumeTiming();
  }
}

// A file the import leaves behind: where it lies, what it holds, whether it is flushed.
struct WrittenFile {
  std::string path;
  std::string content;
  bool flushed = false;
};

using ModifiedTimes = std::map<std::string, std::filesystem::file_time_type>;

ModifiedTimes FilesIn(const std::string& folder) {
  ModifiedTimes times;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    times[entry.path().filename().string()] = entry.last_write_time();
  }
  return times;
}

// What one import writes, learnt from a real one: the files of its run folder and those of
// the data folder that it changed, of which the task counter and the database pair are
// flushed. The import logs nothing: a log file would be among them.
std::vector<WrittenFile> FilesOfOneImport(ImportQueue& queue, const std::string& file,
                                          const std::string& plainFolder) {
  const std::string& data = queue.dataPath();
  const ModifiedTimes before = FilesIn(data);
  test::WriteFileBytes(queue.inQueueFile(), file);
  if (!ImportTaskFile(queue.context(), kFileName)) return {};
  std::vector<WrittenFile> written;
  for (const auto& [name, time] : FilesIn(queue.LastRunFolder())) {
    written.push_back({plainFolder + "run/" + name,
                       test::ReadFileBytes(queue.LastRunFolder() + "/" + name), false});
  }
  const std::set<std::string, std::less<>> flushed = {
      kTaskNumberFileName, std::string(kJobsFileName), std::string(kStepsFileName)};
  for (const auto& [name, time] : FilesIn(data)) {
    const auto old = before.find(name);
    if (old != before.end() && old->second == time) continue;
    written.push_back(
        {plainFolder + name, test::ReadFileBytes(data + name), flushed.contains(name)});
  }
  if (!queue.RemoveImported()) return {};
  return written;
}

bool PlainRead(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  bytes.resize(static_cast<size_t>(std::filesystem::file_size(path)));
  const bool whole = ::read(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  return whole;
}

bool PlainWrite(const WrittenFile& file) {
  const int fd = ::open(file.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  std::string_view rest = file.content;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written <= 0) break;
    rest.remove_prefix(static_cast<size_t>(written));
  }
  const bool flushed = !file.flushed || ::fsync(fd) == 0;
  return ::close(fd) == 0 && rest.empty() && flushed;
}

// The limit of an import: the task file read, every file the import writes written plainly
// with the same bytes (flushed where the import flushes), and the task file deleted.
void BM_ImportFileOperations(benchmark::State& state) {
  ImportQueue queue;
  const std::string file = ExampleTaskFile();
  const std::string plainFolder = queue.home().root() + "/plain/";
  const std::vector<WrittenFile> written = FilesOfOneImport(queue, file, plainFolder);
  if (written.empty()) state.SkipWithError("the task was not queued");
  const std::string runFolder = plainFolder + "run";
  std::filesystem::create_directories(plainFolder);
  std::string bytes;
  for (auto _ : state) {
    state.PauseTiming();
    test::WriteFileBytes(queue.inQueueFile(), file);
    std::filesystem::remove_all(runFolder);
    state.ResumeTiming();
    bool done = PlainRead(queue.inQueueFile(), bytes) && ::mkdir(runFolder.c_str(), 0700) == 0;
    for (const WrittenFile& each : written) done = PlainWrite(each) && done;
    done = ::unlink(queue.inQueueFile().c_str()) == 0 && done;
    if (!done) state.SkipWithError("a plain file operation failed");
  }
}

BENCHMARK(BM_ImportTaskFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImportFileOperations)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace k5::bench

BENCHMARK_MAIN();
