#pragma once

#include <QWidget>
#include <functional>
#include <vector>

class QCheckBox;
class QGridLayout;

namespace k5 {

class SettingsStore;
class Store;

// The Columns page of the options dialog: one check box per optional column of the task
// store, which chooses whether the task list shows it.
class ColumnsPage final : public QWidget {
  Q_OBJECT

 public:
  // The store must outlive the page. `rebuildTaskColumns` saves the lists' column widths,
  // rebuilds the task list's columns from the store's marks and refills the lists.
  ColumnsPage(Store& taskStore, std::function<void()> rebuildTaskColumns,
              QWidget* parent = nullptr);

  // One box for each column from the fourth on that carries a mark, checked when the mark
  // reads as 1.
  void LoadCH();
  // Marks each offered column "1" or "0" after its box and writes "Show-" & its key, then
  // has the task list rebuilt. A failed write raises an AppError once all steps have run.
  void SaveColumnChoices(SettingsStore& settings);

 private:
  Store& taskStore_;
  std::function<void()> rebuildTaskColumns_;
  QGridLayout* boxesLayout_;
  std::vector<QCheckBox*> boxes_;  // Check1(1), Check1(2), ...
};

}  // namespace k5
