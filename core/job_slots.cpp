/*
 * Sizes used_ one entry past the slot count, so that slot number 1 indexes it directly.
 */
#include "core/job_slots.h"

namespace k5 {

void JobSlots::InitJobSlots() {
  jobSlotCount_ = 1;
  used_.assign(static_cast<std::size_t>(jobSlotCount_) + 1, false);
  runningJobCount_ = 0;
  maxRunJobs_ = 1;
}

}  // namespace k5
