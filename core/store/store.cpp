#include "core/store/store.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "core/text/app_error.h"

namespace k5 {

namespace {

// Sorting is byte order with ASCII letters of either case alike; digits stay characters, so
// "10" < "9".
unsigned char FoldCase(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code >= 'A' && code <= 'Z' ? static_cast<unsigned char>(code - 'A' + 'a') : code;
}

}  // namespace

StoreRow::StoreRow(std::string key, std::string text, size_t cellCount)
    : key_(std::move(key)), text_(std::move(text)), cells_(cellCount) {}

const std::string& StoreRow::Cell(int index) const {
  if (index < 1 || index > static_cast<int>(cells_.size())) throw AppError::InvalidProperty();
  return cells_[static_cast<size_t>(index - 1)];
}

void StoreRow::SetCell(int index, std::string value) {
  if (index < 1 || index > static_cast<int>(cells_.size())) throw AppError::InvalidProperty();
  cells_[static_cast<size_t>(index - 1)] = std::move(value);
}

const StoreColumn& Store::ColumnAt(int position) const {
  if (position < 1 || position > ColumnCount()) throw AppError::Subscript();
  return columns_[static_cast<size_t>(position - 1)];
}

const StoreColumn& Store::Column(std::string_view key) const {
  return ColumnAt(ColumnPosition(key));
}

int Store::ColumnPosition(std::string_view key) const {
  const auto found = columnPositions_.find(key);
  if (found == columnPositions_.end()) throw AppError::ElementNotFound();
  return found->second;
}

bool Store::HasColumn(std::string_view key) const { return columnPositions_.contains(key); }

void Store::AddColumn(StoreColumn column) {
  if (HasColumn(column.key)) throw AppError::KeyNotUnique();
  columnPositions_.emplace(column.key, ColumnCount() + 1);
  columns_.push_back(std::move(column));
  // The first column is the row text and has no cell.
  const size_t cellCount = columns_.size() - 1;
  for (auto& [key, row] : rows_) row->cells_.resize(cellCount);
}

void Store::SetColumnMark(std::string_view key, std::optional<std::string> mark) {
  columns_[static_cast<size_t>(ColumnPosition(key) - 1)].mark = std::move(mark);
}

void Store::SetColumnWidth(std::string_view key, int width) {
  columns_[static_cast<size_t>(ColumnPosition(key) - 1)].width = width;
}

void Store::ClearColumns() {
  columns_.clear();
  columnPositions_.clear();
  for (auto& [key, row] : rows_) row->cells_.clear();
}

const StoreRow& Store::RowAt(int position) const {
  if (position < 1 || position > RowCount()) throw AppError::Subscript();
  EnsureOrder();
  return *order_[static_cast<size_t>(position - 1)];
}

StoreRow& Store::RowAt(int position) {
  return const_cast<StoreRow&>(std::as_const(*this).RowAt(position));
}

const StoreRow& Store::Row(std::string_view key) const {
  const auto found = rows_.find(key);
  if (found == rows_.end()) throw AppError::ElementNotFound();
  return *found->second;
}

StoreRow& Store::Row(std::string_view key) {
  return const_cast<StoreRow&>(std::as_const(*this).Row(key));
}

bool Store::HasRow(std::string_view key) const { return rows_.contains(key); }

StoreRow& Store::AddRow(std::string key, std::string text) {
  if (HasRow(key)) throw AppError::KeyNotUnique();
  const size_t cellCount = columns_.empty() ? 0 : columns_.size() - 1;
  auto row = std::make_unique<StoreRow>(key, std::move(text), cellCount);
  StoreRow& added = *row;
  order_.push_back(&added);
  try {
    rows_.emplace(std::move(key), std::move(row));
  } catch (...) {
    order_.pop_back();
    throw;
  }
  if (sorted_) orderStale_ = true;
  return added;
}

void Store::RemoveRow(std::string_view key) {
  const auto found = rows_.find(key);
  if (found == rows_.end()) throw AppError::ElementNotFound();
  EnsureOrder();
  order_.erase(std::find(order_.begin(), order_.end(), found->second.get()));
  rows_.erase(found);
}

void Store::RemoveRowsWhere(const std::function<bool(const StoreRow&)>& picked) {
  EnsureOrder();
  std::vector<std::string> gone;
  std::erase_if(order_, [&](const StoreRow* row) {
    if (!picked(*row)) return false;
    gone.push_back(row->key_);
    return true;
  });
  for (const std::string& key : gone) rows_.erase(key);
}

void Store::Clear() {
  order_.clear();
  rows_.clear();
  orderStale_ = false;
}

const std::string& Store::Field(std::string_view rowKey, std::string_view columnKey) const {
  const StoreRow& row = Row(rowKey);
  return row.Cell(CellIndex(columnKey));
}

void Store::SetField(std::string_view rowKey, std::string_view columnKey, std::string value) {
  SetCell(Row(rowKey), CellIndex(columnKey), std::move(value));
}

void Store::SetCell(StoreRow& row, int cell, std::string value) {
  row.SetCell(cell, std::move(value));
  if (cell == sortKey_) sortTextWritten_ = true;
}

void Store::SetSortKey(int sortKey) {
  if (sortKey < 0) throw AppError::InvalidProperty();
  sortKey_ = sortKey;
  orderStale_ = true;
}

void Store::SetSortOrder(SortOrder order) {
  sortOrder_ = order;
  orderStale_ = true;
}

void Store::Resort() {
  // Sorting rows already in order would keep them as they are.
  if (sortTextWritten_) orderStale_ = true;
}

void Store::SetSorted(bool sorted) {
  if (sorted) {
    sorted_ = true;
    orderStale_ = true;
    return;
  }
  // Rows that entered while sorted keep the place they took; later rows append.
  EnsureOrder();
  sorted_ = false;
  orderStale_ = false;
}

std::string_view Store::SortText(const StoreRow& row, int sortKey) {
  if (sortKey == 0) return row.text_;
  // A sort column past the last cell sorts every row as empty text.
  if (sortKey > static_cast<int>(row.cells_.size())) return {};
  return row.cells_[static_cast<size_t>(sortKey - 1)];
}

void Store::SortRows(std::vector<StoreRow*>& rows, int sortKey, SortOrder order) {
  // Every tick re-sorts the whole task store. Each row's sort text goes beside it, its case
  // folded once, so that a comparison reads neighbouring memory with one byte compare instead
  // of two rows scattered over the heap.
  struct SortEntry {
    std::string text;
    StoreRow* row;
  };
  std::vector<SortEntry> entries;
  entries.reserve(rows.size());
  for (StoreRow* row : rows) {
    const std::string_view text = SortText(*row, sortKey);
    std::string folded(text.size(), '\0');
    std::transform(text.begin(), text.end(), folded.begin(),
                   [](char c) { return static_cast<char>(FoldCase(c)); });
    entries.push_back({std::move(folded), row});
  }
  if (order == SortOrder::kAscending) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SortEntry& a, const SortEntry& b) { return a.text < b.text; });
  } else {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SortEntry& a, const SortEntry& b) { return b.text < a.text; });
  }
  for (size_t i = 0; i < entries.size(); ++i) rows[i] = entries[i].row;
}

void Store::EnsureOrder() const {
  if (!sorted_ || !orderStale_) return;
  SortRows(order_, sortKey_, sortOrder_);
  orderStale_ = false;
  sortTextWritten_ = false;
}

std::vector<std::string> Store::KeysSortedBy(
    int sortKey, SortOrder order, const std::function<bool(const StoreRow&)>& picked) const {
  if (sortKey < 0) throw AppError::InvalidProperty();
  EnsureOrder();
  std::vector<StoreRow*> rows;
  std::copy_if(order_.begin(), order_.end(), std::back_inserter(rows),
               [&](const StoreRow* row) { return picked(*row); });
  SortRows(rows, sortKey, order);
  std::vector<std::string> keys;
  keys.reserve(rows.size());
  for (const StoreRow* row : rows) keys.push_back(row->key_);
  return keys;
}

int Store::CellIndex(std::string_view columnKey) const { return ColumnPosition(columnKey) - 1; }

}  // namespace k5
