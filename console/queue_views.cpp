#include "console/queue_views.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/display_formats.h"
#include "console/form_helpers.h"
#include "console/locale_dates.h"
#include "console/store_table_model.h"
#include "console/task_tree.h"
#include "core/folders/task_info_file.h"
#include "core/log/server_log.h"
#include "core/startup/settings_keys.h"
#include "core/store/field_cell.h"
#include "core/store/queue_lists.h"
#include "core/store/store.h"
#include "core/store/store_fields.h"
#include "core/store/task_status.h"
#include "core/text/app_error.h"
#include "core/text/number_text.h"
#include "platform/settings_store.h"

namespace k5 {

namespace {

constexpr int kTwipsPerInch = 1440;
constexpr int kInitialWidth = 1440;

// The width a column takes when none is stored, from its caption.
int DefaultWidth(std::string_view caption, bool taskList) {
  if (taskList && caption.find("Time") != std::string_view::npos) return 1700;
  if (caption.find(" RC") != std::string_view::npos) return 850;
  return 1440;
}

void SetUpList(QTreeView& view, StoreTableModel& model) {
  view.setModel(&model);
  view.setRootIsDecorated(false);
  view.setItemsExpandable(false);
  view.setUniformRowHeights(true);
  view.setAllColumnsShowFocus(true);
  view.setSortingEnabled(false);
  view.setSelectionMode(QAbstractItemView::SingleSelection);
  view.setSelectionBehavior(QAbstractItemView::SelectRows);
  view.setIconSize(QSize(16, 16));
  view.header()->setStretchLastSection(false);
  view.header()->setSectionsMovable(false);
}

const QTreeWidgetItem& ParentOf(const QTreeWidgetItem& node) {
  const QTreeWidgetItem* parent = node.parent();
  if (!parent) throw AppError::InvalidCall();
  return *parent;
}

void Select(QTreeView& view, StoreTableModel& model, int position) {
  model.Announce();
  const QModelIndex row = model.index(position - 1, 0);
  if (!row.isValid()) throw AppError::Subscript();
  view.selectionModel()->setCurrentIndex(
      row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Writes the shown texts of one visible row, `c` naming each column's key in turn, then tells
// the model of the cells that changed as one change.
template <typename TextOf>
void ShowRow(Store& list, const StoreRow& shown, int row, StoreTableModel& model, std::string& c,
             TextOf textOf) {
  int firstChanged = 0;
  int lastChanged = 0;
  for (int column = 2; column <= list.ColumnCount(); ++column) {
    c = list.ColumnAt(column).key;
    std::string text = textOf(column);
    if (shown.Cell(column - 1) != text) {
      list.SetCell(shown, column - 1, std::move(text));
      if (firstChanged == 0) firstChanged = column - 1;
      lastChanged = column - 1;
    }
  }
  if (firstChanged > 0) model.CellsChangedAt(row, firstChanged, lastChanged);
}

// The store cell that each column of a visible list shows, looked up once per refresh instead
// of once per cell: a refresh walks every cell of the queue.
std::vector<FieldCell> ShownCells(const Store& store, const Store& list) {
  std::vector<FieldCell> cells;
  for (int column = 1; column <= list.ColumnCount(); ++column) {
    cells.emplace_back(store, list.ColumnAt(column).key);
  }
  return cells;
}

// The stored text, or none when nothing is stored under the name: asked with two fallbacks,
// since a stored text may be any of them.
std::optional<std::string> StoredSetting(const SettingsStore& settings, std::string_view section,
                                         std::string_view name) {
  std::string value = settings.GetRegSetting(section, name, "0");
  if (value != "0" || settings.GetRegSetting(section, name, "1") == "0") return value;
  return std::nullopt;
}

// The width a cell needs for a date and time of the locale with two-digit day, month and hour.
int DateCellWidth(const QTreeView& view, const QLocale& dates) {
  const QString sample = LocaleDateTimeText(DateTime::FromCivil(2000, 12, 28, 23, 58, 58), dates);
  const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
  return QFontMetrics(FormFont(view.font())).horizontalAdvance(sample) + 2 * margin;
}

}  // namespace

QueueViews::QueueViews(QueueLists& lists, SettingsStore& settings, const ServerLogFile& log,
                       QWidget* parent, std::string thousandsSeparator, QLocale dates)
    : lists_(lists),
      settings_(settings),
      log_(log),
      locale_{std::move(thousandsSeparator), std::move(dates)},
      taskModel_(std::make_unique<StoreTableModel>(lists.taskList(), icons_.SelIcon("Jobs"))),
      stepModel_(std::make_unique<StoreTableModel>(lists.stepList(), icons_.SelIcon("Jobs"))),
      tree_(new TaskTree(icons_, parent)),
      taskView_(new KeyboardMoves<QTreeView>(parent)),
      stepView_(new QTreeView(parent)),
      treeChanges_(lists.taskStore(), {field::kStatus, field::kDomain, field::kUserName}),
      listChanges_(lists.taskStore()) {
  // The task list keeps its rows in the order they were added; the step list stays sorted on
  // its row text, so steps show in step-number order.
  lists_.taskList().SetSorted(false);
  SetUpList(*taskView_, *taskModel_);
  SetUpList(*stepView_, *stepModel_);
  taskView_->header()->setSectionsClickable(true);
  stepView_->header()->setSectionsClickable(false);

  // A key that moves to another node or row does what a click on it does.
  connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node, int) {
    if (node) LoadListFromTree(TaskTree::KeyOf(*node), false);
  });
  tree_->onKeyboardMove = [this](const QModelIndex&) {
    if (const QTreeWidgetItem* node = tree_->currentItem()) {
      LoadListFromTree(TaskTree::KeyOf(*node), false);
    }
  };
  connect(taskView_, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& row) { ClickTaskRow(row.row() + 1); });
  taskView_->onKeyboardMove = [this](const QModelIndex& row) { ClickTaskRow(row.row() + 1); };
  connect(taskView_->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { SortByColumn(column); });
  connect(
      taskView_->header(), &QHeaderView::sectionResized, this,
      [this](int column, int, int pixels) { RememberWidth(lists_.taskList(), column, pixels); });
  connect(
      stepView_->header(), &QHeaderView::sectionResized, this,
      [this](int column, int, int pixels) { RememberWidth(lists_.stepList(), column, pixels); });
}

