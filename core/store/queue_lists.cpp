/*
 * Gives callers access to the four tables by list number: ByNumber picks the table, and an unknown
 * number becomes a harmless default instead of an error.
 */
#include "core/store/queue_lists.h"

#include <string>
#include <utility>

#include "core/console_view.h"

namespace k5 {

Store* QueueLists::ByNumber(int16_t list) {
  // as_const selects the const overload; without it this call would recurse into itself forever.
  return const_cast<Store*>(std::as_const(*this).ByNumber(list));
}

const Store* QueueLists::ByNumber(int16_t list) const {
  switch (list) {
    case kTaskList:
      return &taskList_;
    case kTaskStore:
      return &taskStore_;
    case kStepList:
      return &stepList_;
    case kStepStore:
      return &stepStore_;
    default:
      return nullptr;
  }
}

bool QueueLists::WIN(int16_t list, std::string_view rowKey, std::string_view fieldKey,
                     std::string_view value) {
  if (Store* store = ByNumber(list)) store->SetField(rowKey, fieldKey, std::string(value));
  return true;
}

std::string QueueLists::GFL(int16_t list, std::string_view rowKey,
                            std::string_view fieldKey) const {
  const Store* store = ByNumber(list);
  return store ? store->Field(rowKey, fieldKey) : std::string();
}

int16_t QueueLists::GCH(std::string_view fieldKey, int16_t list) const {
  const Store* store = ByNumber(list);
  // A column at position 3 gives 2. The first column gives 0, just as an unknown list does, so 0
  // alone doesn't tell the two apart.
  return store ? static_cast<int16_t>(store->ColumnPosition(fieldKey) - 1) : int16_t{0};
}

bool QueueLists::ListItemExists(int16_t list, std::string_view rowKey) const {
  try {
    const Store* store = ByNumber(list);
    // The null test comes first, so an unknown list gives false without a lookup.
    return store && store->HasRow(rowKey);
  } catch (...) {
    return false;
  }
}

bool TreeNodeExists(const ConsoleView& view, std::string_view nodeKey) {
  try {
    return view.HasTreeNode(nodeKey);
  } catch (...) {
    return false;
  }
}

}  // namespace k5
