#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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

class Store;
class StoreRow;

// Told of every change to a store's rows as it is made, so that what it keeps of them
// follows without a walk over the rows.
class StoreWatcher {
 public:
  virtual ~StoreWatcher() = default;
  // A row entered; its cells are empty.
  virtual void RowAdded(const StoreRow& row) = 0;
  // A cell of the row took a new value in place of `before`.
  virtual void CellChanged(const StoreRow& row, int cell, const std::string& before) = 0;
  // The row is about to leave.
  virtual void RowRemoving(const StoreRow& row) = 0;
  // Every row left, or the columns changed: whatever the watcher kept is to be built anew.
  virtual void RowsReset() = 0;
};

// One row: its key, its text (the value of column 1) and one text cell per further column.
// A copy is a row of no store.
class StoreRow final {
 public:
  StoreRow(std::string key, std::string text, size_t cellCount);
  StoreRow(const StoreRow& other);
  StoreRow(StoreRow&& other) noexcept;
  StoreRow& operator=(const StoreRow&) = delete;
  StoreRow& operator=(StoreRow&&) = delete;

  const std::string& Key() const { return key_; }
  const std::string& Text() const { return text_; }
  // Cell index as the column position - 1, so 1 .. column count - 1; any other index
  // raises invalid property value. A write to a row of a store tells the store's watchers
  // when the value changes.
  const std::string& Cell(int index) const;
  void SetCell(int index, std::string value);

 private:
  friend class Store;
  std::string key_;
  std::string text_;
  std::vector<std::string> cells_;
  // The store the row belongs to; none for a row prepared apart.
  Store* store_ = nullptr;
  // Rises with the row's place in its store's order while that order is settled, so that a
  // few rows are put in store order without a walk over the others.
  uint64_t ordinal_ = 0;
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

  // Watchers are told of every later change until they are removed; each must outlive its
  // watching.
  void AddWatcher(StoreWatcher& watcher);
  void RemoveWatcher(const StoreWatcher& watcher);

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
  // The 1-based position of a row of this store, found without a walk.
  int PositionOf(const StoreRow& row) const;
  // Puts rows of this store in store order (first to last) without a walk over the others.
  void PutInStoreOrder(std::vector<const StoreRow*>& rows) const;
  // Adds a row with empty cells; a key already present raises key not unique.
  StoreRow& AddRow(std::string key, std::string text);
  void RemoveRow(std::string_view key);  // missing: element not found
  // Removes these rows of this store in one pass; the others keep their order.
  void RemoveRows(std::span<const StoreRow* const> rows);
  void Clear();  // every row goes; the columns stay

  // Field access by row key and column key, as the accessors use it. The key of column 1
  // names the row text and is no field: it raises invalid property value.
  const std::string& Field(std::string_view rowKey, std::string_view columnKey) const;
  void SetField(std::string_view rowKey, std::string_view columnKey, std::string value);
  // The cell index of a field (its column position - 1), for walks that read and write rows
  // in hand instead of finding each by key; missing: element not found.
  int CellIndex(std::string_view columnKey) const;
  // Writes a cell of one of this store's rows, as SetField does.
  void SetCell(const StoreRow& row, int cell, std::string value);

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
  // The keys of these rows of this store, in the order the store would show them sorted by
  // `sortKey` in `order`; the store's own sort stays as it is.
  std::vector<std::string> KeysSortedBy(int sortKey, SortOrder order,
                                        std::vector<const StoreRow*> rows) const;

 private:
  friend class StoreRow;

  std::string_view SortText(const StoreRow& row) const { return SortText(row, sortKey_); }
  static std::string_view SortText(const StoreRow& row, int sortKey);
  template <typename RowType>
  static void SortRows(std::vector<RowType*>& rows, int sortKey, SortOrder order);
  void EnsureOrder() const;
  // Gives every row its ordinal again, in store order.
  void Renumber() const;
  // The index in the order of a row of this store.
  size_t IndexOf(const StoreRow& row) const;
  // Adds a row after the last one.
  void Append(StoreRow& row) const;
  // Puts the rows that entered a settled sorted order into their places.
  void PlaceEntered() const;
  void CellChanged(const StoreRow& row, int cell, const std::string& before);
  void Reset();

  std::vector<StoreColumn> columns_;
  std::unordered_map<std::string, int, TextKeyHash, std::equal_to<>> columnPositions_;
  // The rows by key, each key held once, in the row itself.
  struct RowKeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const noexcept { return TextKeyHash{}(key); }
    size_t operator()(const std::unique_ptr<StoreRow>& row) const noexcept {
      return TextKeyHash{}(row->key_);
    }
  };
  struct RowKeyEqual {
    using is_transparent = void;
    static std::string_view KeyOf(std::string_view key) { return key; }
    static std::string_view KeyOf(const std::unique_ptr<StoreRow>& row) { return row->key_; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const noexcept {
      return KeyOf(a) == KeyOf(b);
    }
  };
  std::unordered_set<std::unique_ptr<StoreRow>, RowKeyHash, RowKeyEqual> rows_;
  // Store order; brought up to date lazily when rows entered or the sort state changed, so a
  // batch of additions costs one sort. Walks by position see the sorted order.
  mutable std::vector<StoreRow*> order_;
  // Rows at the end of order_ that entered a sorted store since its order was last settled.
  mutable size_t entered_ = 0;
  // The sort state changed, or written sort texts are to move their rows: every row is sorted.
  mutable bool sortDue_ = false;
  // SetField wrote the sort column since the last sort.
  mutable bool sortTextWritten_ = false;
  std::vector<StoreWatcher*> watchers_;
  int sortKey_ = 0;
  SortOrder sortOrder_ = SortOrder::kAscending;
  bool sorted_ = true;
};

}  // namespace k5
