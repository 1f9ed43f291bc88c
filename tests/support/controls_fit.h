#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QWidget>
#include <string>

namespace k5::test {

namespace controls_fit {

// A control that the user reads or fills in; its own parts (a spin box's text, a list's
// scroll bars) are its business.
inline bool IsControl(const QWidget& widget) {
  return qobject_cast<const QLabel*>(&widget) || qobject_cast<const QAbstractButton*>(&widget) ||
         qobject_cast<const QLineEdit*>(&widget) || qobject_cast<const QComboBox*>(&widget) ||
         qobject_cast<const QAbstractSpinBox*>(&widget) ||
         qobject_cast<const QAbstractScrollArea*>(&widget);
}

inline std::string Name(const QWidget& widget) {
  const QString text = qobject_cast<const QLabel*>(&widget)
                           ? static_cast<const QLabel&>(widget).text()
                       : qobject_cast<const QAbstractButton*>(&widget)
                           ? static_cast<const QAbstractButton&>(widget).text()
                           : QString();
  return std::string(widget.metaObject()->className()) + " " + widget.objectName().toStdString() +
         " \"" + text.toStdString() + "\"";
}

// The room a control's text needs: a push button's caption with the space the style leaves
// around it (a button may be given less than it asks for, which the style widens to 80
// pixels), a label that wraps its lines at the width it has, any other control as it sizes
// itself.
inline QSize Needed(const QWidget& widget) {
  if (const auto* button = qobject_cast<const QPushButton*>(&widget)) {
    QString caption = button->text();
    caption.remove(QLatin1Char('&'));
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    return {button->fontMetrics().horizontalAdvance(caption) + margin,
            button->fontMetrics().height()};
  }
  // A label that wraps needs the height of its text at the width it has.
  if (const auto* label = qobject_cast<const QLabel*>(&widget); label && label->wordWrap()) {
    return {0, label->heightForWidth(label->width())};
  }
  if (qobject_cast<const QLabel*>(&widget) || qobject_cast<const QAbstractButton*>(&widget)) {
    return widget.sizeHint();
  }
  return {0, 0};
}

inline void Check(const QWidget& container, const QWidget& window, std::string& faults) {
  std::vector<const QWidget*> controls;
  for (const QObject* object : container.children()) {
    const auto* widget = qobject_cast<const QWidget*>(object);
    if (widget == nullptr || widget->isWindow() || !widget->isVisibleTo(&window)) continue;
    if (!IsControl(*widget)) {
      Check(*widget, window, faults);
      continue;
    }
    controls.push_back(widget);
    const QSize needed = Needed(*widget);
    if (needed.width() > widget->width() || needed.height() > widget->height()) {
      faults += "\n  " + Name(*widget) + " needs " + std::to_string(needed.width()) + " x " +
                std::to_string(needed.height()) + ", has " + std::to_string(widget->width()) +
                " x " + std::to_string(widget->height());
    }
    if (!container.rect().contains(widget->geometry())) {
      faults +=
          "\n  " + Name(*widget) + " runs over the edge of " + container.objectName().toStdString();
    }
  }
  for (size_t i = 0; i < controls.size(); ++i) {
    for (size_t j = i + 1; j < controls.size(); ++j) {
      if (controls[i]->geometry().intersects(controls[j]->geometry())) {
        faults += "\n  " + Name(*controls[i]) + " overlaps " + Name(*controls[j]);
      }
    }
  }
}

}  // namespace controls_fit

// Every control of the window that shows shows its whole text in the font it has, lies inside
// its container and overlaps no other control there.
inline ::testing::AssertionResult ControlsFit(const QWidget& window) {
  std::string faults;
  controls_fit::Check(window, window, faults);
  if (faults.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << window.windowTitle().toStdString() << ":" << faults;
}

}  // namespace k5::test
