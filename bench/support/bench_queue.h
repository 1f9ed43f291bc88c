#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "bench/support/queue_generator.h"
#include "core/server.h"
#include "engine/queue_engine.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/scripted_step_runner.h"
#include "tests/support/temp_home.h"

namespace k5::bench {

// The retention of finished tasks in hours, far longer than the generated tasks' age: at the
// default of one hour the first monitor tick would remove every finished task.
inline constexpr std::string_view kKeepFinishedHours = "1000000";

// The server and its engine over a generated queue in a private home, with a scripted step
// runner and a console that only records. Finished tasks stay in the queue.
class BenchQueue final {
 public:
  explicit BenchQueue(int32_t taskCount, QueueShape shape = QueueShape::kMixed);
  BenchQueue(const BenchQueue&) = delete;
  BenchQueue& operator=(const BenchQueue&) = delete;

  const test::TempHome& home() const { return home_; }
  Server& server() { return server_; }
  QueueEngine& engine() { return engine_; }
  test::ScriptedStepRunner& runner() { return *runner_; }

 private:
  // Declared first: the home must exist before the server and outlive it.
  test::TempHome home_;
  test::ScriptedStepRunner* runner_;
  Server server_;
  test::FakeConsoleView console_;
  QueueEngine engine_;
};

}  // namespace k5::bench
