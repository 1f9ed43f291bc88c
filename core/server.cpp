/*
 * Takes ownership of the parts handed in and brings the job-slot table to its starting state.
 */
#include "core/server.h"

namespace k5 {

// Members are built in the order the class declares them, so clock_ must stay declared before
// log_, which keeps a reference to it.
Server::Server(std::unique_ptr<SettingsStore> settings, StartupResult startup,
               std::unique_ptr<StepRunnerLink> runner, std::unique_ptr<Clock> clock,
               std::unique_ptr<RandomSource> random)
    : settings_(std::move(settings)),
      startup_(std::move(startup)),
      runner_(std::move(runner)),
      clock_(std::move(clock)),
      random_(std::move(random)),
      log_(*clock_) {
  jobSlots_.InitJobSlots();
}

}  // namespace k5
