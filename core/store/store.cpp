#include "core/store/store.h"

#include <algorithm>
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

// The sort's text order, folding as it goes.
bool FoldedLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return FoldCase(x) < FoldCase(y); });
}

// Room between the ordinals of neighbouring rows, so that many rows can enter between two
// before the store numbers its rows again.
constexpr uint64_t kOrdinalGap = uint64_t{1} << 32;
// Beyond these, rows that entered are sorted in with all the others instead of placed one by one.
constexpr size_t kMostPlacedOneByOne = 256;
constexpr size_t kSettledPerPlaced = 8;

}  // namespace

StoreRow::StoreRow(std::string key, std::string text, size_t cellCount)
    : key_(std::move(key)), text_(std::move(text)), cells_(cellCount) {}

StoreRow::StoreRow(const StoreRow& other)
    : key_(other.key_), text_(other.text_), cells_(other.cells_) {}

StoreRow::StoreRow(StoreRow&& other) noexcept
    : key_(std::move(other.key_)), text_(std::move(other.text_)), cells_(std::move(other.cells_)) {}

const std::string& StoreRow::Cell(int index) const {
  if (index < 1 || index > static_cast<int>(cells_.size())) throw AppError::InvalidProperty();
  return cells_[static_cast<size_t>(index - 1)];
}

void StoreRow::SetCell(int index, std::string value) {
  if (index < 1 || index > static_cast<int>(cells_.size())) throw AppError::InvalidProperty();
  std::string& cell = cells_[static_cast<size_t>(index - 1)];
  if (cell == value) return;
  std::string before = std::exchange(cell, std::move(value));
  if (store_) store_->CellChanged(*this, index, before);
}

void Store::AddWatcher(StoreWatcher& watcher) { watchers_.push_back(&watcher); }

void Store::RemoveWatcher(const StoreWatcher& watcher) { std::erase(watchers_, &watcher); }

void Store::CellChanged(const StoreRow& row, int cell, const std::string& before) {
  if (cell == sortKey_) sortTextWritten_ = true;
  for (StoreWatcher* watcher : watchers_) watcher->CellChanged(row, cell, before);
}

void Store::Reset() {
  for (StoreWatcher* watcher : watchers_) watcher->RowsReset();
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
  for (const auto& row : rows_) row->cells_.resize(cellCount);
  Reset();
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
  for (const auto& row : rows_) row->cells_.clear();
  Reset();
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
  return **found;
}

StoreRow& Store::Row(std::string_view key) {
  return const_cast<StoreRow&>(std::as_const(*this).Row(key));
}

bool Store::HasRow(std::string_view key) const { return rows_.contains(key); }

size_t Store::IndexOf(const StoreRow& row) const {
  EnsureOrder();
  const auto found = std::lower_bound(
      order_.begin(), order_.end(), row.ordinal_,
      [](const StoreRow* each, uint64_t ordinal) { return each->ordinal_ < ordinal; });
  if (row.store_ != this || found == order_.end() || *found != &row) {
    throw AppError::ElementNotFound();
  }
  return static_cast<size_t>(found - order_.begin());
}

int Store::PositionOf(const StoreRow& row) const { return static_cast<int>(IndexOf(row)) + 1; }

void Store::PutInStoreOrder(std::vector<const StoreRow*>& rows) const {
  EnsureOrder();
  std::sort(rows.begin(), rows.end(),
            [](const StoreRow* a, const StoreRow* b) { return a->ordinal_ < b->ordinal_; });
}

void Store::Renumber() const {
  uint64_t ordinal = 0;
  for (StoreRow* row : order_) row->ordinal_ = ordinal += kOrdinalGap;
}

void Store::Append(StoreRow& row) const {
  const uint64_t last = order_.empty() ? 0 : order_.back()->ordinal_;
  order_.push_back(&row);
  row.ordinal_ = last + kOrdinalGap;
  if (row.ordinal_ < last) Renumber();
}

void Store::PlaceEntered() const {
  const auto settled = static_cast<std::ptrdiff_t>(order_.size() - entered_);
  std::vector<StoreRow*> entered(order_.begin() + settled, order_.end());
  order_.resize(static_cast<size_t>(settled));
  // In their own order first, then each after every row of equal text: the order a stable sort
  // of them all would give.
  SortRows(entered, sortKey_, sortOrder_);
  for (StoreRow* row : entered) {
    const std::string_view text = SortText(*row);
    const auto place = sortOrder_ == SortOrder::kAscending
                           ? std::upper_bound(order_.begin(), order_.end(), text,
                                              [this](std::string_view t, const StoreRow* each) {
                                                return FoldedLess(t, SortText(*each));
                                              })
                           : std::upper_bound(order_.begin(), order_.end(), text,
                                              [this](std::string_view t, const StoreRow* each) {
                                                return FoldedLess(SortText(*each), t);
                                              });
    if (place == order_.end()) {
      Append(*row);
      continue;
    }
    const uint64_t before = place == order_.begin() ? 0 : (*(place - 1))->ordinal_;
    const uint64_t after = (*place)->ordinal_;
    order_.insert(place, row);
    // No room left between the neighbours: every row is numbered again.
    if (after - before >= 2) {
      row->ordinal_ = before + (after - before) / 2;
    } else {
      Renumber();
    }
  }
}

