/*
 * Keeps the queue classes with their limits, and the weights that fold CPU time, memory and I/O
 * into one number of units. ClassMaxUnits is derived from both: changing a weight or a limit
 * through the accessors leaves it as it was until ComputeClassMaxUnits runs again. An index out of
 * range raises a subscript error.
 */
#include "core/classes/class_table.h"

#include "core/text/app_error.h"
#include "core/text/ascii_case.h"
#include "core/text/number_text.h"

namespace k5 {

namespace {

void CheckIndex(int index, int count) {
  if (index < 0 || index >= count) throw AppError::Subscript();
}

}  // namespace

ClassTable::ClassTable() { SetDefaults(); }

void ClassTable::SetDefaults() {
  for (int i = 0; i < kClassCount; ++i) {
    QueueClass& queueClass = classes_[static_cast<size_t>(i)];
    queueClass = QueueClass{};
    queueClass.ClassLetter = static_cast<char>('A' + i);
    queueClass.ClassMaxCpu = i == 0 ? 0 : 1;
  }
  ponders_ = {1, 1, 1, 0, 0, 0, 0};
  // Reads the limits and weights set above, so it must come last.
  ComputeClassMaxUnits();
}

const QueueClass& ClassTable::Class(int index) const {
  CheckIndex(index, kClassCount);
  return classes_[static_cast<size_t>(index)];
}

QueueClass& ClassTable::Class(int index) {
  CheckIndex(index, kClassCount);
  return classes_[static_cast<size_t>(index)];
}

double ClassTable::Ponder(int index) const {
  CheckIndex(index, kPonderCount);
  return ponders_[static_cast<size_t>(index)];
}

void ClassTable::SetPonder(int index, double weight) {
  CheckIndex(index, kPonderCount);
  ponders_[static_cast<size_t>(index)] = weight;
}

// A name that is unknown or not one character long gives 0, the same as the first class. With the
// default letters, both b and B give 1.
int ClassTable::ClassIndex(std::string_view name) const {
  if (name.size() != 1) return 0;
  const char letter = AsciiUpper(name[0]);
  for (int i = 0; i < kClassCount; ++i) {
    if (classes_[static_cast<size_t>(i)].ClassLetter == letter) return i;
  }
  return 0;
}

int32_t ClassTable::ComputeSystemUnits(int64_t cpuSeconds, int64_t ioCount,
                                       int64_t memoryKB) const {
  // The weights stand in the order CPU, memory, I/O, unlike the parameters, and the later weights
  // take no part. With the default weights, 10 seconds, 5 I/Os and 20 KB give 35.
  const double units = static_cast<double>(cpuSeconds) * ponders_[0] +
                       static_cast<double>(memoryKB) * ponders_[1] +
                       static_cast<double>(ioCount) * ponders_[2];
  try {
    return RoundHalfEven<int32_t>(units);
  } catch (const AppError&) {
    // A sum beyond the range means no unit limit at all.
    return 0;
  }
}

void ClassTable::ComputeClassMaxUnits() {
  for (QueueClass& queueClass : classes_) {
    queueClass.ClassMaxUnits =
        ComputeSystemUnits(queueClass.ClassMaxCpu, queueClass.ClassMaxIO, queueClass.ClassMaxMem);
  }
}

}  // namespace k5
