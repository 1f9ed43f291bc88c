/*
 * Maintains an index from the hash of one field's text to the rows holding it. Store notifications
 * move rows between groups, while a lookup builds the index if a reset left it unbuilt, then
 * filters the group by text and sorts the result. The store must outlive this object, whose
 * destructor still calls it.
 */
#include "core/store/rows_by_field.h"

#include <algorithm>
#include <iterator>

#include "core/text/ascii_case.h"

namespace k5 {

RowsByField::RowsByField(Store& store, std::string_view field, Matching matching)
    : store_(store), field_(field), matching_(matching) {
  store_.AddWatcher(*this);
  RowsReset();
}

RowsByField::~RowsByField() { store_.RemoveWatcher(*this); }

size_t RowsByField::GroupOf(std::string_view value) const {
  // Folding must agree with Matches: "abc" and "ABC" need the same hash, or a lookup would miss
  // one of them.
  return matching_ == Matching::kExact ? TextKeyHash{}(value) : TextKeyHash{}(AsciiUpper(value));
}

bool RowsByField::Matches(std::string_view cell, std::string_view value) const {
  return matching_ == Matching::kExact ? cell == value : EqualIgnoringAsciiCase(cell, value);
}

void RowsByField::Enter(const StoreRow& row, const std::string& value) const {
  if (!value.empty()) groups_[GroupOf(value)].push_back(&row);
}

void RowsByField::Leave(const StoreRow& row, const std::string& value) const {
  if (value.empty()) return;
  const auto group = groups_.find(GroupOf(value));
  if (group == groups_.end()) return;
  std::erase(group->second, &row);
  if (group->second.empty()) groups_.erase(group);
}

void RowsByField::RowAdded(const StoreRow& row) {
  // A new row's cells are empty, so it joins a group only once CellChanged reports a value.
  if (built_ && cell_ >= 0) Enter(row, row.Cell(cell_));
}

void RowsByField::CellChanged(const StoreRow& row, int cell, const std::string& before) {
  if (!built_ || cell != cell_) return;
  // The cell already holds the new text, so the old group can only be found through `before`.
  Leave(row, before);
  Enter(row, row.Cell(cell));
}

void RowsByField::RowRemoving(const StoreRow& row) {
  if (built_ && cell_ >= 0) Leave(row, row.Cell(cell_));
}

void RowsByField::RowsReset() {
  groups_ = {};
  // An emptied store, as a load starts with, is followed from its first row on, so that no
  // later lookup walks the rows; one whose columns changed under its rows is walked once.
  built_ = store_.RowCount() == 0;
  // Adding a column resets again, so on an empty store cell_ goes from -1 to the real index when
  // the field's column arrives.
  if (built_) cell_ = FieldCell();
}

int RowsByField::FieldCell() const {
  return store_.HasColumn(field_) ? store_.CellIndex(field_) : -1;
}

void RowsByField::EnsureBuilt() const {
  if (built_) return;
  cell_ = FieldCell();
  if (cell_ >= 0) {
    const int count = store_.RowCount();
    for (int position = 1; position <= count; ++position) {
      const StoreRow& row = store_.RowAt(position);
      Enter(row, row.Cell(cell_));
    }
  }
  built_ = true;
}

std::vector<const StoreRow*> RowsByField::Rows(std::string_view value) const {
  EnsureBuilt();
  if (value.empty()) return {};
  const auto group = groups_.find(GroupOf(value));
  if (group == groups_.end()) return {};
  // Values of the same hash share a group.
  std::vector<const StoreRow*> rows;
  std::copy_if(group->second.begin(), group->second.end(), std::back_inserter(rows),
               [&](const StoreRow* row) { return Matches(row->Cell(cell_), value); });
  // A group is in order of entry, and a rewritten cell moves its row to the end, so store order
  // must be restored here.
  store_.PutInStoreOrder(rows);
  return rows;
}

}  // namespace k5
