#pragma once

#include <string_view>

#include "core/store/store.h"

namespace k5 {

// A field's cell index in a store, looked up at first use and kept: a walk over every row
// reads a few fields of each. While the column is missing, each use fails as a lookup by name
// would.
class FieldCell final {
 public:
  // The store must outlive this; the field names a constant.
  FieldCell(const Store& store, std::string_view field) : store_(store), field_(field) {}

  int operator()() {
    if (cell_ < 0) cell_ = store_.CellIndex(field_);
    return cell_;
  }

 private:
  const Store& store_;
  std::string_view field_;
  int cell_ = -1;
};

}  // namespace k5
