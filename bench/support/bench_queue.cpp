/*
 * Builds a generated queue inside a server and engine that live in a temporary home, with no real
 * step runner behind them.
 */
#include "bench/support/bench_queue.h"

#include <filesystem>
#include <utility>

#include "bench/support/queue_generator.h"
#include "core/startup/settings_keys.h"
#include "core/store/store_schema.h"
#include "tests/support/memory_settings_store.h"
#include "tests/support/server_queue.h"

namespace k5::bench {
namespace {

StartupResult ServerStartup() {
  StartupResult startup;
  startup.becomeServer = true;
  return startup;
}

// Keeps a plain pointer to the runner before its ownership passes to the server; the pointer is
// valid only while the server keeps the runner.
std::unique_ptr<test::ScriptedStepRunner> MakeRunner(test::ScriptedStepRunner*& runner) {
  auto owned = std::make_unique<test::ScriptedStepRunner>();
  runner = owned.get();
  return owned;
}

}  // namespace

BenchQueue::BenchQueue(int32_t taskCount, QueueShape shape)
    : server_(std::make_unique<test::MemorySettingsStore>(), ServerStartup(), MakeRunner(runner_)),
      engine_(server_, console_) {
  // The paths must be placed before GenerateQueue, which builds task folders from QueuePath.
  test::PlaceServerQueue(server_, home_.root());
  WriteSetting(server_.settings(), setting::kTIQH, kKeepFinishedHours);
  CreateListColumns(server_.lists(), server_.settings(), console_);
  GenerateQueue(server_.lists(), taskCount, server_.paths().QueuePath, shape);
}

}  // namespace k5::bench
