#include "console/store_table_model.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "core/store/store.h"

namespace k5 {
namespace {

using std::chrono::milliseconds;

// An unsorted list of one column whose model paces its appends; every signal the views get
// is kept.
class PacedAppendsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list.SetSorted(false);
    list.AddColumn({.key = "Name", .caption = "Name", .mark = "1"});
    list.AddColumn({.key = "State", .caption = "State", .mark = "1"});
    QObject::connect(
        &model, &QAbstractItemModel::rowsInserted, &model,
        [this](const QModelIndex&, int first, int last) { inserted.emplace_back(first, last); });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                     [this](const QModelIndex&, int first, int) { removed.push_back(first); });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                     [this](const QModelIndex& first) { changed.push_back(first.row()); });
  }

  void Append(const std::string& key) { model.AppendRow(key, key); }
  std::string Cell(int row, int column) {
    return model.index(row, column).data().toString().toStdString();
  }

  Store list;
  StoreTableModel model{list, QIcon()};
  std::vector<std::pair<int, int>> inserted;
  std::vector<int> removed;
  std::vector<int> changed;
};

TEST_F(PacedAppendsTest, RowsAppendedWithinTheIntervalEnterTogetherOnceItIsOver) {
  // Long enough for the burst to end within it on any machine.
  constexpr milliseconds kInterval{1000};
  model.PaceAppends(kInterval);
  // After a quiet interval a row enters at the end of its own turn of the event loop.
  Append("a");
  EXPECT_EQ(model.rowCount(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 1; }, 100));

  QElapsedTimer burst;
  burst.start();
  for (char key = 'b'; key <= 'z'; ++key) {
    Append(std::string(1, key));
    QCoreApplication::processEvents();
  }
  ASSERT_LT(burst.elapsed(), kInterval.count()) << "the burst outlasted the interval";
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 26; }, 5 * kInterval.count()))
      << "the held rows never entered";
  EXPECT_EQ(inserted, (std::vector<std::pair<int, int>>{{0, 0}, {1, 25}}));
  EXPECT_EQ(model.KeyAt(25), "z");
}

TEST_F(PacedAppendsTest, HeldRowsAreWrittenAndRemovedUnseenAndEnterWhenAnnounced) {
  model.PaceAppends(milliseconds(60'000));
  Append("a");
  model.Announce();
  ASSERT_EQ(model.rowCount(), 1);
  Append("b");
  Append("c");
  list.SetCell(list.Row("c"), 1, "Waiting");
  model.CellsChangedAt(2, 1, 1);
  model.RemoveRowAt(1);
  EXPECT_TRUE(changed.empty());
  EXPECT_TRUE(removed.empty());
  EXPECT_EQ(model.rowCount(), 1);

  model.Announce();
  EXPECT_EQ(inserted, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}}));
  EXPECT_EQ(Cell(1, 0), "c");
  EXPECT_EQ(Cell(1, 1), "Waiting");
  // A told row leaves as before.
  model.RemoveRowAt(0);
  EXPECT_EQ(removed, std::vector<int>{0});
  EXPECT_EQ(Cell(0, 0), "c");
}

TEST_F(PacedAppendsTest, AResetOrAStoreChangedBehindTheModelTakesTheHeldRows) {
  model.PaceAppends(milliseconds(60'000));
  Append("a");
  Append("b");
  model.Reset([](Store& store) { store.AddRow("c", "c"); });
  EXPECT_EQ(model.rowCount(), 3);
  model.Announce();
  EXPECT_TRUE(inserted.empty()) << "no row is told twice";

  // Emptied straight through its store while a row was held: the next change resets.
  Append("d");
  list.Clear();
  list.AddRow("e", "e");
  Append("f");
  model.Announce();
  EXPECT_EQ(inserted, (std::vector<std::pair<int, int>>{{1, 1}}));
  EXPECT_EQ(model.rowCount(), 2);
  EXPECT_EQ(Cell(1, 0), "f");
}

}  // namespace
}  // namespace k5
