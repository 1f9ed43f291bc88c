#include "console/form_helpers.h"

#include <QComboBox>
#include <QWidget>

#include "core/classes/cpu_priority_items.h"

namespace k5 {

namespace {
// Where the family is not installed, Qt substitutes its nearest sans-serif font.
constexpr const char* kFormFontFamily = "Tahoma";
}  // namespace

void ApplyFormFont(QWidget& form) {
  auto apply = [](QWidget& widget) {
    QFont font = widget.font();
    font.setFamily(QString::fromLatin1(kFormFontFamily));
    widget.setFont(font);
  };
  apply(form);
  for (QWidget* child : form.findChildren<QWidget*>()) apply(*child);
}

void FillCpuPriorityCombo(QComboBox& box, bool allowRealTime) {
  box.clear();
  for (const CpuPriorityItem& item : CpuPriorityItems(allowRealTime)) {
    box.addItem(QString::fromStdString(item.text), QString::fromStdString(item.key));
  }
  box.setCurrentIndex(box.findData(
      QString::fromLatin1(kDefaultCpuPriorityKey.data(), kDefaultCpuPriorityKey.size())));
}

}  // namespace k5
