#include "core/store/rows_by_field.h"

#include <algorithm>

namespace k5 {

RowsByField::RowsByField(Store& store, std::string_view field) : store_(store), field_(field) {
  store_.AddWatcher(*this);
}

RowsByField::~RowsByField() { store_.RemoveWatcher(*this); }

void RowsByField::Enter(const StoreRow& row, const std::string& value) const {
  auto group = groups_.find(value);
  if (group == groups_.end()) group = groups_.emplace(value, std::vector<const StoreRow*>()).first;
  group->second.push_back(&row);
}

void RowsByField::Leave(const StoreRow& row, const std::string& value) const {
  const auto group = groups_.find(value);
  if (group == groups_.end()) return;
  std::erase(group->second, &row);
  if (group->second.empty()) groups_.erase(group);
}

void RowsByField::RowAdded(const StoreRow& row) {
  if (built_ && cell_ >= 0) Enter(row, row.Cell(cell_));
}

void RowsByField::CellChanged(const StoreRow& row, int cell, const std::string& before) {
  if (!built_ || cell != cell_) return;
  Leave(row, before);
  Enter(row, row.Cell(cell));
}

void RowsByField::RowRemoving(const StoreRow& row) {
  if (built_ && cell_ >= 0) Leave(row, row.Cell(cell_));
}

void RowsByField::RowsReset() {
  built_ = false;
  groups_ = {};
}

void RowsByField::EnsureBuilt() const {
  if (built_) return;
  cell_ = store_.HasColumn(field_) ? store_.CellIndex(field_) : -1;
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
  const auto group = groups_.find(value);
  if (group == groups_.end()) return {};
  std::vector<const StoreRow*> rows = group->second;
  store_.PutInStoreOrder(rows);
  return rows;
}

}  // namespace k5
