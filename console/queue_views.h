#pragma once

#include <QObject>
#include <QPointer>
#include <QTreeView>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/display_formats.h"
#include "console/icon_set.h"
#include "console/keyboard_moves.h"
#include "core/store/changed_rows.h"
#include "platform/locale_numbers.h"

class QTreeWidgetItem;
class QWidget;

namespace k5 {

class QueueLists;
class ServerLogFile;
class SettingsStore;
class Store;
class FieldCell;
class StoreRow;
class StoreTableModel;
class TaskTree;

// The tree of views, the visible task list (list 1) and the visible step list (list 4) of
// the main window. The widgets are children of `parent`, which lays them out; the object
// itself belongs to its creator. Every value in the lists is a copy of the task and step
// stores turned into display text. Once the tree and the list are in line with the task
// store, each later redraw looks only at the task rows written since, so that it costs what
// changed rather than what the queue holds, and the views repaint only those rows.
class QueueViews final : public QObject {
 public:
  // The key of the task-list row that stands in while a column click re-sorts the store.
  static constexpr std::string_view kSortingKey = "Sorting";

  QueueViews(QueueLists& lists, SettingsStore& settings, const ServerLogFile& log, QWidget* parent,
             std::string thousandsSeparator = platform::ThousandsSeparator(),
             QLocale dates = QLocale::system());
  ~QueueViews() override;
  QueueViews(const QueueViews&) = delete;
  QueueViews& operator=(const QueueViews&) = delete;

  TaskTree& tree() { return *tree_; }
  QTreeView& taskListView() { return *taskView_; }
  QTreeView& stepListView() { return *stepView_; }
  StoreTableModel& taskModel() { return *taskModel_; }
  StoreTableModel& stepModel() { return *stepModel_; }
  const IconSet& icons() const { return icons_; }

  // Run at the end of every refresh of the visible cells: the command-enabling rule, then the
  // status bar. An error it raises is logged as the refresh's own.
  std::function<void()> onRefreshed;
  // Run after a task row was clicked and its steps loaded: the command-enabling rule.
  std::function<void()> onTaskClicked;

  // Rebuild the columns of the task list from the task store's marks (the password never),
  // and of the step list from the step store, with the stored widths; the list loses its rows.
  void BuildVisibleTaskColumns();
  void BuildVisibleStepColumns();
  // Writes every column width of the task list, then of the step list; errors are ignored.
  void SaveColumnWidths();

  bool HasTreeNode(std::string_view nodeKey) const;
  // Adds the missing tree nodes, then RefreshMainView.
  void LoadTree();
  // Reloads the view of the selected tree node (View > Refresh).
  void RefreshMainView();
  // Brings the task list in line with the node's filter, makes sure a task row is selected and
  // its steps are shown, then refreshes the cells. `reload` empties the task list first.
  void LoadListFromTree(std::string_view nodeKey, bool reload);
  // The View menu filters: selects the node, then loads the selected node's view.
  void ShowView(std::string_view nodeKey);

  // False when the row could not be added (logged).
  bool AddToList1(std::string_view taskKey);
  void LoadSteps(std::string_view taskKey);
  void RefreshVisibleLists(bool stepsOnly);

  // The column click on the task list (0-based column): re-sorts the task store for good.
  void SortByColumn(int column);
  // The row click (1-based position): selects the row, loads its steps, runs onTaskClicked.
  void ClickTaskRow(int position);
  // Only marks the row selected (the popup menu's row).
  void SelectTaskRow(int position);
  std::optional<std::string> SelectedTaskKey() const;
  // 1-based; 0 when no task row is selected.
  int SelectedTaskPosition() const;

 private:
  using CellFormat = std::string (*)(std::string_view, std::string_view, const DisplayLocale&);

  void BuildColumns(StoreTableModel& model, const Store& source, QTreeView& view, bool taskList);
  void ApplyWidths(QTreeView& view, const Store& list);
  void RememberWidth(Store& list, int column, int pixels);
  bool MatchesNode(std::string_view tag, const QTreeWidgetItem& node,
                   std::string_view taskKey) const;
  // Brings the task list in line with the node's filter for these task rows, in store order.
  // False when a row could not be added.
  bool FilterTasks(const QTreeWidgetItem& node, const std::vector<const StoreRow*>& tasks);
  // The cells of the task list's rows (of only those keyed in `changed`, when given), then of
  // the step list. False when it stopped at an error (logged).
  bool RefreshLists(bool stepsOnly, const ChangedRows::Keys* changed);
  // Refreshes one shown task row (at that 0-based row of the model) from its store row, or
  // removes it when the task left the store; the column and key in hand are left for the log
  // entry.
  void RefreshTaskRow(const StoreRow& shown, int row, std::vector<FieldCell>& stored,
                      std::string& c, std::string& k);
  void ClearStepList();
  // Selects the first task row when none is selected and loads the selected row's steps when
  // the step list is empty; an empty task list empties the step list.
  void ShowSelectedTaskSteps();
  // Removes the task-list row at that 0-based model row. A row that leaves takes the
  // selection with it: the list view would otherwise select a neighbour by itself, whose
  // steps nobody loads.
  void RemoveTaskRow(int row);
  // The shown text of a cell; a value its format refuses shows as stored and is logged once
  // for its row and field until it formats again.
  std::string ShownText(const std::string& rowKey, const std::string& fieldKey,
                        const std::string& stored, CellFormat format);
  int Pixels(int twips) const;
  int Twips(int pixels) const;

  QueueLists& lists_;
  SettingsStore& settings_;
  const ServerLogFile& log_;
  DisplayLocale locale_;
  IconSet icons_;
  std::unique_ptr<StoreTableModel> taskModel_;
  std::unique_ptr<StoreTableModel> stepModel_;
  QPointer<TaskTree> tree_;
  QPointer<KeyboardMoves<QTreeView>> taskView_;
  QPointer<QTreeView> stepView_;
  // Widths set by the program, not dragged by the operator.
  bool applyingWidths_ = false;
  // Task rows written since the tree last took on new nodes: only their statuses, domains
  // and users can need one.
  ChangedRows treeChanges_;
  // Task rows written since the task list was last brought in line with the node `listNode_`,
  // when it had `listRows_` rows; while `listInLine_` holds, the next redraw of that node looks
  // at those rows only.
  ChangedRows listChanges_;
  std::string listNode_;
  int listRows_ = 0;
  bool listInLine_ = false;
  // Row key -> field keys whose stored value did not format and was logged.
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> formatFailures_;
};

}  // namespace k5
