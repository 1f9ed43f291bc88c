#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/output_tail.h"
#include "runner/process_tree.h"
#include "runner/process_tree_usage.h"
#include "runner/record_codec.h"
#include "runner/return_code.h"
#include "runner/signal_events.h"
#include "runner/start_input.h"

namespace k5::runner {

// Values of the reply's State below 4 that this runner uses.
inline constexpr uint8_t kStateRunning = 1;
inline constexpr uint8_t kStateHeld = 2;

// The one step a runner runs, from its start to the end of its whole process tree: the
// step's shell with everything it starts, also what outlives the shell.
class StepSession final {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts the step at once, with the umask when one is given; a step that cannot be started
  // has ended with return code 127.
  StepSession(const StartRecord& record, const StepTexts& texts, SignalEvents& signals,
              std::optional<mode_t> stepUmask);

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }
  uint8_t State() const;
  // The step's return code once it has ended, 0 before.
  int32_t ReturnCode() const { return returnCode_; }

  // Reaps every ended child of the runner; the step's own shell ends the step.
  void ReapChildren();
  // The usage of the tree as it stands now.
  const TreeUsage& SampleUsage();

  // Stop and continue the tree; false while some process has not got there yet.
  bool Stop();
  bool Continue();
  void SetPriority(int32_t code);
  bool WriteDiagnostic();

  // Asks the tree to end now, and has it killed when the grace has passed.
  void BeginKill();
  std::optional<Clock::time_point> killDeadline() const { return killDeadline_; }
  void KillRemaining();

  // Lets the tree end within a grace, ends what is left, reaps it, takes the final usage.
  void Finish();
  // The text of the end reply: why the step did not start, then the end of its output.
  std::string EndText() const;

 private:
  std::vector<ProcessSample> ScanTree() const;
  void Signal(int signal);
  bool WaitForTreeEnd(Clock::duration limit);

  const StartRecord record_;
  SignalEvents& signals_;
  ReturnCodeFile returnCodeFile_;
  TailBounds bounds_;
  std::string runFolder_;
  pid_t pid_ = -1;
  std::string failure_;
  bool ended_ = false;
  bool held_ = false;
  int32_t returnCode_ = 0;
  ProcessTreeUsage usage_;
  std::optional<Clock::time_point> killDeadline_;
};

}  // namespace k5::runner
