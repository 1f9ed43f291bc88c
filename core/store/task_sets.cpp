/*
 * Sorts task rows into sets by status, job slot and end, so that a tick reads a short list and not
 * the whole store. Nothing is kept until a set is first asked for; EnsureBuilt then walks every
 * row once, and from there the watcher calls move single rows with Leave and Enter. A reset of the
 * store drops everything and returns to the unbuilt state. The sets hold bare row pointers, so a
 * row must leave them before it is destroyed.
 */
#include "core/store/task_sets.h"

#include <algorithm>

#include "core/dates/date_texts.h"
#include "core/store/store_fields.h"
#include "core/store/task_status.h"
#include "core/text/app_error.h"

namespace k5 {

namespace {

int CellIfAny(const Store& store, std::string_view field) {
  return store.HasColumn(field) ? store.CellIndex(field) : -1;
}

}  // namespace

// The store calls back into this object until the destructor withdraws it, so the store has to
// outlive it.
TaskSets::TaskSets(Store& tasks) : tasks_(tasks) { tasks_.AddWatcher(*this); }

TaskSets::~TaskSets() { tasks_.RemoveWatcher(*this); }

// The sets overlap: "Running" with a job slot is in both Running and Unfinished, "Running - Hold"
// in Unfinished only. A complete task whose End is still empty is in none.
TaskSets::Place TaskSets::PlaceOf(const std::string& status, const std::string& jobIndex,
                                  const std::string& end) {
  Place place;
  place.in[kRunning] =
      (status == status::kRunning || status == status::kRunningCancelling) && !jobIndex.empty();
  place.in[kReady] = status == status::kReady;
  place.in[kWaiting] = status == status::kWaiting;
  const bool complete = BaseStatus(status) == status::kComplete;
  place.in[kUnfinished] = !complete;
  place.finished = complete && !end.empty();
  if (place.finished) {
    try {
      place.end = ParseDateText(end);
    } catch (const AppError&) {
      // Kept apart: the monitor meets the text again and reports it.
    }
  }
  return place;
}

const std::string& TaskSets::CellOf(const StoreRow& row, int cell) const {
  // Static because a reference to it is returned.
  static const std::string kNone;
  return cell < 0 ? kNone : row.Cell(cell);
}

TaskSets::Place TaskSets::PlaceOf(const StoreRow& row) const {
  return PlaceOf(CellOf(row, cells_.status), CellOf(row, cells_.jobIndex), CellOf(row, cells_.end));
}

void TaskSets::Enter(const StoreRow& row, const Place& place) const {
  for (size_t set = 0; set < kSetCount; ++set) {
    if (place.in[set]) sets_[set].insert(&row);
  }
  if (!place.finished) return;
  if (place.end) {
    finishedByEnd_.emplace(*place.end, &row);
  } else {
    finishedUndated_.insert(&row);
  }
}

// The place must be the one the row was entered with. With another End the dated entry would not
// be found, and its pointer would stay behind.
void TaskSets::Leave(const StoreRow& row, const Place& place) const {
  for (size_t set = 0; set < kSetCount; ++set) {
    if (place.in[set]) sets_[set].erase(&row);
  }
  if (!place.finished) return;
  if (place.end) {
    finishedByEnd_.erase({*place.end, &row});
  } else {
    finishedUndated_.erase(&row);
  }
}

void TaskSets::RowAdded(const StoreRow& row) {
  if (built_) Enter(row, PlaceOf(row));
}

void TaskSets::CellChanged(const StoreRow& row, int cell, const std::string& before) {
  if (!built_ || (cell != cells_.status && cell != cells_.jobIndex && cell != cells_.end)) return;
  // The row already holds the new text, so its old place is worked out with `before` put in for
  // the one changed cell. When Status goes from "Ready" to "Running" with JobIndex still empty,
  // the row leaves Ready and stays in Unfinished; the later write of JobIndex brings it into
  // Running.
  const auto was = [&](int keyCell) -> const std::string& {
    return keyCell == cell ? before : CellOf(row, keyCell);
  };
  Leave(row, PlaceOf(was(cells_.status), was(cells_.jobIndex), was(cells_.end)));
  Enter(row, PlaceOf(row));
}

void TaskSets::RowRemoving(const StoreRow& row) {
  if (built_) Leave(row, PlaceOf(row));
}

void TaskSets::RowsReset() {
  built_ = false;
  for (auto& set : sets_) set = {};
  finishedByEnd_ = {};
  finishedUndated_ = {};
}

void TaskSets::EnsureBuilt() const {
  if (built_) return;
  // Looked up at each build, as a reset may mean that the columns have changed.
  cells_ = {CellIfAny(tasks_, field::kStatus), CellIfAny(tasks_, field::kJobIndex),
            CellIfAny(tasks_, field::kEnd)};
  // The ends go in sorted, which builds the ordered set in one sweep.
  std::vector<std::pair<DateTime, const StoreRow*>> ends;
  const int count = tasks_.RowCount();
  for (int position = 1; position <= count; ++position) {
    const StoreRow& row = tasks_.RowAt(position);
    Place place = PlaceOf(row);
    if (place.end) {
      ends.emplace_back(*place.end, &row);
      // Keeps Enter from adding the dated row now; it goes in with the sorted batch below.
      place.finished = false;
    }
    Enter(row, place);
  }
  std::sort(ends.begin(), ends.end());
  finishedByEnd_.insert(ends.begin(), ends.end());
  built_ = true;
}

std::vector<const StoreRow*> TaskSets::InStoreOrder(std::vector<const StoreRow*> rows) const {
  // The sets are ordered by hash or by end, neither of which is the store's order.
  tasks_.PutInStoreOrder(rows);
  return rows;
}

std::vector<const StoreRow*> TaskSets::InStoreOrder(Set set) const {
  EnsureBuilt();
  return InStoreOrder(std::vector<const StoreRow*>(sets_[set].begin(), sets_[set].end()));
}

std::vector<const StoreRow*> TaskSets::Running() const { return InStoreOrder(kRunning); }

std::vector<const StoreRow*> TaskSets::Ready() const { return InStoreOrder(kReady); }

std::vector<const StoreRow*> TaskSets::Waiting() const { return InStoreOrder(kWaiting); }

std::vector<const StoreRow*> TaskSets::Unfinished() const { return InStoreOrder(kUnfinished); }

std::vector<const StoreRow*> TaskSets::Finished(
    const std::function<bool(DateTime end)>& ended) const {
  EnsureBuilt();
  std::vector<const StoreRow*> rows(finishedUndated_.begin(), finishedUndated_.end());
  for (const auto& [end, row] : finishedByEnd_) {
    // Stops at the first refusal, so `ended` must accept all ends up to some moment and none after
    // it. It must not write to the task store either, as that could change the set being walked.
    if (!ended(end)) break;
    rows.push_back(row);
  }
  return InStoreOrder(std::move(rows));
}

}  // namespace k5