QueueViews::~QueueViews() {
  // The views go before the models they show; a parent that went first took them already.
  delete taskView_.data();
  delete stepView_.data();
  delete tree_.data();
}

void QueueViews::BuildVisibleTaskColumns() {
  // The list loses its rows and its columns change.
  listInLine_ = false;
  BuildColumns(*taskModel_, lists_.taskStore(), *taskView_, true);
}

void QueueViews::BuildVisibleStepColumns() {
  BuildColumns(*stepModel_, lists_.stepStore(), *stepView_, false);
}

void QueueViews::BuildColumns(StoreTableModel& model, const Store& source, QTreeView& view,
                              bool taskList) {
  Store& shown = taskList ? lists_.taskList() : lists_.stepList();
  // Columns without a stored width, which take their caption's default.
  std::vector<std::string> unstored;
  model.Reset([&](Store& list) {
    list.Clear();
    list.ClearColumns();
    for (int position = 1; position <= source.ColumnCount(); ++position) {
      // A failing step leaves its column as far as it got.
      try {
        const StoreColumn& column = source.ColumnAt(position);
        if (column.mark != "1") continue;
        // The password column stays hidden whatever its mark says.
        if (taskList && column.key == field::kPassword) continue;
        list.AddColumn({.key = column.key,
                        .caption = column.caption,
                        .mark = "1",
                        .alignment = column.alignment,
                        .width = kInitialWidth});
        const std::optional<std::string> stored =
            StoredSetting(settings_, section::kSettings, column.key);
        if (!stored) {
          unstored.push_back(column.key);
          list.SetColumnWidth(column.key, DefaultWidth(column.caption, taskList));
        } else {
          list.SetColumnWidth(column.key, ParseWhole<int16_t>(*stored));
        }
      } catch (const std::exception&) {
      }
    }
  });
  // A default never cuts its caption off, nor a date in the locale's form, whatever font
  // stands in for the program's; the header and the cells have the program's font already,
  // which the window gives them only after the load.
  view.header()->setFont(FormFont(view.header()->font()));
  for (const std::string& key : unstored) {
    int needed = Twips(view.header()->sectionSizeHint(shown.ColumnPosition(key) - 1));
    if (taskList && (key == field::kSchTime || key == field::kSubTime)) {
      needed = std::max(needed, Twips(DateCellWidth(view, locale_.dates)));
    }
    if (needed > shown.Column(key).width) shown.SetColumnWidth(key, needed);
  }
  ApplyWidths(view, shown);
}

void QueueViews::ApplyWidths(QTreeView& view, const Store& list) {
  applyingWidths_ = true;
  for (int position = 1; position <= list.ColumnCount(); ++position) {
    view.header()->resizeSection(position - 1, std::max(0, Pixels(list.ColumnAt(position).width)));
  }
  applyingWidths_ = false;
}

