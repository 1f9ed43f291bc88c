/*
 * Keeps the used flags, cancel records and reports of the job slots in parallel tables indexed by
 * slot number, beside a count of running jobs. InitJobSlots must come first, as the tables start
 * empty. A caller then finds a slot, takes it in a separate call and frees it after the run.
 */
#include "core/classes/job_slots.h"

#include "core/text/app_error.h"

namespace k5 {

void JobSlots::InitJobSlots(uint8_t slotCount) {
  // Tested before any change, so a refused count leaves the tables as they were.
  if (slotCount < 1 || slotCount > kMaxJobSlots) throw AppError::InvalidCall();
  jobSlotCount_ = slotCount;
  const size_t entries = static_cast<size_t>(jobSlotCount_) + 1;
  used_.assign(entries, false);
  jobInfo_.assign(entries, JobInfoRecord{});
  // Cleared first, because resize alone would keep the old reports.
  activeReports_.clear();
  activeReports_.resize(entries);
  runningJobCount_ = 0;
  maxRunJobs_ = 1;
}

void JobSlots::FreeAllJobSlots() {
  for (size_t slot = 1; slot < used_.size(); ++slot) used_[slot] = false;
  runningJobCount_ = 0;
}

bool JobSlots::FindFreeJobIndex(uint8_t& slot) const {
  // With a limit of 1 and slot 1 taken, this fails even if slot 2 is free.
  if (runningJobCount_ >= maxRunJobs_) return false;
  for (size_t candidate = 1; candidate < used_.size(); ++candidate) {
    if (!used_[candidate]) {
      slot = static_cast<uint8_t>(candidate);
      return true;
    }
  }
  return false;
}

bool JobSlots::TakeJobIndex(uint8_t slot) {
  if (!IsSlot(slot) || used_[slot]) return false;
  used_[slot] = true;
  ++runningJobCount_;
  return true;
}

void JobSlots::FreeJobIndex(uint8_t slot) {
  if (!IsSlot(slot)) return;
  used_[slot] = false;
  if (runningJobCount_ > 0) --runningJobCount_;
}

void JobSlots::CheckEntry(uint8_t slot) const {
  // Entry 0 passes, unlike in IsSlot.
  if (slot >= jobInfo_.size()) throw AppError::Subscript();
}

JobInfoRecord& JobSlots::JobInfo(uint8_t slot) {
  CheckEntry(slot);
  return jobInfo_[slot];
}

const JobInfoRecord& JobSlots::JobInfo(uint8_t slot) const {
  CheckEntry(slot);
  return jobInfo_[slot];
}

ActiveReport& JobSlots::ActiveReportFile(uint8_t slot) {
  CheckEntry(slot);
  return activeReports_[slot];
}

}  // namespace k5
