#include "console/form_helpers.h"

#include <QComboBox>
#include <QFont>
#include <QWidget>

#include "core/classes/cpu_priority_items.h"

namespace k5 {

namespace {
// Where the family is not installed, fontconfig substitutes its nearest sans-serif font
// (DejaVu Sans on a plain Debian), which is wider: the forms leave their texts room for it.
constexpr const char* kFormFontFamily = "Tahoma";
constexpr int kFormFontPoints = 8;
}  // namespace

QFont FormFont(const QFont& base) {
  QFont font = base;
  font.setFamily(QString::fromLatin1(kFormFontFamily));
  font.setPointSize(kFormFontPoints);
  return font;
}

void ApplyFormFont(QWidget& form) {
  auto apply = [](QWidget& widget) { widget.setFont(FormFont(widget.font())); };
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
