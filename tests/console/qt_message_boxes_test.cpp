#include "console/qt_message_boxes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <vector>

namespace k5 {
namespace {

std::vector<QMessageBox*> OpenBoxes() {
  std::vector<QMessageBox*> boxes;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
      boxes.push_back(box);
    }
  }
  return boxes;
}

// A notice returns at once, with no event loop of its own, and keeps one box on the screen
// however often the failure comes.
TEST(QtMessageBoxesTest, ANoticeIsShownOnceWithoutWaiting) {
  QWidget window;
  QtMessageBoxes boxes(&window);
  // Each notice would wait here if it ran an event loop of its own: nothing answers it.
  for (int failure = 0; failure < 3; ++failure) {
    boxes.ShowNotice("Error occurred while saving the Keldroma Server Queue Database!",
                     MessageIcon::kNone);
  }
  std::vector<QMessageBox*> open = OpenBoxes();
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0]->windowModality(), Qt::NonModal);
  EXPECT_EQ(open[0]->windowTitle(), "Keldroma Rovavudu Vidire");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  // Once read and closed, the next failure shows again.
  open[0]->close();
  QApplication::processEvents();
  EXPECT_TRUE(OpenBoxes().empty());
  boxes.ShowNotice("again", MessageIcon::kExclamation);
  open = OpenBoxes();
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0]->text(), "again");
  open[0]->close();
}

}  // namespace
}  // namespace k5
