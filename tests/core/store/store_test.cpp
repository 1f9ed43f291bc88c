/*
 * Tests Store, a table of keyed rows whose first column is the row text and whose further columns
 * are cells numbered from 1. Rows are found by exact key or by position in the current order.
 * Added rows and new sort settings show at the next walk through the positions, whereas a changed
 * cell leaves its row in place until a resort. Bad keys, positions and indexes raise an AppError
 * whose number tells the kind of mistake.
 */
#include "core/store/store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/store/task_keys.h"
#include "core/text/app_error.h"
#include "core/text/number_text.h"

namespace k5 {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Eq;
using ::testing::Property;
using ::testing::Throws;

StoreColumn NamedColumn(std::string key) {
  StoreColumn column;
  // Copied before the move on the next line, after which key no longer has a dependable value.
  column.caption = key;
  column.key = std::move(key);
  return column;
}

// A store with the row text column and two cell columns.
class StoreTest : public ::testing::Test {
 protected:
  StoreTest() {
    // Name is the row text, so Priority becomes cell 1 and Note cell 2.
    store.AddColumn(NamedColumn("Name"));
    store.AddColumn(NamedColumn("Priority"));
    store.AddColumn(NamedColumn("Note"));
  }

  // Adds rows keyed "k<text>" with the text and a priority cell.
  void AddRows(const std::vector<std::pair<std::string, std::string>>& rows) {
    for (const auto& [text, priority] : rows) {
      store.AddRow("k" + text, text).SetCell(1, priority);
    }
  }

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (int p = 1; p <= store.RowCount(); ++p) texts.push_back(store.RowAt(p).Text());
    return texts;
  }

  // Points into the store, so the result must not be used once those rows are removed. It follows
  // the order of the given keys, not the store's, and a repeated key gives a repeated pointer.
  std::vector<const StoreRow*> Rows(const std::vector<std::string>& keys) const {
    std::vector<const StoreRow*> rows;
    for (const std::string& key : keys) rows.push_back(&store.Row(key));
    return rows;
  }

  static std::vector<std::string> KeysOf(const std::vector<const StoreRow*>& rows) {
    std::vector<std::string> keys;
    for (const StoreRow* row : rows) keys.push_back(row->Key());
    return keys;
  }

  Store store;
};

struct OrderCase {
  const char* name;
  std::vector<std::string> entered;
  std::vector<std::string> walked;
};

