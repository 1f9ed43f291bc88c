#include "bench/support/bench_queue.h"

#include <filesystem>
#include <utility>

#include "bench/support/queue_generator.h"
#include "core/settings_keys.h"
#include "core/store_schema.h"
#include "tests/support/memory_settings_store.h"

namespace k5::bench {
namespace {

StartupResult ServerStartup() {
  StartupResult startup;
  startup.becomeServer = true;
  return startup;
}

std::unique_ptr<test::ScriptedStepRunner> MakeRunner(test::ScriptedStepRunner*& runner) {
  auto owned = std::make_unique<test::ScriptedStepRunner>();
  runner = owned.get();
  return owned;
}

}  // namespace

BenchQueue::BenchQueue(int32_t taskCount)
    : server_(std::make_unique<test::MemorySettingsStore>(), ServerStartup(), MakeRunner(runner_)),
      engine_(server_, console_) {
  QueuePaths& paths = server_.paths();
  paths.QueuePath = home_.root() + "/queue/";
  paths.CheckedQueuePath = paths.QueuePath;
  paths.InQueuePath = paths.QueuePath + "$InQ/";
  paths.DataPath = paths.QueuePath + "$Data/";
  std::filesystem::create_directories(paths.DataPath);
  std::filesystem::create_directories(paths.InQueuePath);
  server_.log().SetDataPath(paths.DataPath);
  WriteSetting(server_.settings(), setting::kTIQH, kKeepFinishedHours);
  CreateListColumns(server_.lists(), server_.settings(), console_);
  GenerateQueue(server_.lists(), taskCount, paths.QueuePath);
}

}  // namespace k5::bench
