#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/steps/running_step_control.h"

namespace k5 {

struct EngineContext;

// The operations that act on a task from outside the flow of its steps: cancel, stop, hold,
// resume, CPU priority, diagnostic and removal. Each reports its own errors in the server log
// and answers false for them; what was done before an error stays.
class StepControl final : public RunningStepControl {
 public:
  // The wait after each hold or resume request.
  static constexpr std::chrono::milliseconds kRunnerPause{200};
  // A runner that is still busy after this many hold or resume requests is given up on: with
  // the pause after each, the server waits about a second for it.
  static constexpr int kMaxBusyExchanges = 5;

  // `saveQueueDatabase` writes the queue database; it is called whenever a run ends or is
  // queued again here, and where a cancel of a queued task is to be kept. Every reference
  // must outlive the object.
  StepControl(const EngineContext& engine, std::function<bool()> saveQueueDatabase,
              std::chrono::milliseconds runnerPause = kRunnerPause)
      : engine_(engine),
        saveQueueDatabase_(std::move(saveQueueDatabase)),
        runnerPause_(runnerPause) {}

  // Asks the runner of a task that holds a job slot for a diagnostic; true also without one.
  bool RunDiagnostic(const std::string& taskKey);
  // Cancels a queued task at once and a running one with its cleanup steps, and saves; false
  // also when the save failed. A finished task is refused (false) and nothing is saved for it.
  bool KillTask(const std::string& taskKey) override;
  // As KillTask, but a running task is stopped without cleanup steps (server shutdown).
  bool StopTask(const std::string& taskKey);
  // Ends the step of a "Running" task that is not cancelling yet and starts its first cleanup
  // step (one whose return-code window admits 99); with none the run ends "Complete -
  // Cancelled". False, with nothing changed, for any other status.
  bool CancelRunningTask(const std::string& taskKey);
  // Ends the run of a task that holds a job slot at once as "Complete - Cancelled".
  bool StopRunningTask(const std::string& taskKey);
  // Holds the step in the slot; the task becomes "Running - Hold". A runner that is lost or
  // does not answer in time leaves the task as it was, polled, and the result false.
  bool PauseRunningTask(const std::string& taskKey, uint8_t slot) override;
  // Lets the held step in the slot go on; the task becomes "Running".
  bool ResumeRunningTask(const std::string& taskKey, uint8_t slot) override;
  // Sends a running step the CPU priority code (class digit times 10 plus level digit) and
  // stores it in the task's CPU field; no cap applies here.
  bool SetTaskPriority(const std::string& taskKey, int32_t priority);
  // Deletes finished tasks with their step rows and their runs' markers; `prune` also thins
  // out the old run folders of each name. The step store is walked once for all of them, so
  // removing many tasks at once costs no more than one pass. False when any task could not be
  // removed (each failure is logged). Nothing is saved here.
  bool RemoveTasks(const std::vector<std::string>& taskKeys, bool prune);

 private:
  // What ending a running task did: the operation's result, and whether the run ended, which
  // the queue database must keep.
  struct RunOutcome {
    bool result = false;
    bool runEnded = false;
  };
  using EndRun = RunOutcome (StepControl::*)(const std::string&);

  RunOutcome CancelRun(const std::string& taskKey);
  RunOutcome StopRun(const std::string& taskKey);
  // KillTask and StopTask: a queued task ends here, a running one through `endRun`; `saved`
  // tells whether the save that follows put it on disk.
  bool EndTask(const std::string& taskKey, EndRun endRun, bool& saved);
  // The last part of a cancel that found no cleanup step to run.
  void EndCancelledRun(const std::string& taskKey, uint8_t slot, int32_t taskRc, int32_t maxRc,
                       RunOutcome& outcome);
  // How the runner took a hold or resume request.
  enum class RunnerAnswer {
    kConfirmed,
    kBusy,  // still busy after the last request
    kLate,  // no reply in time: asked again only by the monitor's next request
  };
  // Sends the hold or resume request until the runner is no longer busy, at most
  // kMaxBusyExchanges times; after each request `afterEach` (when given) runs, then the
  // pause. A runner late with its reply is not asked again here.
  RunnerAnswer ExchangeUntilNotBusy(uint8_t slot, std::string_view code,
                                    const std::function<void()>& afterEach);

  const EngineContext& engine_;
  std::function<bool()> saveQueueDatabase_;
  std::chrono::milliseconds runnerPause_;
};

}  // namespace k5