void QueueViews::RememberWidth(Store& list, int column, int pixels) {
  if (applyingWidths_ || column < 0 || column >= list.ColumnCount()) return;
  list.SetColumnWidth(list.ColumnAt(column + 1).key, Twips(pixels));
}

void QueueViews::SaveColumnWidths() {
  for (const Store* list : {&lists_.taskList(), &lists_.stepList()}) {
    for (int position = 1; position <= list->ColumnCount(); ++position) {
      const StoreColumn& column = list->ColumnAt(position);
      settings_.SaveRegSetting(section::kSettings, column.key, std::to_string(column.width));
    }
  }
}

bool QueueViews::HasTreeNode(std::string_view nodeKey) const { return tree_->HasNode(nodeKey); }

void QueueViews::LoadTree() {
  try {
    if (treeChanges_.All()) {
      tree_->AddMissingNodes(lists_);
    } else {
      tree_->AddMissingNodes(lists_, treeChanges_.RowsInStoreOrder());
    }
    treeChanges_.Taken();
  } catch (const std::exception& error) {
    // The rows are looked at again next time: nodes added so far stay, the rest follow.
    log_.ServerLog(std::string("Error occurred while loading tree!\n") + error.what());
    return;
  }
  RefreshMainView();
}

void QueueViews::RefreshMainView() { LoadListFromTree(tree_->SelectedKey(), false); }

void QueueViews::ShowView(std::string_view nodeKey) {
  try {
    tree_->SelectNode(nodeKey);
  } catch (const std::exception&) {
  }
  LoadListFromTree(tree_->SelectedKey(), false);
}

bool QueueViews::MatchesNode(std::string_view tag, const QTreeWidgetItem& node,
                             std::string_view taskKey) const {
  const std::string_view base = BaseStatus(lists_.GFL(kTaskStore, taskKey, field::kStatus));
  if (tag == node_tag::kStatus) return TaskTree::TextOf(node) == base;
  const QTreeWidgetItem& parent = ParentOf(node);
  if (tag == node_tag::kDomain) {
    return lists_.GFL(kTaskStore, taskKey, field::kDomain) == TaskTree::TextOf(node) &&
           TaskTree::TextOf(parent) == base;
  }
  return lists_.GFL(kTaskStore, taskKey, field::kUserName) == TaskTree::TextOf(node) &&
         lists_.GFL(kTaskStore, taskKey, field::kDomain) == TaskTree::TextOf(parent) &&
         TaskTree::TextOf(ParentOf(parent)) == base;
}

bool QueueViews::FilterTasks(const QTreeWidgetItem& node,
                             const std::vector<const StoreRow*>& tasks) {
  const std::string tag = TaskTree::TagOf(node);
  bool added = true;
  if (tag == node_tag::kJobs) {
    for (const StoreRow* task : tasks) added = AddToList1(task->Key()) && added;
  } else if (tag == node_tag::kStatus || tag == node_tag::kDomain || tag == node_tag::kUser) {
    for (auto task = tasks.rbegin(); task != tasks.rend(); ++task) {
      const std::string& key = (*task)->Key();
      if (MatchesNode(tag, node, key)) {
        added = AddToList1(key) && added;
      } else if (lists_.ListItemExists(kTaskList, key)) {
        RemoveTaskRow(taskModel_->RowOf(key));
      }
    }
  }
  return added;
}

void QueueViews::LoadListFromTree(std::string_view nodeKey, bool reload) {
  // The list is in line with this node but for the rows written since: those alone can enter
  // it, leave it or show new cells. Any other load looks at every row, also after the list was
  // emptied behind the views' back (a database load empties it straight through its store).
  const bool onlyChanged = !reload && listInLine_ && !listChanges_.All() && nodeKey == listNode_ &&
                           lists_.taskList().RowCount() == listRows_;
  const ChangedRows::Keys changed = onlyChanged ? listChanges_.keys() : ChangedRows::Keys();
  const std::vector<const StoreRow*> changedRows =
      onlyChanged ? listChanges_.RowsInStoreOrder() : std::vector<const StoreRow*>();
  listChanges_.Taken();
  listInLine_ = false;
  bool added = true;
  try {
    Store& list = lists_.taskList();
    if (reload) {
      for (int position = list.RowCount(); position >= 1; --position) {
        if (list.RowAt(position).Key() != kSortingKey) RemoveTaskRow(position - 1);
      }
    }
    const QTreeWidgetItem& node = tree_->Node(nodeKey);
    if (onlyChanged) {
      added = FilterTasks(node, changedRows);
    } else {
      const Store& store = lists_.taskStore();
      std::vector<const StoreRow*> tasks;
      tasks.reserve(static_cast<size_t>(store.RowCount()));
      for (int position = 1; position <= store.RowCount(); ++position) {
        tasks.push_back(&store.RowAt(position));
      }
      added = FilterTasks(node, tasks);
      // A load of every row is the operator's own doing (a view, a sort): it shows at once.
      taskModel_->Announce();
    }
    ShowSelectedTaskSteps();
  } catch (const std::exception& error) {
    log_.ServerLog(std::string("Some Information From Tree Were Not Loaded!\n") + error.what());
    return;
  }
  // A row that could not be added is tried again by the next load of every row.
  if (RefreshLists(false, onlyChanged ? &changed : nullptr) && added) {
    listNode_ = std::string(nodeKey);
    listRows_ = lists_.taskList().RowCount();
    listInLine_ = true;
  }
}

