#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace k5 {

// The limits and priorities of one queue class, named by its letter.
struct QueueClass {
  char ClassLetter = 'A';
  int32_t ClassMaxRunTime = 0;  // seconds, 0 = none
  int32_t ClassMaxCpu = 0;      // seconds, 0 = none
  uint8_t ClassCpuPriority = 22;
  int32_t ClassMaxMem = 0;  // KB, 0 = none
  int64_t ClassMaxIO = 0;   // I/O operations (whole count; the fixed-point count's whole part)
  int32_t ClassQueuePriority = 0;
  int32_t ClassMaxUnits = 0;  // derived
};

// The 26 classes A to Z and the weights that turn CPU time, memory and I/O into system
// units, with the allowances of cleanup steps after a cancel.
class ClassTable final {
 public:
  static constexpr int kClassCount = 26;
  static constexpr int kPonderCount = 7;

  ClassTable();  // the defaults, max units computed

  // Letters A to Z, one second of CPU time for every class but A, CPU priority 22, the
  // weights 1, 1, 1, 0, 0, 0, 0; everything else 0; max units computed.
  void SetDefaults();

  // An index outside the table raises subscript out of range.
  const QueueClass& Class(int index) const;
  QueueClass& Class(int index);
  double Ponder(int index) const;
  void SetPonder(int index, double weight);

  // 0..25: the first class whose letter is the name upper-cased; 0 when none is.
  int ClassIndex(std::string_view name) const;

  // CPU seconds × weight 0 + memory KB × weight 1 + I/O count × weight 2, rounded halves
  // to even; 0 when out of 32-bit range or not finite.
  int32_t ComputeSystemUnits(int64_t cpuSeconds, int64_t ioCount, int64_t memoryKB) const;

  // Derives every class's ClassMaxUnits from its CPU, I/O and memory limits.
  void ComputeClassMaxUnits();

 private:
  std::array<QueueClass, kClassCount> classes_;
  std::array<double, kPonderCount> ponders_{};
};

}  // namespace k5
