#pragma once

#include <cstdint>
#include <string>

namespace k5 {

class QueueLists;
struct EngineContext;

// Starts the next step of the task that may run: the first after CurStep whose Execute is
// "Yes" and whose return-code window holds the task's JobRC as it stands now. Every step
// passed over is marked "Skipped" and reported (in the report file while `first`, the run's
// active report after that). `first` is true when the scheduler begins a new run in `slot`;
// a new run with no step to execute is completed as a finished run is (its dependants
// released, its next run queued), and one whose first step fails to start is cancelled. True when a
// step was started. A task or step field that is no number raises its error to the caller.
bool StartNextStep(const EngineContext& context, bool first, const std::string& taskKey,
                   uint8_t slot);

// After the step in the slot has ended, or been cancelled, and its runner been told to end:
// StartNextStep for the next step of the run. A field that is no number does not stop the
// end of the run: it is logged and counts as no step to start. False when no step started;
// the caller then ends the run.
bool StartFollowingStep(const EngineContext& context, const std::string& taskKey, uint8_t slot);

// The smallest step number from n to AllSteps whose Execute is exactly "Yes"; 0 when there is
// none or on any error.
int32_t NextExecutableStep(const QueueLists& lists, const std::string& taskKey, int32_t n);

}  // namespace k5