void QueueViews::ShowSelectedTaskSteps() {
  const Store& list = lists_.taskList();
  if (list.RowCount() > 0) {
    if (const auto selected = SelectedTaskKey(); !selected) {
      SelectTaskRow(1);
      LoadSteps(list.RowAt(1).Key());
    } else if (lists_.stepList().RowCount() == 0) {
      LoadSteps(*selected);
    }
  } else {
    // The step list's first column is captioned "Steps" by its schema already.
    taskModel_->Reset([](Store& emptied) { emptied.Clear(); });
    ClearStepList();
  }
}

bool QueueViews::AddToList1(std::string_view taskKey) {
  try {
    if (lists_.ListItemExists(kTaskList, taskKey)) return true;
    const StoreRow& row = lists_.taskStore().Row(taskKey);
    taskModel_->AppendRow(row.Key(), row.Text());
    return true;
  } catch (const std::exception& error) {
    log_.ServerLog("Error occurred while adding task to list (" + std::string(taskKey) + ")\n" +
                   error.what());
    return false;
  }
}

void QueueViews::LoadSteps(std::string_view taskKey) {
  try {
    stepModel_->Reset([&](Store& list) {
      list.Clear();
      for (const StoreRow* step : lists_.stepsByTask().Rows(taskKey)) {
        list.AddRow(step->Key(), step->Text());
      }
    });
    if (lists_.stepList().RowCount() > 0) Select(*stepView_, *stepModel_, 1);
  } catch (const std::exception& error) {
    log_.ServerLog("Error occurred while loading steps (" + std::string(taskKey) + ")\n" +
                   error.what());
    return;
  }
  RefreshVisibleLists(true);
}

std::string QueueViews::ShownText(const std::string& rowKey, const std::string& fieldKey,
                                  const std::string& stored, CellFormat format) {
  try {
    std::string text = format(fieldKey, stored, locale_);
    if (const auto found = formatFailures_.find(rowKey); found != formatFailures_.end()) {
      found->second.erase(fieldKey);
      if (found->second.empty()) formatFailures_.erase(found);
    }
    return text;
  } catch (const std::exception& error) {
    if (formatFailures_[rowKey].insert(fieldKey).second) {
      log_.ServerLog("Error occurred while refreshing the screen data! (" + fieldKey + " from " +
                     rowKey + ")\n" + error.what());
    }
    return stored;
  }
}

void QueueViews::RefreshVisibleLists(bool stepsOnly) { RefreshLists(stepsOnly, nullptr); }

void QueueViews::RefreshTaskRow(const StoreRow& shown, int row, std::vector<FieldCell>& stored,
                                std::string& c, std::string& k) {
  Store& list = lists_.taskList();
  const Store& store = lists_.taskStore();
  k = shown.Key();
  if (!store.HasRow(k)) {
    formatFailures_.erase(k);
    RemoveTaskRow(row);
    return;
  }
  const StoreRow& task = store.Row(k);
  ShowRow(list, shown, row, *taskModel_, c, [&](int column) {
    return c == field::kCurRepeat
               ? NextRunTimeText(lists_, k)
               : ShownText(k, c, task.Cell(stored[static_cast<size_t>(column - 1)]()),
                           TaskCellText);
  });
}

