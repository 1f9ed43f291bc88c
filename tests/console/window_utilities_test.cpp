/*
 * Tests the separator lines, frame measurement, minimum size hook and file dialog helper of the
 * console windows. K5Line draws on a RecordingTarget, which keeps the strokes in drawing order, so
 * their ends, colours and erasing can be checked one by one. The tests of windows and dialogs use
 * real Qt widgets and so need a QApplication. ShowFileDialog blocks while its dialog is open,
 * which is why a dialog test first queues an action with WhenFileDialogOpens and then calls Show.
 * The fixture's folder string carries over from one dialog to the next.
 */
#include "console/window_utilities.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <functional>
#include <vector>

#include "console/etched_line.h"
#include "console/twips.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_home.h"

namespace k5 {
namespace {

// Records the lines drawn on it.
class RecordingTarget final : public LineTarget {
 public:
  struct Stroke {
    QPointF from;
    QPointF to;
    QColor colour;
  };

  // Blue is neither of the two line colours, so an erasing stroke cannot be mistaken for a drawn
  // one.
  QColor BackColor() const override { return Qt::blue; }
  float Width() const override { return width; }
  float Height() const override { return height; }
  void DrawLine(QPointF from, QPointF to, QColor colour) override {
    strokes.push_back({from, to, colour});
  }

