#pragma once

#include <string>
#include <vector>

#include "core/store/store.h"

namespace k5::test {

// Every row of a store in its order: key, text, then the cells.
std::vector<std::vector<std::string>> Rows(const Store& store);

}  // namespace k5::test
