/*
 * Tests the table of queue classes and the weights that turn resource use into system units. Class
 * and SetPonder edit the table in place, SetDefaults puts the starting values back, and
 * ComputeClassMaxUnits derives each class's unit limit from its other limits and the weights. Bad
 * indexes throw, while an unknown class name gives index 0 and a unit sum outside 32 bits gives 0.
 */
#include "core/classes/class_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/text/app_error.h"

namespace k5 {
namespace {

TEST(ClassTableTest, DefaultsNameTheLettersAndLimitEveryClassButA) {
  ClassTable table;
  for (int i = 0; i < ClassTable::kClassCount; ++i) {
    SCOPED_TRACE(i);
    const QueueClass& queueClass = table.Class(i);
    EXPECT_EQ(queueClass.ClassLetter, static_cast<char>('A' + i));
    EXPECT_EQ(queueClass.ClassMaxRunTime, 0);
    // The unit limit checked below follows from this one: a processor limit of 1 at weight 1 makes
    // 1 unit, and class A with no limits makes 0.
    EXPECT_EQ(queueClass.ClassMaxCpu, i == 0 ? 0 : 1);
    EXPECT_EQ(queueClass.ClassCpuPriority, 22);
    EXPECT_EQ(queueClass.ClassMaxMem, 0);
    EXPECT_EQ(queueClass.ClassMaxIO, 0);
    EXPECT_EQ(queueClass.ClassQueuePriority, 0);
    EXPECT_EQ(queueClass.ClassMaxUnits, i == 0 ? 0 : 1);
  }
  // Needs one entry per weight, since the loop indexes it up to kPonderCount.
  const std::vector<double> ponders = {1, 1, 1, 0, 0, 0, 0};
  for (int i = 0; i < ClassTable::kPonderCount; ++i) EXPECT_EQ(table.Ponder(i), ponders[i]) << i;
}

TEST(ClassTableTest, SetDefaultsUndoesEveryEdit) {
  ClassTable table;
  QueueClass& edited = table.Class(7);
  // The values go in member order: letter, run time, processor, processor priority, memory, I/O,
  // queue priority, units. Each differs from its default, so a member that SetDefaults missed
  // would show.
  edited = {'x', 10, 20, 30, 40, 50, 60, 70};
  table.SetPonder(0, 9);
  table.SetPonder(6, 9);
  table.SetDefaults();
  const QueueClass& restored = table.Class(7);
  EXPECT_EQ(restored.ClassLetter, 'H');
  EXPECT_EQ(restored.ClassMaxRunTime, 0);
  EXPECT_EQ(restored.ClassMaxCpu, 1);
  EXPECT_EQ(restored.ClassCpuPriority, 22);
  EXPECT_EQ(restored.ClassMaxMem, 0);
  EXPECT_EQ(restored.ClassMaxIO, 0);
  EXPECT_EQ(restored.ClassQueuePriority, 0);
  EXPECT_EQ(restored.ClassMaxUnits, 1);
  EXPECT_EQ(table.Ponder(0), 1);
  EXPECT_EQ(table.Ponder(6), 0);
}

TEST(ClassTableTest, IndexOutsideTheTableIsRefused) {
  ClassTable table;
  const ClassTable& constTable = table;
  // The nearest index on either side of the valid range; both the const and the non-const Class
  // must refuse them.
  for (const int index : {-1, ClassTable::kClassCount}) {
    EXPECT_THROW(table.Class(index), AppError) << index;
    EXPECT_THROW(constTable.Class(index), AppError) << index;
  }
  for (const int index : {-1, ClassTable::kPonderCount}) {
    EXPECT_THROW(table.Ponder(index), AppError) << index;
    EXPECT_THROW(table.SetPonder(index, 1), AppError) << index;
  }
}

struct IndexCase {
  std::string name;
  int index;
};

// Index 0 stands both for class A and for a name that matches nothing, so a caller can't tell the
// two apart. "BB" gives 0 because a longer name is not matched by its first letter.
TEST(ClassTableTest, ClassIndexFindsTheLetterWhateverItsCase) {
  const std::vector<IndexCase> cases = {
      {"b", 1}, {"B", 1}, {"z", 25}, {"A", 0}, {"BB", 0}, {"", 0}, {"1", 0}, {" ", 0},
  };
  const ClassTable table;
  for (const IndexCase& c : cases) EXPECT_EQ(table.ClassIndex(c.name), c.index) << c.name;
}

TEST(ClassTableTest, ClassIndexTakesTheFirstClassWithTheLetter) {
  ClassTable table;
  // Now classes 2 and 25 both carry C, and the capital Z has gone from the table.
  table.Class(25).ClassLetter = 'C';
  table.Class(1).ClassLetter = 'z';
  EXPECT_EQ(table.ClassIndex("c"), 2);
  // Letters are compared as stored; only the name is upper-cased.
  EXPECT_EQ(table.ClassIndex("b"), 0);
  EXPECT_EQ(table.ClassIndex("z"), 0);
}

struct UnitsCase {
  std::string label;
  // The weights run processor, memory, I/O, while the amounts below run processor, I/O, memory;
  // keep the two orders apart when adding a case.
  double ponder0, ponder1, ponder2;
  int64_t cpuSeconds, ioCount, memoryKB;
  int32_t units;
};

// The range is checked after rounding: 4294967295 * 0.5 = 2147483647.5 rounds to 2147483648, one
// past the largest 32-bit value, and so gives 0. Sums that are infinite or not a number give 0
// too.
TEST(ClassTableTest, ComputeSystemUnitsRoundsTheWeightedSumHalvesToEven) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const std::vector<UnitsCase> cases = {
      {"cpu weighted", 2.5, 1, 1, 10, 0, 0, 25},
      {"2.5 to even 2", 0.5, 1, 1, 5, 0, 0, 2},
      {"3.5 to even 4", 0.5, 1, 1, 7, 0, 0, 4},
      {"io half", 0, 0, 0.5, 0, 3, 0, 2},
      {"all three", 1, 1, 1, 86410, 5, 100, 86515},
      {"memory weighted", 0, 0.25, 0, 0, 0, 10, 2},
      {"negative", 1, 1, 1, -7, 0, 0, -7},
      {"largest", 1, 1, 1, 2147483646, 0, 1, 2147483647},
      {"one past", 1, 1, 1, 2147483647, 0, 1, 0},
      {"half past rounds up out", 0.5, 0, 0, 4294967295, 0, 0, 0},
      {"below the range", 1, 1, 1, -2147483648, -1, 0, 0},
      {"smallest", 1, 1, 1, -2147483648, 0, 0, -2147483647 - 1},
      {"not a number", nan, 1, 1, 1, 0, 0, 0},
      {"infinite", infinity, 1, 1, 1, 0, 0, 0},
  };
  for (const UnitsCase& c : cases) {
    ClassTable table;
    table.SetPonder(0, c.ponder0);
    table.SetPonder(1, c.ponder1);
    table.SetPonder(2, c.ponder2);
    EXPECT_EQ(table.ComputeSystemUnits(c.cpuSeconds, c.ioCount, c.memoryKB), c.units) << c.label;
  }
}

TEST(ClassTableTest, ComputeClassMaxUnitsDerivesEachClassFromItsLimits) {
  ClassTable table;
  table.SetPonder(0, 2);
  table.SetPonder(1, 0.5);
  table.SetPonder(2, 3);
  table.Class(0).ClassMaxCpu = 100;
  table.Class(0).ClassMaxMem = 1000;
  table.Class(0).ClassMaxIO = 10;
  table.Class(1).ClassMaxIO = 2147483647;
  // Has to run after the weights and limits are set, as it works from their current values.
  table.ComputeClassMaxUnits();
  EXPECT_EQ(table.Class(0).ClassMaxUnits, 200 + 500 + 30);
  EXPECT_EQ(table.Class(1).ClassMaxUnits, 0);  // beyond the range: no unit limit
  // Class 2 keeps its default processor limit of 1, which at weight 2 makes 2 units.
  EXPECT_EQ(table.Class(2).ClassMaxUnits, 2);
}

}  // namespace
}  // namespace k5