  float width = 9600;
  float height = 6000;
  std::vector<Stroke> strokes;
};

const QColor kGrey(132, 132, 132);
const QColor kWhite(255, 255, 255);

// A length of 0 asks for an automatic one, taken from the target's width or, for a vertical line,
// from its height: 6000 - 2 * 2670 - 350 = 310. A length above 0 is kept as given, even the 1200
// that exceeds those 310.
TEST(K5LineTest, FitsAnAutomaticSeparatorToTheTarget) {
  struct Case {
    float x;
    float y;
    bool vertical;
    float length;
    float drawLength;
  };
  const std::vector<Case> cases = {
      {100, 400, false, 0, 9300},  // 9600 - 2 * 100 - 100
      {200, 400, false, 0, 9100},    {200, 2670, true, 0, 6000 - 2 * 2670 - 350},
      {200, 2670, true, 1200, 1200}, {100, 400, false, 500, 500},
  };
  for (const Case& c : cases) {
    RecordingTarget target;
    K5Line line;
    line.InitK5Line(c.x, c.y, target, c.vertical, true, c.length);
    EXPECT_EQ(line.drawLength(), c.drawLength) << c.x << "," << c.y;
  }
}

// InitK5Line clears before it draws. On a new line that clearing leaves one stroke, which has to
// be removed before the counts and indexes below fit. The far ends are start plus length: 100 +
// 9300 = 9400 and 2670 + 1200 = 3870.
TEST(K5LineTest, DrawsGreyThenWhiteFifteenTwipsBeside) {
  RecordingTarget target;
  K5Line horizontal;
  horizontal.InitK5Line(100, 400, target, false, true, 0);
  target.strokes.erase(target.strokes.begin());  // the first Clear, in the back colour
  ASSERT_EQ(target.strokes.size(), 2u);
  EXPECT_EQ(target.strokes[0].from, QPointF(100, 400));
  EXPECT_EQ(target.strokes[0].to, QPointF(9400, 400));
  EXPECT_EQ(target.strokes[0].colour, kGrey);
  EXPECT_EQ(target.strokes[1].from, QPointF(100, 415));
  EXPECT_EQ(target.strokes[1].to, QPointF(9400, 415));
  EXPECT_EQ(target.strokes[1].colour, kWhite);

  target.strokes.clear();
  K5Line vertical;
  vertical.InitK5Line(200, 2670, target, true, false, 1200);
  target.strokes.erase(target.strokes.begin());
  ASSERT_EQ(target.strokes.size(), 1u) << "without dark only the white line";
  EXPECT_EQ(target.strokes[0].from, QPointF(215, 2670));
  EXPECT_EQ(target.strokes[0].to, QPointF(215, 3870));
  EXPECT_EQ(target.strokes[0].colour, kWhite);
}

// Clearing must still use the position of the earlier call: the old pair at 400 and 415 is painted
// over in the back colour before the new pair is drawn at 1660. Storing the new position first
// would leave the old separator visible.
TEST(K5LineTest, SecondInitErasesTheEarlierSeparator) {
  RecordingTarget target;
  K5Line line;
  line.InitK5Line(100, 400, target, false, true, 0);
  target.strokes.clear();
  line.InitK5Line(100, 1660, target, false, true, 0);
  ASSERT_EQ(target.strokes.size(), 4u);
  EXPECT_EQ(target.strokes[0].from, QPointF(100, 400));
  EXPECT_EQ(target.strokes[0].colour, Qt::blue);
  EXPECT_EQ(target.strokes[1].from, QPointF(100, 415));
  EXPECT_EQ(target.strokes[1].colour, Qt::blue);
  EXPECT_EQ(target.strokes[2].from, QPointF(100, 1660));
  EXPECT_EQ(target.strokes[2].colour, kGrey);
}

TEST(EtchedLineTest, HorizontalLinesSpanAnyWidthTheLightOnePixelBelow) {
  for (const int width : {10, 351, 1200}) {
    ucLN rule;
    rule.resize(width, 6);
    const EtchedLines lines = rule.lines();
    EXPECT_EQ(lines.dark, QLine(0, 0, width, 0));
    EXPECT_EQ(lines.light, QLine(0, 1, width, 1));
  }
}

TEST(EtchedLineTest, VerticalLinesOvershootBothEndsTheLightOnePixelRight) {
  ucLNV rule;
  rule.resize(10, 267);
  const Twips twips = Twips::ForScreen(rule.screen());
  // At 15 twips per pixel, 90 and 360 twips are 6 and 24 pixels, so the dark line runs from (6,
  // -24) to (6, 291).
  const int x = twips.ToPixelsX(90);
  const int overshoot = twips.ToPixelsY(360);
  const EtchedLines lines = rule.lines();
  EXPECT_EQ(lines.dark, QLine(x, -overshoot, x, 267 + overshoot));
  EXPECT_EQ(lines.light, QLine(x + 1, -overshoot, x + 1, 267 + overshoot));
}

// Ties go to the even number: 3 * 12.5 = 37.5 becomes 38, but 1 * 12.5 = 12.5 becomes 12. Seven
// pixels at 1440 / 110 make about 91.6, which rounds to 92 without a tie.
TEST(FrameSizeTest, OuterLessClientInTwipsHalvesToEven) {
  struct Case {
    int outer;
    int client;
    double twipsPerPixel;
    int twips;
  };
  const std::vector<Case> cases = {
      {600, 569, 15.0, 465},  // title bar and two borders at 96 dots per inch
      {400, 400, 15.0, 0},         {100, 97, 12.5, 38},  // 37.5
      {100, 99, 12.5, 12},                               // 12.5
      {100, 93, 1440.0 / 110, 92},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FrameSizeTwips(c.outer, c.client, c.twipsPerPixel), c.twips)
        << c.outer << " " << c.client << " " << c.twipsPerPixel;
  }
}

TEST(FrameSizeTest, MeasuresTheShownWindowWithItsMenuBar) {
  QMainWindow window;
  window.resize(400, 300);
  // The window has to be shown first, since frameGeometry leaves out the decoration of a window
  // that was never shown.
  window.show();
  const Twips twips = Twips::ForScreen(window.screen());
  const int frameHeight = window.frameGeometry().height() - window.geometry().height();
  const int frameWidth = window.frameGeometry().width() - window.geometry().width();
  EXPECT_EQ(GetFrameSize(window, true), FrameSizeTwips(frameHeight, 0, twips.PerPixelY()));
  EXPECT_EQ(GetFrameSize(window, false), FrameSizeTwips(frameWidth, 0, twips.PerPixelX()));

  window.menuBar()->addMenu("&File");
  window.menuBar()->show();
  // Processing events lets the layout give the menu bar its height. Qt counts the bar as part of
  // geometry(), so the expected value adds its pixels to the frame.
  QApplication::processEvents();
  const int menu = window.menuBar()->height();
  ASSERT_GT(menu, 0);
  EXPECT_EQ(GetFrameSize(window, true), FrameSizeTwips(frameHeight + menu, 0, twips.PerPixelY()));
}

TEST(WindowUtilitiesTest, FlatListHeaderNoLongerPresses) {
  QStandardItemModel model(1, 2);
  QTreeView list;
  list.setModel(&model);
  // Switched on first, so that the false below can only come from SetFlatListHeader.
  list.header()->setSectionsClickable(true);
  EXPECT_TRUE(SetFlatListHeader(list));
  EXPECT_FALSE(list.header()->sectionsClickable());
}

TEST(WindowUtilitiesTest, TheMinimumSizeHoldsUntilUnhooked) {
  QWidget form;
  form.resize(800, 600);
  form.show();
  // The two numbers limit the outer size, frame included, so the smallest client area is 633 by
  // 467 less the frame.
  HookMinSize(form, 633, 467);
  const QSize frame = form.frameGeometry().size() - form.geometry().size();
  form.resize(100, 100);
  EXPECT_EQ(form.frameGeometry().size(), QSize(633, 467));
  form.resize(700, 500);
  EXPECT_EQ(form.size(), QSize(700, 500)) << "larger sizes stay free";
  UnhookMinSize(form);
  form.resize(100, 100);
  EXPECT_EQ(form.size(), QSize(100, 100));
  EXPECT_EQ(frame, form.frameGeometry().size() - form.geometry().size());
}

// The hook comes before show, with the form already below the minimum. Its placed size then acts
// as the lower limit, until growing to 900 by 700 brings the full minimum into force.
TEST(WindowUtilitiesTest, AWindowPlacedSmallerKeepsItsSizeUntilItGrowsPastTheMinimum) {
  QWidget form;
  form.resize(300, 200);
  HookMinSize(form, 633, 467);
  form.show();
  EXPECT_EQ(form.size(), QSize(300, 200));
  form.resize(100, 100);
  EXPECT_EQ(form.size(), QSize(300, 200)) << "held where it was placed";
  form.resize(900, 700);
  form.resize(100, 100);
  EXPECT_EQ(form.frameGeometry().size(), QSize(633, 467));
}

// Acts on the file dialog once it runs modally.
void WhenFileDialogOpens(std::function<void(QFileDialog&)> act) {
  // The zero timer fires only once an event loop runs, here the modal loop inside ShowFileDialog,
  // so it has to be queued before Show. The lambda owns the action because it runs after this
  // function has returned.
  QTimer::singleShot(0, [act = std::move(act)] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    act(*dialog);
  });
}

