#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "console/pace_clock.h"

namespace k5 {

class Store;

// A visible list (a `Store` of shown rows and columns) as a Qt table: column 0 is the row
// text with the row icon, column n the store's cell n; headers are the column captions. Rows
// enter and leave through the model, so the view keeps its other rows, selection and scroll;
// cells written straight into the store are announced with CellChanged.
//
// A list view lays out every row again after each insert at its top level. Where appends are
// paced, rows appended within the interval after the last insert wait in the store, unseen by
// the views, and enter them together once it is over: a client that submits one task per turn
// of the event loop would otherwise pay a layout of the whole queue per task.
class StoreTableModel final : public QAbstractTableModel {
 public:
  // The key of a row (std::string as a byte array) under this role.
  static constexpr int kRowKeyRole = Qt::UserRole;

  StoreTableModel(Store& store, QIcon rowIcon, QObject* parent = nullptr);

  // The view walks every row at each layout: index and flags spare it a call back per row.
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Appended rows are told at most once per `interval` from now on; zero tells each at once.
  void PaceAppends(std::chrono::milliseconds interval);
  // Appends a row at the end of an unsorted store; a sorted store places it itself, which
  // the view learns by a reset.
  void AppendRow(std::string key, std::string text);
  // Tells the views of the appended rows still held back, so that they can be selected.
  void Announce();
  // Removes the row at that 0-based model row.
  void RemoveRowAt(int row);
  // Runs `change` on the store as one wholesale change (rows or columns rebuilt).
  void Reset(const std::function<void(Store&)>& change);

  // Notices of writes made straight to the store. Unknown rows and columns are ignored.
  void CellChanged(std::string_view rowKey, std::string_view fieldKey);
  // Cells of one row from the first column to the last, told as one change.
  void CellsChangedAt(int row, int firstColumn, int lastColumn);
  // The store's rows or columns changed outside the model.
  void RowsReset();
  // Resets when the store's row count moved behind the model's back (a database load
  // empties the lists directly); every change through the model checks it first.
  void ResetIfStale();

  // The 0-based model row of a key; -1 when the store has no such row.
  int RowOf(std::string_view rowKey) const;
  std::string KeyAt(int row) const;  // out of range: subscript error

 private:
  // Within a reset: the views are to take every row of the store.
  void TellAllRows();

  Store& store_;
  QIcon rowIcon_;
  // The row count the views were last told; a store emptied behind the model's back reads
  // as empty rows until the next reset.
  int rows_ = 0;
  // Rows appended after those, not yet told.
  int held_ = 0;
  PaceClock sinceAnnounce_{std::chrono::milliseconds(0)};
  QTimer announce_;
};

}  // namespace k5
