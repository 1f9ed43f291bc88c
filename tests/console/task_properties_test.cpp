/*
 * Checks which task fields are written when the edits of a properties window are applied, and how
 * the repeat text is laid out. Each write case starts from one stored task and a full set of
 * control values that differ from it, then sets some change flags; the test compares every stored
 * field afterwards. CPU changes leave through a callback that the fixture records, apart from the
 * store. The later tests go through the priority padding, BuildRepeatText alone, and a task that
 * is no longer there.
 */
#include "console/task_properties.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/store/store_fields.h"
#include "tests/support/queue_fixture.h"

namespace k5 {
namespace {

const std::string kBlankDays(31, ' ');
const std::string kBlankWeek(7, ' ');
// Fixed layout: four digits of count, 31 month days, seven weekdays, two digits each for hours and
// minutes, then the day rule. Here that is count 2, the second weekday, 01:30 and WD.
const std::string kStoredRepeat = "0002" + kBlankDays + " X     " + "0130" + "WD";

// The fields the window may write, with the values the task holds before OK.
const std::map<std::string_view, std::string> kStored = {
    {field::kDependency, "JOBB"},
    {field::kQueuePriority, "000120"},
    {field::kCPU, "22"},
    {field::kSchTime, "2026-03-01 08:00:00"},
    {field::kRepeat, kStoredRepeat},
    {field::kCurRepeat, "2026-03-02 08:00:00"},
};

// Controls that differ from the stored values in every field, with no change flag set.
TaskPropertyEdits UntouchedEdits() {
  // Because each control already holds a new value, a field written without its flag shows up as a
  // changed store. The month day at index 14 is day 15, and the empty minutes box checks that a
  // blank turns into 00.
  TaskPropertyEdits edits;
  edits.taskKey = "T1";
  edits.loadedCpu = 22;
  edits.cpuKey = "P22";
  edits.queuePriority = "7";
  edits.dependency = "JOBC";
  edits.scheduledTime = DateTime::FromCivil(2026, 4, 1, 9, 30, 5);
  edits.repeat.count = "3";
  edits.repeat.monthDays[14] = true;
  edits.repeat.hours = "2";
  edits.repeat.minutes = "";
  edits.repeat.dayRule = "WDH";
  return edits;
}

const std::string kEditedDays = std::string(14, ' ') + "X" + std::string(16, ' ');
// What the controls above must become: "3" is padded to 0003, hours "2" and empty minutes give
// 0200, and no weekday is ticked.
const std::string kEditedRepeat = "0003" + kEditedDays + kBlankWeek + "0200" + "WDH";

// One row of the write table. The edit function changes the untouched edits, and written names
// only the fields expected to differ afterwards. Its keys must also be keys of kStored, because
// the test compares no others.
struct WriteCase {
  const char* name;
  std::function<void(TaskPropertyEdits&)> edit;
  std::map<std::string_view, std::string> written;
  std::vector<int32_t> priorities;  // the codes handed to SetTaskPriority
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WriteCase. It names the case in a failure, where the struct would otherwise be printed as raw
// bytes.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class ApplyTaskPropertiesTest : public test::QueueFixture,
                                public ::testing::WithParamInterface<WriteCase> {
 protected:
  // GoogleTest builds a new fixture for each parameter, so each case begins with the values of
  // kStored. The key T1 has to match taskKey in UntouchedEdits.
  ApplyTaskPropertiesTest() {
    Fields fields;
    for (const auto& [key, value] : kStored) fields.emplace_back(key, value);
    AddTask("T1", "JOBA", fields);
  }

  void Apply(const TaskPropertyEdits& edits) {
    // The callback records the code and stores nothing, so the CPU field stays at 22 even in the
    // cases that change the CPU.
    ApplyTaskProperties(lists, edits, [this](const std::string& taskKey, int32_t priority) {
      EXPECT_EQ(taskKey, "T1");
      priorities.push_back(priority);
      return true;
    });
  }

  std::vector<int32_t> priorities;
};

TEST_P(ApplyTaskPropertiesTest, WritesOnlyTheFieldsOfTheChangedControls) {
  TaskPropertyEdits edits = UntouchedEdits();
  GetParam().edit(edits);
  Apply(edits);
  // Walks the stored fields, not the expected ones, so a stray write to a field that the case does
  // not list fails too.
  for (const auto& [key, before] : kStored) {
    const auto written = GetParam().written.find(key);
    EXPECT_EQ(lists.GFL(kTaskStore, "T1", key),
              written == GetParam().written.end() ? before : written->second)
        << key;
  }
  EXPECT_EQ(priorities, GetParam().priorities);
}

INSTANTIATE_TEST_SUITE_P(
    WriteSet, ApplyTaskPropertiesTest,
    ::testing::Values(
        // A CPU item that differs from the loaded code without a click (a code the list
        // lacks) writes nothing either.
        WriteCase{"NothingChanged", [](TaskPropertyEdits& e) { e.cpuKey = "P31"; }, {}, {}},
        WriteCase{"Dependency",
                  [](TaskPropertyEdits& e) {
                    // The test pairs the general dirty flag with a flag for the control itself;
                    // the next case sets dirty alone and expects no dependency write.
                    e.dirty = true;
                    e.dependencyChanged = true;
                  },
                  {{field::kDependency, "JOBC"}},
                  {}},
        // Another text in the box is only a change when it differs from the one loaded.
        WriteCase{"OtherControlWithTheDependencyAsLoaded",
                  [](TaskPropertyEdits& e) { e.dirty = true; },
                  {},
                  {}},
        WriteCase{"CpuGoesThroughSetTaskPriority",
                  [](TaskPropertyEdits& e) {
                    // The CPU has no flag of its own. With dirty set, the code in the key is
                    // compared with loadedCpu: P31 gives 31 against 22, so the callback gets 31.
                    e.dirty = true;
                    e.cpuKey = "P31";
                  },
                  {},
                  {31}},
        WriteCase{"CpuAsLoaded",
                  [](TaskPropertyEdits& e) {
                    e.dirty = true;
                    // Loaded code and chosen key are both 31, so there is nothing to hand on
                    // although the window is dirty.
                    e.loadedCpu = 31;
                    e.cpuKey = "P31";
                  },
                  {},
                  {}},
        WriteCase{"QueuePriority",
                  [](TaskPropertyEdits& e) {
                    e.dirty = true;
                    e.queuePriorityDirty = true;
                  },
                  {{field::kQueuePriority, "000007"}},
                  {}},
        WriteCase{"Schedule",
                  [](TaskPropertyEdits& e) {
                    e.dirty = true;
                    // One flag covers three fields: the time, the repetition, and the current
                    // repeat, which goes back to "0".
                    e.scheduleDirty = true;
                  },
                  {{field::kSchTime, "2026-04-01 09:30:05"},
                   {field::kRepeat, kEditedRepeat},
                   {field::kCurRepeat, "0"}},
                  {}},
        // A repetition that has no layout keeps the stored one; the time is still written.
        WriteCase{"ScheduleWithBrokenRepetition",
                  [](TaskPropertyEdits& e) {
                    e.dirty = true;
                    e.scheduleDirty = true;
                    // "a1" is no number, so BuildRepeatText yields no text and only the repeat
                    // field is skipped.
                    e.repeat.hours = "a1";
                  },
                  {{field::kSchTime, "2026-04-01 09:30:05"}, {field::kCurRepeat, "0"}},
                  {}},
        WriteCase{"Everything",
                  [](TaskPropertyEdits& e) {
                    e.dirty = true;
                    e.dependencyChanged = true;
                    e.queuePriorityDirty = true;
                    e.scheduleDirty = true;
                    e.cpuKey = "P56";
                  },
                  {{field::kDependency, "JOBC"},
                   {field::kQueuePriority, "000007"},
                   {field::kSchTime, "2026-04-01 09:30:05"},
                   {field::kRepeat, kEditedRepeat},
                   {field::kCurRepeat, "0"}},
                  {56}}),
    [](const ::testing::TestParamInfo<WriteCase>& caseInfo) { return caseInfo.param.name; });

struct PriorityCase {
  const char* box;
  std::optional<std::string> written;  // none: the stored value stays
};

void PrintTo(const PriorityCase& c, std::ostream* os) { *os << '"' << c.box << '"'; }

class QueuePriorityTextTest : public test::QueueFixture,
                              public ::testing::WithParamInterface<PriorityCase> {};

// Six digits are a minimum, not a limit: "7" becomes 000007 while 1234567 is stored uncut. An
// empty box and the eleven digits of 99999999999 write nothing, so the stored 000120 must remain.
TEST_P(QueuePriorityTextTest, HasAtLeastSixDigits) {
  AddTask("T1", "JOBA", {{field::kQueuePriority, "000120"}});
  TaskPropertyEdits edits;
  edits.taskKey = "T1";
  edits.dirty = true;
  edits.queuePriorityDirty = true;
  edits.queuePriority = GetParam().box;
  ApplyTaskProperties(lists, edits, [](const std::string&, int32_t) { return true; });
  EXPECT_EQ(lists.GFL(kTaskStore, "T1", field::kQueuePriority),
            GetParam().written.value_or("000120"));
}

INSTANTIATE_TEST_SUITE_P(Texts, QueuePriorityTextTest,
                         ::testing::Values(PriorityCase{"7", "000007"}, PriorityCase{"0", "000000"},
                                           PriorityCase{"1234567", "1234567"},
                                           PriorityCase{"", std::nullopt},
                                           PriorityCase{"99999999999", std::nullopt}));

TEST(BuildRepeatText, FillsTheLayoutWhateverTheBoxesHold) {
  // Boxes left at their defaults count as zero and days left unticked as blanks, so the text keeps
  // its full width.
  RepeatEdits empty;
  empty.dayRule = "SS";
  EXPECT_EQ(BuildRepeatText(empty), "0000" + kBlankDays + kBlankWeek + "0000" + "SS");

  RepeatEdits full;
  full.count = "9999";
  // The widest case: 4 + 31 + 7 + 4 + 3 characters make 49. Minutes "5" is padded to 05, and the
  // first and last weekday show that both ends of that block are filled.
  full.monthDays.fill(true);
  full.weekdays[0] = true;
  full.weekdays[6] = true;
  full.hours = "99";
  full.minutes = "5";
  full.dayRule = "SSH";
  const auto text = BuildRepeatText(full);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "9999" + std::string(31, 'X') + "X     X" + "9905" + "SSH");
  EXPECT_EQ(text->size(), 49u);
}

// Nothing is cut to fit: 10000 is too wide for four digits and 100 for two. "-1" would fit the
// width but is refused for its sign.
TEST(BuildRepeatText, NoTextForABoxThatHoldsNoNumberOfItsWidth) {
  for (const auto& [count, hours] : std::vector<std::pair<std::string, std::string>>{
           {"x", "1"}, {"10000", "1"}, {"1", "100"}, {"-1", "1"}}) {
    RepeatEdits repeat;
    repeat.count = count;
    repeat.hours = hours;
    EXPECT_EQ(BuildRepeatText(repeat), std::nullopt) << count << " " << hours;
  }
}

class VanishedTaskTest : public test::QueueFixture {};

// The edits name T1 while only T2 exists, with every flag set so that each write path is tried.
// Applying them must neither create a T1 row nor touch T2, even when the callback answers false.
TEST_F(VanishedTaskTest, WritesNothingAndDoesNotThrow) {
  AddTask("T2", "JOBB", {{field::kDependency, "X"}});
  TaskPropertyEdits edits = UntouchedEdits();
  edits.dirty = edits.dependencyChanged = edits.queuePriorityDirty = edits.scheduleDirty = true;
  EXPECT_NO_THROW(
      ApplyTaskProperties(lists, edits, [](const std::string&, int32_t) { return false; }));
  EXPECT_FALSE(lists.ListItemExists(kTaskStore, "T1"));
  EXPECT_EQ(lists.GFL(kTaskStore, "T2", field::kDependency), "X");
}

}  // namespace
}  // namespace k5
