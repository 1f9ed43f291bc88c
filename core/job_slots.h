#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace k5 {

// The job-slot table. Slots are numbered from 1; index 0 is never a slot.
class JobSlots final {
 public:
  // One slot, free, and at most one running task.
  void InitJobSlots();

  uint8_t JobSlotCount() const { return jobSlotCount_; }
  bool JobSlotUsed(uint8_t slot) const { return slot < used_.size() && used_[slot]; }
  uint8_t RunningJobCount() const { return runningJobCount_; }
  int32_t MaxRunJobs() const { return maxRunJobs_; }

 private:
  uint8_t jobSlotCount_ = 0;
  std::vector<bool> used_;
  uint8_t runningJobCount_ = 0;
  int32_t maxRunJobs_ = 0;
};

}  // namespace k5
