#pragma once

class QComboBox;
class QFont;
class QWidget;

namespace k5 {

// The program's font, Tahoma at 8 points, with the weight and style of `base`.
QFont FormFont(const QFont& base);
// Gives the window and every control in it the program's font, keeping each control's weight
// and style.
void ApplyFormFont(QWidget& form);

// Fills a CPU-priority box with the levels of Low to High (and RealTime when allowed), each
// item's data its key ("P22"), and selects "P22".
void FillCpuPriorityCombo(QComboBox& box, bool allowRealTime);

}  // namespace k5
