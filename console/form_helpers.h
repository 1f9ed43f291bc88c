#pragma once

class QComboBox;
class QWidget;

namespace k5 {

// Gives the window and every control in it the program's font family.
void ApplyFormFont(QWidget& form);

// Fills a CPU-priority box with the levels of Low to High (and RealTime when allowed), each
// item's data its key ("P22"), and selects "P22".
void FillCpuPriorityCombo(QComboBox& box, bool allowRealTime);

}  // namespace k5
