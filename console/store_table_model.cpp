/*
 * Serves a store of rows and columns to Qt views while keeping its own count of what the views
 * know. The store's rows split into rows_, already told, and held_, appended behind them and not
 * yet told; the two must add up to the store's row count, and a mismatch leads to a full reset.
 * AppendRow adds to an unsorted store and leaves the telling to Announce, at once or by timer,
 * whereas resets and removals of told rows reach the views on the spot. Model rows and columns
 * count from 0, store positions from 1.
 */
#include "console/store_table_model.h"

#include <QByteArray>
#include <QString>
#include <utility>

#include "core/store/store.h"
#include "core/text/app_error.h"

namespace k5 {

namespace {

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

QVariant Alignment(ColumnAlignment alignment) {
  const Qt::Alignment horizontal =
      alignment == ColumnAlignment::kRight ? Qt::AlignRight : Qt::AlignLeft;
  return static_cast<int>(horizontal | Qt::AlignVCenter);
}

}  // namespace

StoreTableModel::StoreTableModel(Store& store, QIcon rowIcon, QObject* parent)
    : QAbstractTableModel(parent),
      store_(store),
      rowIcon_(std::move(rowIcon)),
      rows_(store.RowCount()) {
  announce_.setSingleShot(true);
  connect(&announce_, &QTimer::timeout, this, &StoreTableModel::Announce);
}

// Bounded by rows_, not by the store's count, so a held-back row has no valid index.
QModelIndex StoreTableModel::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || row < 0 || row >= rows_ || column < 0 || column >= store_.ColumnCount()) {
    return {};
  }
  return createIndex(row, column);
}

Qt::ItemFlags StoreTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

int StoreTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int StoreTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : store_.ColumnCount();
}

QVariant StoreTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= store_.RowCount() || index.column() >= columnCount()) {
    return {};
  }
  const StoreRow& row = store_.RowAt(index.row() + 1);
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      // Cell takes the model column as it is, while ColumnAt counts from 1: model column 2 shows
      // Cell(2) and takes its alignment from ColumnAt(3).
      return ToQString(column == 0 ? row.Text() : row.Cell(column));
    case Qt::DecorationRole:
      return column == 0 ? QVariant(rowIcon_) : QVariant();
    case Qt::TextAlignmentRole:
      // The first column is the row text and always stands on the left.
      return Alignment(column == 0 ? ColumnAlignment::kLeft
                                   : store_.ColumnAt(column + 1).alignment);
    case kRowKeyRole:
      return QByteArray::fromStdString(row.Key());
    default:
      return {};
  }
}

QVariant StoreTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= store_.ColumnCount()) return {};
  const StoreColumn& column = store_.ColumnAt(section + 1);
  switch (role) {
    case Qt::DisplayRole:
      return ToQString(column.caption);
    case Qt::TextAlignmentRole:
      return Alignment(section == 0 ? ColumnAlignment::kLeft : column.alignment);
    default:
      return {};
  }
}

void StoreTableModel::AppendRow(std::string key, std::string text) {
  ResetIfStale();
  if (store_.Sorted()) {
    Reset([&](Store& store) { store.AddRow(std::move(key), std::move(text)); });
    return;
  }
  // A duplicate key is refused before the store or held_ changes, so the counts still add up.
  if (store_.HasRow(key)) throw AppError::KeyNotUnique();
  store_.AddRow(std::move(key), std::move(text));
  ++held_;
  if (sinceAnnounce_.interval().count() == 0) {
    Announce();
  } else if (!announce_.isActive()) {
    // A running timer is left alone, so a steady stream of appends cannot put the announcement
    // off. With an interval of 50 ms and the last insert 20 ms ago, it runs for 30 ms.
    announce_.start(sinceAnnounce_.WaitLeft());
  }
}

void StoreTableModel::PaceAppends(std::chrono::milliseconds interval) {
  Announce();
  sinceAnnounce_ = PaceClock(interval);
}

void StoreTableModel::Announce() {
  announce_.stop();
  ResetIfStale();
  if (held_ == 0) return;
  // The rows are in the store already, but rowCount gives the old count until rows_ moves, as Qt
  // expects at this point. With rows_ 10 and held_ 3, rows 10 to 12 are inserted.
  beginInsertRows({}, rows_, rows_ + held_ - 1);
  rows_ += held_;
  held_ = 0;
  endInsertRows();
  sinceAnnounce_.Happened();
}

void StoreTableModel::RemoveRowAt(int row) {
  ResetIfStale();
  const std::string key = KeyAt(row);
  if (row >= rows_) {
    // Held back: the views never saw it.
    store_.RemoveRow(key);
    --held_;
    return;
  }
  beginRemoveRows({}, row, row);
  store_.RemoveRow(key);
  --rows_;
  endRemoveRows();
}

void StoreTableModel::Reset(const std::function<void(Store&)>& change) {
  beginResetModel();
  try {
    change(store_);
  } catch (...) {
    // The reset must be ended on failure too, and the views then take whatever rows the change
    // left.
    TellAllRows();
    endResetModel();
    throw;
  }
  TellAllRows();
  endResetModel();
}

void StoreTableModel::CellChanged(std::string_view rowKey, std::string_view fieldKey) {
  if (!store_.HasColumn(fieldKey)) return;
  const int row = RowOf(rowKey);
  const int column = store_.ColumnPosition(fieldKey) - 1;
  if (row >= 0) CellsChangedAt(row, column, column);
}

void StoreTableModel::CellsChangedAt(int row, int firstColumn, int lastColumn) {
  ResetIfStale();
  const QModelIndex first = index(row, firstColumn);
  const QModelIndex last = index(row, lastColumn);
  // A held-back row has no valid index and is passed over; the views read its cells once it is
  // announced.
  if (first.isValid() && last.isValid()) Q_EMIT dataChanged(first, last, {Qt::DisplayRole});
}

void StoreTableModel::RowsReset() {
  beginResetModel();
  TellAllRows();
  endResetModel();
}

void StoreTableModel::ResetIfStale() {
  if (rows_ + held_ != store_.RowCount()) RowsReset();
}

void StoreTableModel::TellAllRows() {
  // A reset shows the held-back rows too, so a pending announcement has nothing left to tell.
  announce_.stop();
  rows_ = store_.RowCount();
  held_ = 0;
}

int StoreTableModel::RowOf(std::string_view rowKey) const {
  return store_.HasRow(rowKey) ? store_.PositionOf(store_.Row(rowKey)) - 1 : -1;
}

std::string StoreTableModel::KeyAt(int row) const { return store_.RowAt(row + 1).Key(); }

}  // namespace k5