bool QueueViews::RefreshLists(bool stepsOnly, const ChangedRows::Keys* changed) {
  // The column and row in hand, for the log entry.
  std::string c;
  std::string k;
  try {
    taskModel_->ResetIfStale();
    stepModel_->ResetIfStale();
    if (!stepsOnly) {
      const Store& list = lists_.taskList();
      std::vector<FieldCell> stored = ShownCells(lists_.taskStore(), list);
      // From the last row to the first, so that a row removed leaves the others in place.
      if (changed) {
        std::vector<const StoreRow*> shown;
        for (const std::string& key : *changed) {
          if (list.HasRow(key)) shown.push_back(&list.Row(key));
        }
        list.PutInStoreOrder(shown);
        for (auto row = shown.rbegin(); row != shown.rend(); ++row) {
          RefreshTaskRow(**row, list.PositionOf(**row) - 1, stored, c, k);
        }
      } else {
        for (int position = list.RowCount(); position >= 1; --position) {
          RefreshTaskRow(list.RowAt(position), position - 1, stored, c, k);
        }
      }
    }
    Store& steps = lists_.stepList();
    const Store& stepStore = lists_.stepStore();
    std::vector<FieldCell> stored = ShownCells(stepStore, steps);
    for (int position = steps.RowCount(); position >= 1; --position) {
      const StoreRow& shown = steps.RowAt(position);
      k = shown.Key();
      if (!stepStore.HasRow(k)) {
        ClearStepList();
        break;
      }
      const StoreRow& row = stepStore.Row(k);
      ShowRow(steps, shown, position - 1, *stepModel_, c, [&](int column) {
        return ShownText(k, c, row.Cell(stored[static_cast<size_t>(column - 1)]()), StepCellText);
      });
    }
    if (onRefreshed) onRefreshed();
    return true;
  } catch (const std::exception& error) {
    log_.ServerLog("Error occurred while refreshing the screen data! (" + c + " from " + k + ")\n" +
                   error.what());
    return false;
  }
}

void QueueViews::RemoveTaskRow(int row) {
  QItemSelectionModel& selection = *taskView_->selectionModel();
  if (selection.currentIndex().row() == row) {
    selection.setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
  if (selection.isRowSelected(row, QModelIndex())) selection.clearSelection();
  taskModel_->RemoveRowAt(row);
}

void QueueViews::ClearStepList() {
  stepModel_->Reset([](Store& list) { list.Clear(); });
}

void QueueViews::SortByColumn(int column) {
  Store& store = lists_.taskStore();
  // Each step ignores its own failure, as the list control's handler always has.
  try {
    taskModel_->AppendRow(std::string(kSortingKey), "");
  } catch (const std::exception&) {
  }
  std::string current;
  try {
    current = store.ColumnAt(store.SortKey() + 1).key;
  } catch (const std::exception&) {
  }
  try {
    const std::string clicked = lists_.taskList().ColumnAt(column + 1).key;
    if (clicked != current) {
      store.SetSortKey(store.ColumnPosition(clicked) - 1);
      store.SetSortOrder(SortOrder::kAscending);
    } else {
      store.SetSortOrder(store.GetSortOrder() == SortOrder::kAscending ? SortOrder::kDescending
                                                                       : SortOrder::kAscending);
    }
  } catch (const std::exception&) {
  }
  store.SetSorted(true);
  LoadListFromTree(tree_->SelectedKey(), true);
  try {
    if (lists_.ListItemExists(kTaskList, kSortingKey)) {
      RemoveTaskRow(taskModel_->RowOf(kSortingKey));
    }
  } catch (const std::exception&) {
  }
  // The reload selected the placeholder, which has gone with its selection: the first row
  // takes its place, with its steps.
  try {
    ShowSelectedTaskSteps();
  } catch (const std::exception&) {
  }
}

void QueueViews::ClickTaskRow(int position) {
  try {
    SelectTaskRow(position);
    LoadSteps(taskModel_->KeyAt(position - 1));
  } catch (const std::exception&) {
  }
  if (onTaskClicked) onTaskClicked();
}

void QueueViews::SelectTaskRow(int position) { Select(*taskView_, *taskModel_, position); }

std::optional<std::string> QueueViews::SelectedTaskKey() const {
  const QModelIndexList selected = taskView_->selectionModel()->selectedRows();
  if (selected.isEmpty()) return std::nullopt;
  return taskModel_->KeyAt(selected.front().row());
}

int QueueViews::SelectedTaskPosition() const {
  const QModelIndexList selected = taskView_->selectionModel()->selectedRows();
  return selected.isEmpty() ? 0 : selected.front().row() + 1;
}

int QueueViews::Pixels(int twips) const {
  return static_cast<int>(
      std::lround(static_cast<double>(twips) * taskView_->logicalDpiX() / kTwipsPerInch));
}

int QueueViews::Twips(int pixels) const {
  return static_cast<int>(
      std::lround(static_cast<double>(pixels) * kTwipsPerInch / taskView_->logicalDpiX()));
}

}  // namespace k5
