/*
 * Copies a store into plain strings, which a test can compare as a whole.
 */
#include "tests/support/store_rows.h"

namespace k5::test {

std::vector<std::vector<std::string>> Rows(const Store& store) {
  std::vector<std::vector<std::string>> rows;
  for (int position = 1; position <= store.RowCount(); ++position) {
    const StoreRow& row = store.RowAt(position);
    std::vector<std::string> values{row.Key(), row.Text()};
    // Column 1 is the text, so three columns leave cells 1 and 2.
    for (int cell = 1; cell < store.ColumnCount(); ++cell) values.push_back(row.Cell(cell));
    rows.push_back(std::move(values));
  }
  return rows;
}

}  // namespace k5::test
