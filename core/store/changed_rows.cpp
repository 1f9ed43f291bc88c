/*
 * Watches a store and gathers the keys of touched rows in a set, so a row written many times
 * counts once. While all_ is set no keys are gathered, since every row counts already; RowsReset
 * sets it and Taken ends it. A reader looks at All, then at the keys, and calls Taken when done.
 */
#include "core/store/changed_rows.h"

#include <algorithm>

namespace k5 {

ChangedRows::ChangedRows(Store& store, std::initializer_list<std::string_view> fields)
    : store_(store), fields_(fields) {
  // The store must outlive this object, whose destructor unregisters from it.
  store_.AddWatcher(*this);
  RowsReset();
}

ChangedRows::~ChangedRows() { store_.RemoveWatcher(*this); }

std::vector<const StoreRow*> ChangedRows::RowsInStoreOrder() const {
  std::vector<const StoreRow*> rows;
  for (const std::string& key : keys_) {
    // Keys of removed rows stay in the set, so each is looked up before its row is fetched.
    if (store_.HasRow(key)) rows.push_back(&store_.Row(key));
  }
  store_.PutInStoreOrder(rows);
  return rows;
}

void ChangedRows::Taken() {
  all_ = false;
  keys_.clear();
}

void ChangedRows::Note(const StoreRow& row) {
  if (!all_) keys_.insert(row.Key());
}

void ChangedRows::RowAdded(const StoreRow& row) { Note(row); }

void ChangedRows::CellChanged(const StoreRow& row, int cell, const std::string& /*before*/) {
  // A count rather than a flag, so Unnoted objects may overlap.
  if (unnoted_ > 0) return;
  // fields_ is tested, not cells_: when the store has none of the named columns, cells_ is empty
  // but no write counts.
  if (fields_.empty() || std::find(cells_.begin(), cells_.end(), cell) != cells_.end()) Note(row);
}

void ChangedRows::RowRemoving(const StoreRow& row) { Note(row); }

void ChangedRows::RowsReset() {
  all_ = true;
  keys_ = {};
  // Cell numbers may shift when columns change, so they are looked up afresh; a field without a
  // column is skipped until a later reset finds it.
  cells_.clear();
  for (const std::string_view field : fields_) {
    if (store_.HasColumn(field)) cells_.push_back(store_.CellIndex(field));
  }
}

}  // namespace k5