class FileDialogTest : public ::testing::Test {
 protected:
  FileDialogTest() {
    std::filesystem::create_directories(first_);
    std::filesystem::create_directories(second_);
  }

  std::string Show(bool mustExist) {
    return ShowFileDialog(lastFolder_, "Pick", "Trouble Ticket (*.txt)", 0, mustExist, nullptr);
  }

  test::TempHome home_;
  std::string lastFolder_;
  // Both paths are built from home_, which must therefore stay declared above them: members are
  // initialised in order of declaration.
  std::string first_ = home_.root() + "/first";
  std::string second_ = home_.root() + "/second";
};

TEST_F(FileDialogTest, NextDialogOpensWhereTheLastFileWasChosen) {
  const std::string chosen = first_ + "/ticket";
  // Directory is neither of the modes expected later, so an action that never ran would show up as
  // a failure.
  QFileDialog::FileMode mode = QFileDialog::Directory;
  QStringList filters;
  WhenFileDialogOpens([&](QFileDialog& dialog) {
    mode = dialog.fileMode();
    filters = dialog.nameFilters();
    dialog.selectFile(QString::fromStdString(chosen));
    // QFileDialog makes accept protected; the call through QDialog, where it is public, still
    // reaches the override.
    static_cast<QDialog&>(dialog).accept();
  });
  EXPECT_EQ(Show(false), chosen) << "no extension is added";
  EXPECT_EQ(mode, QFileDialog::AnyFile);
  EXPECT_EQ(filters, QStringList{"Trouble Ticket (*.txt)"});
  EXPECT_EQ(lastFolder_, first_);

  QString openedIn;
  WhenFileDialogOpens([&](QFileDialog& dialog) {
    openedIn = dialog.directory().absolutePath();
    mode = dialog.fileMode();
    dialog.setDirectory(QString::fromStdString(second_));
    dialog.reject();
  });
  EXPECT_EQ(Show(true), "");
  EXPECT_EQ(openedIn.toStdString(), first_);
  EXPECT_EQ(mode, QFileDialog::ExistingFile);
  EXPECT_EQ(lastFolder_, second_) << "a cancelled dialog leaves the folder it showed";
}

TEST_F(FileDialogTest, ReturnsALongPathWhole) {
  // Folder, slash and name add up to 255 characters. The folder itself must be shorter than that,
  // or the unsigned subtraction would wrap around.
  std::string name(255 - first_.size() - 1, 'n');
  const std::string chosen = first_ + "/" + name;
  ASSERT_EQ(chosen.size(), 255u);
  // Show(true) asks for an existing file, so the file has to be there before the dialog accepts
  // it.
  test::WriteFileBytes(chosen, "x");
  WhenFileDialogOpens([&](QFileDialog& dialog) {
    dialog.selectFile(QString::fromStdString(chosen));
    static_cast<QDialog&>(dialog).accept();
  });
  EXPECT_EQ(Show(true), chosen);
}

}  // namespace
}  // namespace k5