TEST_F(StoreTest, SortedStoreWalksRowsInTextOrderWhateverTheEntryOrder) {
  // Texts are compared character by character without regard to letter case, so "10" comes before
  // "9" and "Alpha" before "build". Texts that differ only in case count as equal and stay as
  // entered: build, Build, BUILD. The byte E9 counts as a high value and not a negative one, which
  // puts it after the letters.
  const std::vector<OrderCase> cases = {
      {"names", {"Delta", "alpha", "Charlie", "bravo"}, {"alpha", "bravo", "Charlie", "Delta"}},
      {"case ties keep entry order",
       {"build", "Alpha", "Build", "BUILD"},
       {"Alpha", "build", "Build", "BUILD"}},
      {"digits are characters", {"9", "10", "100", "09"}, {"09", "10", "100", "9"}},
      {"prefix first", {"ab", "a", "abc"}, {"a", "ab", "abc"}},
      {"bytes above ASCII after letters", {"\xE9t\xE9", "zoo", "Zed"}, {"Zed", "zoo", "\xE9t\xE9"}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    store.Clear();
    for (const std::string& text : c.entered) store.AddRow("k" + text, text);
    EXPECT_THAT(Texts(), ElementsAreArray(c.walked));
  }
}

TEST_F(StoreTest, StepRowsStandInStepNumberOrderBeyondNine) {
  const std::string task = TaskKey(42, "Backup");
  // The row text pads the number to four digits, so "Step 0010" follows "Step 0009"; sorting on
  // the unpadded keys would put Step10 before Step2.
  for (int step : {10, 2, 9, 1, 11}) store.AddRow(StepKey(task, step), StepText(step));
  std::vector<std::string> keys;
  for (int p = 1; p <= store.RowCount(); ++p) keys.push_back(store.RowAt(p).Key());
  EXPECT_THAT(keys, ElementsAre("000042-Backup-Step1", "000042-Backup-Step2", "000042-Backup-Step9",
                                "000042-Backup-Step10", "000042-Backup-Step11"));
  EXPECT_THAT(Texts(),
              ElementsAre("Step 0001", "Step 0002", "Step 0009", "Step 0010", "Step 0011"));
}

TEST_F(StoreTest, DescendingSortOnACellPutsTheLongerNumberBelow) {
  // Cells compare as text too: "999999" ranks above "1000000" because 9 beats 1 at the first
  // character, although the number is smaller.
  AddRows({{"a", "000100"}, {"b", "1000000"}, {"c", "999999"}, {"d", "000100"}});
  store.SetSortKey(1);
  store.SetSortOrder(SortOrder::kDescending);
  // Equal priorities keep their order of entry.
  EXPECT_THAT(Texts(), ElementsAre("c", "b", "a", "d"));
}

TEST_F(StoreTest, RowAddedToASortedStoreTakesItsPlace) {
  AddRows({{"b", ""}, {"d", ""}});
  // This walk settles the order first, so that c and a then enter a store that is already sorted.
  ASSERT_THAT(Texts(), ElementsAre("b", "d"));
  AddRows({{"c", ""}, {"a", ""}});
  EXPECT_EQ(store.RowAt(1).Text(), "a");
  EXPECT_THAT(Texts(), ElementsAre("a", "b", "c", "d"));
}

TEST_F(StoreTest, NewSortColumnReordersAndBackRestoresNameOrder) {
  AddRows({{"b", "2"}, {"c", "1"}, {"a", "3"}});
  store.SetSortKey(1);
  EXPECT_THAT(Texts(), ElementsAre("c", "b", "a"));
  store.SetSortOrder(SortOrder::kDescending);
  EXPECT_THAT(Texts(), ElementsAre("a", "b", "c"));
  store.SetSortKey(0);
  store.SetSortOrder(SortOrder::kAscending);
  EXPECT_THAT(Texts(), ElementsAre("a", "b", "c"));
  EXPECT_EQ(store.SortKey(), 0);
  EXPECT_EQ(store.GetSortOrder(), SortOrder::kAscending);
}

TEST_F(StoreTest, UnsortedStoreKeepsEntryOrder) {
  store.SetSorted(false);
  AddRows({{"c", ""}, {"a", ""}, {"b", ""}});
  EXPECT_THAT(Texts(), ElementsAre("c", "a", "b"));
  store.SetSorted(true);
  EXPECT_THAT(Texts(), ElementsAre("a", "b", "c"));
}

TEST_F(StoreTest, SwitchingSortOffKeepsTheSortedPlacesAndAppendsLaterRows) {
  AddRows({{"c", ""}, {"a", ""}});
  // No walk came before this, yet a and c already count as sorted; from here on b is simply added
  // at the end.
  store.SetSorted(false);
  AddRows({{"b", ""}});
  EXPECT_FALSE(store.Sorted());
  EXPECT_THAT(Texts(), ElementsAre("a", "c", "b"));
}

TEST_F(StoreTest, WritesDoNotReorderRowsUntilTheStoreIsResorted) {
  AddRows({{"a", "1"}, {"b", "2"}});
  store.SetSortKey(1);
  ASSERT_THAT(Texts(), ElementsAre("a", "b"));
  store.SetField("ka", "Priority", "9");
  EXPECT_THAT(Texts(), ElementsAre("a", "b"));
  // Cell 1 now holds "9" for a and "2" for b, so the right order is b, a, but it takes this call
  // to apply it.
  store.Resort();
  EXPECT_THAT(Texts(), ElementsAre("b", "a"));
}

TEST_F(StoreTest, KeysSortedByAnotherColumnLeaveTheStoresOrder) {
  AddRows({{"d", "000100"}, {"b", "999999"}, {"a", "1000000"}, {"c", "000100"}, {"e", "000500"}});
  // The rows are passed in reverse, from e to a, so keeping their input order on a tie would put d
  // before c and fail the check.
  const std::vector<const StoreRow*> all = Rows({"ke", "kd", "kc", "kb", "ka"});
  // Text order: "999999" above "1000000"; equal priorities keep the store's order (c before d),
  // whatever order the rows come in.
  EXPECT_THAT(store.KeysSortedBy(1, SortOrder::kDescending, all),
              ElementsAre("kb", "ka", "ke", "kc", "kd"));
  EXPECT_THAT(store.KeysSortedBy(1, SortOrder::kAscending, Rows({"kd", "ka", "kb", "kc"})),
              ElementsAre("kc", "kd", "ka", "kb"));
  EXPECT_THAT(Texts(), ElementsAre("a", "b", "c", "d", "e"));
  EXPECT_THROW(store.KeysSortedBy(-1, SortOrder::kAscending, all), AppError);
}

TEST_F(StoreTest, RemoveRowsTakesThemInOnePassAndKeepsTheRestInOrder) {
  AddRows({{"d", ""}, {"b", ""}, {"a", ""}, {"c", ""}, {"e", ""}});
  // The row kd is named twice and must go once, without an error for the second mention.
  store.RemoveRows(Rows({"kd", "ka", "kd"}));
  EXPECT_THAT(Texts(), ElementsAre("b", "c", "e"));
  EXPECT_FALSE(store.HasRow("ka"));
  EXPECT_FALSE(store.HasRow("kd"));
  AddRows({{"a", ""}, {"d", ""}});
  EXPECT_THAT(Texts(), ElementsAre("a", "b", "c", "d", "e"));
  store.RemoveRows({});
  EXPECT_EQ(store.RowCount(), 5);
}

TEST_F(StoreTest, RowsArePutInStoreOrderAndFoundByPosition) {
  AddRows({{"d", "1"}, {"b", "3"}, {"a", "2"}, {"c", "4"}});
  std::vector<const StoreRow*> rows = Rows({"kc", "ka", "kd"});
  store.PutInStoreOrder(rows);
  EXPECT_THAT(KeysOf(rows), ElementsAre("ka", "kc", "kd"));
  // Positions count over the whole store and not over the vector, so c is third, after a and b.
  EXPECT_EQ(store.PositionOf(store.Row("kc")), 3);
  // A new sort order is taken before the rows are ordered.
  store.SetSortKey(1);
  store.PutInStoreOrder(rows);
  EXPECT_THAT(KeysOf(rows), ElementsAre("kd", "ka", "kc"));
  EXPECT_EQ(store.PositionOf(store.Row("kc")), 4);
  Store other;
  // Has the same key and text as a row of the tested store but belongs to another one, so a row is
  // recognised by the object itself and not by its key.
  const StoreRow& stranger = other.AddRow("ka", "a");
  EXPECT_THROW(store.PositionOf(stranger), AppError);
  EXPECT_THROW(store.SetCell(stranger, 1, "x"), AppError);
}

// Rows entering a sorted store one by one, many at one place, each found in order at once.
TEST_F(StoreTest, RowsEnteringOneByOneTakeTheirPlaceAsAWholeSortWould) {
  std::vector<std::string> texts;
  for (int n = 0; n < 200; ++n) {
    // Sixty enter one before the other right after the first, enough to use up the room
    // between two neighbours; the rest anywhere.
    const std::string text = n == 0   ? "a"
                             : n < 60 ? "m" + PadNumber(999 - n, 3)
                                      : PadNumber(n * 7919 % 1000, 3);
    // For n from 1 to 59 the texts fall from m998 to m940, each landing right after "a". From 60
    // on they are three digits, such as 140 for n = 60, and do not repeat, since 7919 and 1000
    // share no factor.
    store.AddRow("k" + std::to_string(n), text);
    texts.push_back(text);
    // The expected position is 1 plus the number of earlier texts that are not greater than the
    // new one; end() - 1 leaves the new text itself out of the count.
    ASSERT_EQ(store.PositionOf(store.Row("k" + std::to_string(n))),
              1 + std::count_if(texts.begin(), texts.end() - 1,
                                [&](const std::string& t) { return t <= text; }));
  }
  // Plain byte order agrees with the store's order here because the texts hold only digits and
  // lower-case letters.
  std::sort(texts.begin(), texts.end());
  EXPECT_THAT(Texts(), ElementsAreArray(texts));
  for (int p = 1; p <= store.RowCount(); ++p) EXPECT_EQ(store.PositionOf(store.RowAt(p)), p);
}

TEST_F(StoreTest, RemoveRowKeepsTheOrderOfTheRest) {
  AddRows({{"d", ""}, {"b", ""}, {"a", ""}, {"c", ""}});
  store.RemoveRow("kb");
  EXPECT_THAT(Texts(), ElementsAre("a", "c", "d"));
  AddRows({{"b", ""}});
  store.RemoveRow("ka");  // while the new row waits for its place
  EXPECT_THAT(Texts(), ElementsAre("b", "c", "d"));
  EXPECT_FALSE(store.HasRow("ka"));
  EXPECT_EQ(store.RowCount(), 3);
}

TEST_F(StoreTest, ManyRowsSortOnceAndRemoveFromTheMiddle) {
  constexpr int kRows = 100000;
  for (int n = kRows; n >= 1; --n) store.AddRow(TaskKey(n, "T"), PadNumber(n, 6));
  store.RemoveRow(TaskKey(kRows / 2, "T"));
  ASSERT_EQ(store.RowCount(), kRows - 1);
  EXPECT_EQ(store.RowAt(1).Text(), "000001");
  // Row 50000 is gone, so the rows behind it move up by one and position 50000 holds "050001".
  EXPECT_EQ(store.RowAt(kRows / 2).Text(), "050001");
  EXPECT_EQ(store.RowAt(kRows - 1).Text(), "100000");
}

TEST_F(StoreTest, RowKeysAreExact) {
  // These two keys differ only in case and are separate rows, although sorting treats such texts
  // as equal.
  store.AddRow("key", "lower");
  store.AddRow("KEY", "upper");
  EXPECT_EQ(store.Row("KEY").Text(), "upper");
  EXPECT_FALSE(store.HasRow("Key"));
}

TEST_F(StoreTest, FieldsReadWhatWasWrittenAndStartEmpty) {
  AddRows({{"a", "7"}});
  EXPECT_EQ(store.Field("ka", "Priority"), "7");
  EXPECT_EQ(store.Field("ka", "Note"), "");
  store.SetField("ka", "Note", "n");
  EXPECT_EQ(store.Row("ka").Cell(2), "n");
}

TEST_F(StoreTest, AddColumnGivesEveryRowAnEmptyCellAndClearColumnsDropsThem) {
  AddRows({{"a", "7"}});
  store.AddColumn(NamedColumn("Extra"));
  EXPECT_EQ(store.ColumnPosition("Extra"), 4);
  EXPECT_EQ(store.Field("ka", "Extra"), "");
  store.ClearColumns();
  EXPECT_EQ(store.ColumnCount(), 0);
  // The row outlives the columns but loses its cells, so even cell 1 is now out of range.
  EXPECT_EQ(store.RowCount(), 1);
  EXPECT_THAT([&] { store.Row("ka").Cell(1); },
              Throws<AppError>(Property(&AppError::Number, Eq(kErrInvalidProperty))));
}

TEST_F(StoreTest, ColumnsAreFoundByKeyAndPosition) {
  store.SetColumnMark("Note", "1");
  store.SetColumnWidth("Note", 850);
  const StoreColumn& note = store.Column("Note");
  EXPECT_EQ(&note, &store.ColumnAt(3));
  EXPECT_EQ(note.mark, "1");
  EXPECT_EQ(note.width, 850);
  // Takes the mark away altogether, which is not the same as setting an empty text.
  store.SetColumnMark("Note", std::nullopt);
  EXPECT_FALSE(store.Column("Note").mark.has_value());
}

struct ErrorCase {
  const char* name;
  std::function<void(Store&)> action;
  int number;
};

TEST_F(StoreTest, BadKeysPositionsAndIndexesRaiseTheirErrors) {
  AddRows({{"a", "7"}});
  // With one row and three columns, row position 2 and column position 4 are the first ones past
  // the end. Unknown keys are not found. Cells 0 and 3, a negative sort key and the row text used
  // as a field are invalid properties, and a key already taken is not unique.
  const std::vector<ErrorCase> cases = {
      {"row at 0", [](Store& s) { s.RowAt(0); }, kErrSubscript},
      {"row past the end", [](Store& s) { s.RowAt(2); }, kErrSubscript},
      {"column at 0", [](Store& s) { s.ColumnAt(0); }, kErrSubscript},
      {"column past the end", [](Store& s) { s.ColumnAt(4); }, kErrSubscript},
      {"missing row", [](Store& s) { s.Row("kz"); }, kErrElementNotFound},
      {"remove missing row", [](Store& s) { s.RemoveRow("kz"); }, kErrElementNotFound},
      {"missing column", [](Store& s) { s.Column("Nope"); }, kErrElementNotFound},
      {"mark of missing column", [](Store& s) { s.SetColumnMark("Nope", "1"); },
       kErrElementNotFound},
      {"field of missing row", [](Store& s) { s.Field("kz", "Note"); }, kErrElementNotFound},
      {"missing field", [](Store& s) { s.Field("ka", "Nope"); }, kErrElementNotFound},
      {"write to missing field", [](Store& s) { s.SetField("ka", "Nope", "x"); },
       kErrElementNotFound},
      {"row text key as field", [](Store& s) { s.Field("ka", "Name"); }, kErrInvalidProperty},
      {"write row text key as field", [](Store& s) { s.SetField("ka", "Name", "x"); },
       kErrInvalidProperty},
      {"cell 0", [](Store& s) { s.Row("ka").Cell(0); }, kErrInvalidProperty},
      {"cell past the last", [](Store& s) { s.Row("ka").SetCell(3, "x"); }, kErrInvalidProperty},
      {"negative sort key", [](Store& s) { s.SetSortKey(-1); }, kErrInvalidProperty},
      {"duplicate row key", [](Store& s) { s.AddRow("ka", "again"); }, kErrKeyNotUnique},
      {"duplicate column key", [](Store& s) { s.AddColumn(NamedColumn("Note")); },
       kErrKeyNotUnique},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT([&] { c.action(store); },
                Throws<AppError>(Property(&AppError::Number, Eq(c.number))));
  }
  // None of them changed the row.
  EXPECT_EQ(store.RowCount(), 1);
  EXPECT_EQ(store.Row("ka").Text(), "a");
  EXPECT_EQ(store.Field("ka", "Priority"), "7");
  EXPECT_EQ(store.Field("ka", "Note"), "");
}

TEST_F(StoreTest, SortColumnPastTheCellsSortsAsEmptyText) {
  AddRows({{"b", ""}, {"a", ""}});
  // The rows have cells 1 and 2 only. Index 9 is accepted all the same, each row compares as empty
  // text, and the tie leaves b before a as entered.
  store.SetSortKey(9);
  EXPECT_THAT(Texts(), ElementsAre("b", "a"));
}

TEST_F(StoreTest, ClearRemovesEveryRowAndKeepsTheColumns) {
  AddRows({{"a", ""}, {"b", ""}});
  store.Clear();
  EXPECT_EQ(store.RowCount(), 0);
  EXPECT_EQ(store.ColumnCount(), 3);
  // The key ka is free again after Clear, and Priority still leads to its cell because the columns
  // stayed.
  AddRows({{"a", "1"}});
  EXPECT_EQ(store.Field("ka", "Priority"), "1");
}

}  // namespace
}  // namespace k5
