#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace k5 {

enum class ColumnAlignment { kLeft, kRight };
enum class SortOrder { kAscending, kDescending };

struct StoreColumn {
  std::string key;
  std::string caption;
  // "1" shown, any other text hidden; none for a column that is never shown or offered.
  std::optional<std::string> mark;
  ColumnAlignment alignment = ColumnAlignment::kLeft;
  int width = 0;  // twips; only the visible lists use it
};

// Lets the key maps be searched with a string_view without building a string.
struct TextKeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view key) const noexcept {
    return std::hash<std::string_view>{}(key);
  }
};

// One row: its key, its text (the value of column 1) and one text cell per further column.
class StoreRow final {
 public:
  StoreRow(std::string key, std::string text, size_t cellCount);

  const std::string& Key() const { return key_; }
  const std::string& Text() const { return text_; }
  // Cell index as the column position - 1, so 1 .. column count - 1; any other index
  // raises invalid property value.
  const std::string& Cell(int index) const;
  void SetCell(int index, std::string value);

 private:
  friend class Store;
  std::string key_;
  std::string text_;
  std::vector<std::string> cells_;
};

// A keyed, ordered table of text: the task store, the step store and the two visible lists.
// Rows are found by key in constant time; the order is the sort column's text order while
// the store is sorted (rows that enter take their place before the next walk by position), else
// the order of entry.
class Store final {
 public:
  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Columns. Positions are 1-based in the order of creation.
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  const StoreColumn& ColumnAt(int position) const;        // out of range: subscript error
  const StoreColumn& Column(std::string_view key) const;  // missing: element not found
  int ColumnPosition(std::string_view key) const;         // missing: element not found
  bool HasColumn(std::string_view key) const;
  void AddColumn(StoreColumn column);  // a key already present: key not unique
  void SetColumnMark(std::string_view key, std::optional<std::string> mark);
  void SetColumnWidth(std::string_view key, int width);
  void ClearColumns();  // rows stay, with no cells

  // Rows. Positions are 1-based in store order.
  int RowCount() const { return static_cast<int>(order_.size()); }
  const StoreRow& RowAt(int position) const;  // out of range: subscript error
  StoreRow& RowAt(int position);
  const StoreRow& Row(std::string_view key) const;  // missing: element not found
  StoreRow& Row(std::string_view key);
  bool HasRow(std::string_view key) const;
  // Adds a row with empty cells; a key already present raises key not unique.
  StoreRow& AddRow(std::string key, std::string text);
  void RemoveRow(std::string_view key);  // missing: element not found
  // Removes, in one pass, every row the test picks.
  void RemoveRowsWhere(const std::function<bool(const StoreRow&)>& picked);
  void Clear();  // every row goes; the columns stay

  // Field access by row key and column key, as the accessors use it. The key of column 1
  // names the row text and is no field: it raises invalid property value.
  const std::string& Field(std::string_view rowKey, std::string_view columnKey) const;
  void SetField(std::string_view rowKey, std::string_view columnKey, std::string value);
  // The cell index of a field (its column position - 1), for walks that read and write rows
  // in hand instead of finding each by key; missing: element not found.
  int CellIndex(std::string_view columnKey) const;
  // Writes a cell of one of this store's rows, as SetField does.
  void SetCell(StoreRow& row, int cell, std::string value);

  // Sort state: column 0 is the row text, n the column at position n + 1.
  int SortKey() const { return sortKey_; }
  SortOrder GetSortOrder() const { return sortOrder_; }
  bool Sorted() const { return sorted_; }
  void SetSortKey(int sortKey);
  void SetSortOrder(SortOrder order);
  void SetSorted(bool sorted);
  // Puts the rows in the sort column's order again, as setting the sort column does; writes
  // alone never move a row.
  void Resort();
  // The keys of the rows the test picks, in the order the store would show them sorted by
  // `sortKey` in `order`; the store's own sort stays as it is.
  std::vector<std::string> KeysSortedBy(int sortKey, SortOrder order,
                                        const std::function<bool(const StoreRow&)>& picked) const;

 private:
  std::string_view SortText(const StoreRow& row) const { return SortText(row, sortKey_); }
  static std::string_view SortText(const StoreRow& row, int sortKey);
  static void SortRows(std::vector<StoreRow*>& rows, int sortKey, SortOrder order);
  void EnsureOrder() const;

  std::vector<StoreColumn> columns_;
  std::unordered_map<std::string, int, TextKeyHash, std::equal_to<>> columnPositions_;
  std::unordered_map<std::string, std::unique_ptr<StoreRow>, TextKeyHash, std::equal_to<>> rows_;
  // Store order; re-sorted lazily when rows entered or the sort state changed, so a batch of
  // additions costs one sort. Walks by position see the sorted order.
  mutable std::vector<StoreRow*> order_;
  mutable bool orderStale_ = false;
  // SetField wrote the sort column since the last sort.
  mutable bool sortTextWritten_ = false;
  int sortKey_ = 0;
  SortOrder sortOrder_ = SortOrder::kAscending;
  bool sorted_ = true;
};

}  // namespace k5
