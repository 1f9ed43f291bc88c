#pragma once

#include <QWidget>
#include <array>
#include <optional>
#include <string>
#include <string_view>

class QComboBox;
class QTimeEdit;

namespace k5 {

class ClassTable;
class NumberBox;

// The text read as a decimal number, with "." or "," as its point; nothing when it is none.
std::optional<double> ReadDecimalNumber(std::string_view text);

// A weight of the class table: the text as a decimal number kept within 0 to 1; a text that
// is no number gives 0.
double ParseWeight(std::string_view text);

// The shortest plain decimal text that reads back as the same number, with the given point.
std::string DecimalText(double value, char decimalSeparator);

// The Classes page of the options dialog. It edits the dialog's working copy of the class
// table: the limits of the class on view, and the weights shared by all classes.
class ClassesPage final : public QWidget {
  Q_OBJECT

 public:
  // The working copy must outlive the page.
  explicit ClassesPage(ClassTable& editedClassTable, QWidget* parent = nullptr);

  // Fills the class selector, shows its first class and the two cancel allowances.
  void Load();
  // The class on view into the working copy, field by field; a field that does not convert
  // keeps its stored value.
  void StoreClassFields();

 private:
  // Shows the selected class from the working copy.
  void ShowClass();
  // The maximum system units of the figures on view.
  void RecalcClassSystemUnits();
  bool WeightBoxHasFocus() const;

  ClassTable& edited_;
  int shownClass_ = 0;
  bool recalculating_ = false;
  QComboBox* classSelector_;  // ImageCombo5
  QComboBox* cpuPriority_;    // ImageCombo4
  QTimeEdit* runTime_;        // DTPicker1
  QTimeEdit* cpuTime_;        // DTPicker2
  // TxTC(0) I/O count, (1) running-time days, (2) CPU-time days, (3) queue priority,
  // (4) memory.
  std::array<NumberBox*, 5> limits_;
  // TxTPon(0) to (2) the weights of CPU seconds, memory and I/O; (3) the units, read-only.
  std::array<NumberBox*, 4> weights_;
  NumberBox* cancelUnits_;  // CancelSysUnits
  NumberBox* cancelTime_;   // CancelTime
};

}  // namespace k5
