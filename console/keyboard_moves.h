#pragma once

#include <QKeyEvent>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <functional>

namespace k5 {

// An item view that tells when a key moved its current row (the arrow keys, Home, End, the
// page keys, or typing the start of a row's text), so that the move does what a click on
// the row does.
template <class View>
class KeyboardMoves : public View {
 public:
  using View::View;

  // Runs with the row that is current after the move.
  std::function<void(const QModelIndex&)> onKeyboardMove;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const QPersistentModelIndex before = RowOf(this->currentIndex());
    View::keyPressEvent(event);
    const QModelIndex now = RowOf(this->currentIndex());
    if (onKeyboardMove && now.isValid() && now != before) onKeyboardMove(now);
  }

 private:
  static QModelIndex RowOf(const QModelIndex& index) { return index.siblingAtColumn(0); }
};

}  // namespace k5
