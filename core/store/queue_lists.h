#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/store/rows_by_field.h"
#include "core/store/store.h"
#include "core/store/store_fields.h"
#include "core/store/task_sets.h"

namespace k5 {

class ConsoleView;

// List numbers through which every Part addresses the four tables.
enum ListNo : int16_t {
  kTaskList = 1,   // visible task list
  kTaskStore = 2,  // every task
  kStepList = 4,   // visible step list
  kStepStore = 5,  // every step of every task
};

// The task store, the step store and the console's two visible lists, with the field
// accessors and the sets of task rows the ticks act on. None of the accessors shows a message
// or writes a log: a missing row or field is an AppError for the caller.
class QueueLists final {
 public:
  QueueLists() = default;
  QueueLists(const QueueLists&) = delete;
  QueueLists& operator=(const QueueLists&) = delete;

  Store& taskList() { return taskList_; }
  Store& taskStore() { return taskStore_; }
  Store& stepList() { return stepList_; }
  Store& stepStore() { return stepStore_; }
  const Store& taskStore() const { return taskStore_; }
  const Store& stepStore() const { return stepStore_; }
  // Kept by the task store's writes; the ticks find their rows here.
  const TaskSets& taskSets() const { return taskSets_; }
  // The step rows of each task, by their Parent.
  const RowsByField& stepsByTask() const { return stepsByTask_; }
  // The tasks by the name they wait for (Dependency), letter case aside.
  const RowsByField& tasksByDependency() const { return tasksByDependency_; }

  // The table of a list number; nullptr for any number but 1, 2, 4 and 5.
  Store* ByNumber(int16_t list);
  const Store* ByNumber(int16_t list) const;

  // Writes a field. Any other list number writes nothing; the result is always true.
  bool WIN(int16_t list, std::string_view rowKey, std::string_view fieldKey,
           std::string_view value);
  template <std::integral Int>
  requires(!std::same_as<Int, bool>) bool WIN(int16_t list, std::string_view rowKey,
                                              std::string_view fieldKey, Int value) {
    return WIN(list, rowKey, fieldKey, std::string_view(std::to_string(value)));
  }
  bool WIN(int16_t list, std::string_view rowKey, std::string_view fieldKey, const char* value) {
    return WIN(list, rowKey, fieldKey, std::string_view(value));
  }

  // Reads a field; the empty text for any other list number.
  std::string GFL(int16_t list, std::string_view rowKey, std::string_view fieldKey) const;
  // The cell index (column position - 1) of a field; 0 for any other list number.
  int16_t GCH(std::string_view fieldKey, int16_t list) const;
  // False when the row is missing or the lookup fails in any way.
  bool ListItemExists(int16_t list, std::string_view rowKey) const;

 private:
  Store taskList_;
  Store taskStore_;
  Store stepList_;
  Store stepStore_;
  // After the stores they watch, so that they go first.
  TaskSets taskSets_{taskStore_};
  RowsByField stepsByTask_{stepStore_, field::kParent};
  RowsByField tasksByDependency_{taskStore_, field::kDependency,
                                 RowsByField::Matching::kIgnoringAsciiCase};
};

// True when the console tree has a node with that key; false also on any failure.
bool TreeNodeExists(const ConsoleView& view, std::string_view nodeKey);

}  // namespace k5
