#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/dates/date_time.h"
#include "core/files/active_report.h"

namespace k5 {

// Cancel state of the run in a slot. While Cancelling, only the cleanup steps run, under
// their own unit and time allowance instead of the class limits.
struct JobInfoRecord {
  bool Cancelling = false;
  DateTime CleanupDeadline;
  // As wide as the task's units, which the usage accounting sums in 64 bits.
  int64_t CleanupUnits = 0;
};

// The job-slot table. Slots are numbered from 1; the tables also have an entry 0, which is
// never a slot.
class JobSlots final {
 public:
  // The server runs with one slot; the rules hold for up to the runner link's 30.
  static constexpr uint8_t kServerJobSlots = 1;
  static constexpr uint8_t kMaxJobSlots = 30;

  // Every slot free, no cancel state, and at most one running task. A count outside
  // 1 to kMaxJobSlots raises an invalid-call error.
  void InitJobSlots(uint8_t slotCount = kServerJobSlots);
  // Marks every slot free and no run counted; used when the queue is loaded.
  void FreeAllJobSlots();

  uint8_t JobSlotCount() const { return jobSlotCount_; }
  bool JobSlotUsed(uint8_t slot) const { return IsSlot(slot) && used_[slot]; }
  uint8_t RunningJobCount() const { return runningJobCount_; }
  int32_t MaxRunJobs() const { return maxRunJobs_; }
  void SetMaxRunJobs(int32_t maxRunJobs) { maxRunJobs_ = maxRunJobs; }

  // The lowest free slot while fewer than MaxRunJobs runs hold one; `slot` is left as it was
  // when the result is false. Nothing is taken.
  bool FindFreeJobIndex(uint8_t& slot) const;
  // False for a slot already used or no slot at all.
  bool TakeJobIndex(uint8_t slot);
  // Frees without testing that the slot was used; the count never drops below 0.
  void FreeJobIndex(uint8_t slot);

  // Entries 0 to JobSlotCount; any other number raises a subscript error.
  JobInfoRecord& JobInfo(uint8_t slot);
  const JobInfoRecord& JobInfo(uint8_t slot) const;
  ActiveReport& ActiveReportFile(uint8_t slot);

 private:
  bool IsSlot(uint8_t slot) const { return slot >= 1 && slot <= jobSlotCount_; }
  void CheckEntry(uint8_t slot) const;

  uint8_t jobSlotCount_ = 0;
  std::vector<bool> used_;
  uint8_t runningJobCount_ = 0;
  int32_t maxRunJobs_ = 0;
  std::vector<JobInfoRecord> jobInfo_;
  std::vector<ActiveReport> activeReports_;
};

}  // namespace k5