StoreRow& Store::AddRow(std::string key, std::string text) {
  if (HasRow(key)) throw AppError::KeyNotUnique();
  const size_t cellCount = columns_.empty() ? 0 : columns_.size() - 1;
  auto row = std::make_unique<StoreRow>(std::move(key), std::move(text), cellCount);
  StoreRow& added = *row;
  rows_.insert(std::move(row));
  try {
    if (sorted_) {
      // Placed at the next walk, with any others that entered meanwhile.
      order_.push_back(&added);
      ++entered_;
    } else {
      Append(added);
    }
  } catch (...) {
    rows_.erase(rows_.find(std::string_view(added.key_)));
    throw;
  }
  added.store_ = this;
  for (StoreWatcher* watcher : watchers_) watcher->RowAdded(added);
  return added;
}

void Store::RemoveRow(std::string_view key) {
  const auto found = rows_.find(key);
  if (found == rows_.end()) throw AppError::ElementNotFound();
  const StoreRow& row = **found;
  const size_t index = IndexOf(row);
  for (StoreWatcher* watcher : watchers_) watcher->RowRemoving(row);
  order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(index));
  rows_.erase(found);
}

void Store::RemoveRows(std::span<const StoreRow* const> rows) {
  std::vector<size_t> indexes;
  indexes.reserve(rows.size());
  for (const StoreRow* row : rows) indexes.push_back(IndexOf(*row));
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  for (const size_t index : indexes) {
    for (StoreWatcher* watcher : watchers_) watcher->RowRemoving(*order_[index]);
  }
  // One pass from the first row that goes: the rows behind move up past each gap.
  std::vector<std::string> gone;
  gone.reserve(indexes.size());
  size_t kept = indexes.empty() ? order_.size() : indexes.front();
  size_t next = 0;
  for (size_t index = kept; index < order_.size(); ++index) {
    if (next < indexes.size() && indexes[next] == index) {
      gone.push_back(order_[index]->key_);
      ++next;
    } else {
      order_[kept++] = order_[index];
    }
  }
  order_.resize(kept);
  for (const std::string& key : gone) rows_.erase(rows_.find(std::string_view(key)));
}

void Store::Clear() {
  order_.clear();
  rows_.clear();
  entered_ = 0;
  sortDue_ = false;
  Reset();
}

const std::string& Store::Field(std::string_view rowKey, std::string_view columnKey) const {
  const StoreRow& row = Row(rowKey);
  return row.Cell(CellIndex(columnKey));
}

void Store::SetField(std::string_view rowKey, std::string_view columnKey, std::string value) {
  SetCell(Row(rowKey), CellIndex(columnKey), std::move(value));
}

void Store::SetCell(const StoreRow& row, int cell, std::string value) {
  if (row.store_ != this) throw AppError::ElementNotFound();
  // The store's own row, reached through the handle the store gave out.
  const_cast<StoreRow&>(row).SetCell(cell, std::move(value));
}

void Store::SetSortKey(int sortKey) {
  if (sortKey < 0) throw AppError::InvalidProperty();
  sortKey_ = sortKey;
  sortDue_ = true;
}

void Store::SetSortOrder(SortOrder order) {
  sortOrder_ = order;
  sortDue_ = true;
}

void Store::Resort() {
  // Sorting rows already in order would keep them as they are.
  if (sortTextWritten_) sortDue_ = true;
}

void Store::SetSorted(bool sorted) {
  if (sorted) {
    sorted_ = true;
    sortDue_ = true;
    return;
  }
  // Rows that entered while sorted keep the place they took; later rows append.
  EnsureOrder();
  sorted_ = false;
}

std::string_view Store::SortText(const StoreRow& row, int sortKey) {
  if (sortKey == 0) return row.text_;
  // A sort column past the last cell sorts every row as empty text.
  if (sortKey > static_cast<int>(row.cells_.size())) return {};
  return row.cells_[static_cast<size_t>(sortKey - 1)];
}

template <typename RowType>
void Store::SortRows(std::vector<RowType*>& rows, int sortKey, SortOrder order) {
  // Every tick re-sorts the whole task store. Each row's sort text goes beside it, its case
  // folded once, so that a comparison reads neighbouring memory with one byte compare instead
  // of two rows scattered over the heap.
  struct SortEntry {
    std::string text;
    RowType* row;
  };
  std::vector<SortEntry> entries;
  entries.reserve(rows.size());
  for (RowType* row : rows) {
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
  if (!sorted_ || (!sortDue_ && entered_ == 0)) return;
  // A few rows that entered a settled order are placed one by one, which moves the rows behind
  // them but reads no other; a sort reads every row. Written sort texts move rows only in a sort.
  const size_t settled = order_.size() - entered_;
  if (sortDue_ || sortTextWritten_ || entered_ > kMostPlacedOneByOne ||
      entered_ * kSettledPerPlaced > settled) {
    SortRows(order_, sortKey_, sortOrder_);
    Renumber();
  } else {
    PlaceEntered();
  }
  entered_ = 0;
  sortDue_ = false;
  sortTextWritten_ = false;
}

std::vector<std::string> Store::KeysSortedBy(int sortKey, SortOrder order,
                                             std::vector<const StoreRow*> rows) const {
  if (sortKey < 0) throw AppError::InvalidProperty();
  PutInStoreOrder(rows);
  SortRows(rows, sortKey, order);
  std::vector<std::string> keys;
  keys.reserve(rows.size());
  for (const StoreRow* row : rows) keys.push_back(row->key_);
  return keys;
}

int Store::CellIndex(std::string_view columnKey) const { return ColumnPosition(columnKey) - 1; }

}  // namespace k5
