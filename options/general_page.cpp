/*
 * Shows the task, file search and screen capture settings in lists and boxes and hands them back
 * as text; it writes no setting itself. The constructor fills the lists and sets fill-ins and
 * bounds, then Load puts the stored values in. The window mode and block size lists key their
 * items by a letter plus the stored value, such as "C7" or "S1024", so Load adds the letter before
 * it searches. Most getters return a box's text as it stands, even when empty, so ApplyFillIns
 * belongs before them.
 */
#include "options/general_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "console/form_helpers.h"
#include "core/startup/settings_keys.h"
#include "core/text/app_error.h"
#include "core/text/number_text.h"
#include "options/number_box.h"
#include "platform/settings_store.h"

namespace k5 {

namespace {

// One step moves the delay by 200 and the result is clamped to the bounds, so a step up from 89900
// gives 90000. The bounds apply to stepping.
constexpr int kTimeDelayStep = 200;
constexpr int kTimeDelayLower = 0;
constexpr int kTimeDelayUpper = 90000;

QString Text(const std::string& text) { return QString::fromStdString(text); }

// The key of the selected item; a list without one cannot be saved.
std::string SelectedKey(const QComboBox& box, const char* caption) {
  if (box.currentIndex() < 0) {
    throw AppError(kErrInvalidProperty, "frmOptions",
                   std::string("No item is selected in the list \"") + caption + "\"");
  }
  return box.currentData().toString().toStdString();
}

// Selects the item with that key, or none when no item has it.
void SelectKey(QComboBox& box, const std::string& key) {
  // findData gives -1 for an unknown key, and setCurrentIndex(-1) clears the selection. Saving
  // then raises the error of SelectedKey until the user picks an item.
  box.setCurrentIndex(box.findData(Text(key)));
}

// The grid must already be installed on its frame: adding the label and the box then makes them
// children of that frame, which deletes them with itself.
NumberBox* AddBox(QGridLayout& grid, int row, const QString& caption, NumberBox* box) {
  grid.addWidget(new QLabel(caption), row, 0);
  grid.addWidget(box, row, 1);
  return box;
}

}  // namespace

// The widgets start without a parent and get one when they enter the layouts below. The number
// given to a NumberBox is the longest text that can be typed into it, with 0 for no limit.
GeneralPage::GeneralPage(QWidget* parent)
    : QWidget(parent),
      maxRunningTasks_(new QSpinBox),
      windowMode_(new QComboBox),
      maxPriority_(new QComboBox),
      bufferHeight_(new NumberBox(0)),
      bufferWidth_(new NumberBox(0)),
      searchBlockSize_(new QComboBox),
      searchSegment_(new NumberBox(9)),
      lineSize_(new NumberBox(9)),
      captureScreen_(new QCheckBox(QStringLiteral("Enable Capture Screen"))),
      timeDelayLabel_(
          new QLabel(QStringLiteral("Time Delay Before Capturing Screen (miliseconds):"))),
      timeDelay_(new NumberBox(5)) {
  maxRunningTasks_->setObjectName(QStringLiteral("Text1"));
  windowMode_->setObjectName(QStringLiteral("ImageCombo3"));
  maxPriority_->setObjectName(QStringLiteral("ImageCombo1"));
  bufferHeight_->setObjectName(QStringLiteral("Buffer0"));
  bufferWidth_->setObjectName(QStringLiteral("Buffer1"));
  searchBlockSize_->setObjectName(QStringLiteral("ImageCombo2"));
  searchSegment_->setObjectName(QStringLiteral("FS1"));
  lineSize_->setObjectName(QStringLiteral("FS2"));
  captureScreen_->setObjectName(QStringLiteral("chkCaptureScreen"));
  timeDelayLabel_->setObjectName(QStringLiteral("Label36"));
  timeDelay_->setObjectName(QStringLiteral("txtTimeDelay"));

  // Only one task runs at a time: the box shows 1 and cannot be changed.
  maxRunningTasks_->setRange(1, 10);
  maxRunningTasks_->setSingleStep(1);
  maxRunningTasks_->setValue(1);
  maxRunningTasks_->setEnabled(false);

  windowMode_->addItem(QStringLiteral("Hide"), QStringLiteral("C0"));
  windowMode_->addItem(QStringLiteral("Show Minimized"), QStringLiteral("C7"));
  // Adding the first item to an empty combo box selects it. This undoes that, so no mode appears
  // chosen before Load finds the stored one.
  windowMode_->setCurrentIndex(-1);
  FillCpuPriorityCombo(*maxPriority_, false);
  // The sizes are the powers of two from 1 << 10 = 1024 to 1 << 16 = 65536. The size 4096 is shown
  // as "4096" and keyed "S4096".
  for (int n = 10; n <= 16; ++n) {
    const QString size = QString::number(1 << n);
    searchBlockSize_->addItem(size, QStringLiteral("S") + size);
  }
  searchBlockSize_->setCurrentIndex(-1);

  // Setting a fill-in does not change what the box shows; it is used once the box is found empty.
  bufferHeight_->SetFillIn(QStringLiteral("800"));
  bufferWidth_->SetFillIn(QStringLiteral("600"));
  searchSegment_->SetFillIn(QStringLiteral("1000"));
  // The largest value times 1024 is 2147482624, which still fits a signed 32-bit field; one more
  // would give 2147483648, which does not. The limit of nine digits alone would let larger numbers
  // in.
  searchSegment_->SetMaximum(kMaxSearchSegmentKB);
  lineSize_->SetFillIn(QStringLiteral("256"));
  timeDelay_->SetFillIn(QStringLiteral("200"));
  timeDelay_->SetUpDown(kTimeDelayStep, kTimeDelayLower, kTimeDelayUpper);

  auto* taskFrame = new QGroupBox(QStringLiteral("Task Options"));
  taskFrame->setObjectName(QStringLiteral("Frame4"));
  auto* limitsFrame = new QGroupBox;
  limitsFrame->setObjectName(QStringLiteral("Frame8"));
  auto* limits = new QGridLayout(limitsFrame);
  limits->addWidget(new QLabel(QStringLiteral("Max Running Tasks:")), 0, 0);
  limits->addWidget(maxRunningTasks_, 0, 1);
  limits->addWidget(new QLabel(QStringLiteral("Task Window Mode:")), 1, 0);
  limits->addWidget(windowMode_, 1, 1);
  limits->addWidget(new QLabel(QStringLiteral("Max Task Priority:")), 2, 0);
  limits->addWidget(maxPriority_, 2, 1);
  auto* bufferFrame = new QGroupBox(QStringLiteral("Max Screen Buffer"));
  bufferFrame->setObjectName(QStringLiteral("Frame7"));
  auto* buffer = new QGridLayout(bufferFrame);
  AddBox(*buffer, 0, QStringLiteral(" Height:"), bufferHeight_);
  AddBox(*buffer, 1, QStringLiteral("Width:"), bufferWidth_);
  auto* task = new QHBoxLayout(taskFrame);
  task->addWidget(limitsFrame);
  task->addWidget(bufferFrame, 0, Qt::AlignTop);

  auto* searchFrame = new QGroupBox(QStringLiteral("File Search Options"));
  searchFrame->setObjectName(QStringLiteral("Frame3"));
  auto* search = new QGridLayout(searchFrame);
  search->addWidget(new QLabel(QStringLiteral("Search Block Size (bytes):")), 0, 0);
  search->addWidget(searchBlockSize_, 0, 1);
  AddBox(*search, 1, QStringLiteral("Max Search Segment In File (Kilobytes):"), searchSegment_);
  AddBox(*search, 2, QStringLiteral("Maximum Line Size:"), lineSize_);

  auto* captureFrame = new QGroupBox(QStringLiteral("Capture Screen Settings"));
  captureFrame->setObjectName(QStringLiteral("Frame16"));
  auto* capture = new QGridLayout(captureFrame);
  capture->addWidget(captureScreen_, 0, 0, 1, 2);
  capture->addWidget(timeDelayLabel_, 1, 0);
  capture->addWidget(timeDelay_, 1, 1);

  auto* page = new QVBoxLayout(this);
  page->addWidget(taskFrame);
  page->addWidget(searchFrame);
  page->addWidget(captureFrame);
  page->addStretch();

  connect(captureScreen_, &QCheckBox::toggled, this, [this] { UpdateTimeDelayEnabled(); });
  // No toggled signal has fired yet, so the delay box and its label are brought in line with the
  // check box by hand.
  UpdateTimeDelayEnabled();
}

void GeneralPage::Load(const SettingsStore& settings) {
  const int priority = maxPriority_->findData(Text(ReadSetting(settings, setting::kQWP)));
  // Unlike SelectKey, this keeps the current selection when the stored priority matches no item.
  if (priority >= 0) maxPriority_->setCurrentIndex(priority);
  SelectKey(*windowMode_, "C" + ReadSetting(settings, setting::kConsMode));
  bufferHeight_->setText(Text(ReadSetting(settings, setting::kBufH)));
  bufferWidth_->setText(Text(ReadSetting(settings, setting::kBufW)));
  SelectKey(*searchBlockSize_, "S" + ReadSetting(settings, setting::kSBS));
  // Passes the dialog's own default for this setting instead of going through ReadSetting as its
  // neighbours do.
  searchSegment_->setText(Text(settings.GetRegSetting(setting::kMSFS.section, setting::kMSFS.name,
                                                      setting::kMSFSDialogDefault)));
  lineSize_->setText(Text(ReadSetting(settings, setting::kMLS)));
  const int64_t enabled = ReadWholeSetting(settings, setting::kCSEnabled);
  // Any number other than 0 or 1 leaves the check box as it was.
  if (enabled == 0 || enabled == 1) captureScreen_->setChecked(enabled == 1);
  UpdateTimeDelayEnabled();
  // Goes through a number, so the box shows plain digits, while the boxes above show the stored
  // text unchanged.
  timeDelay_->setText(QString::number(ReadWholeSetting(settings, setting::kCSTimeDelay)));
}

void GeneralPage::ApplyFillIns() {
  // The delay box is included even while it is disabled, because TimeDelayNumber parses its text
  // whatever the check box says and would raise an error on an empty one.
  for (NumberBox* box : {bufferHeight_, bufferWidth_, searchSegment_, lineSize_, timeDelay_}) {
    box->ApplyFillIn();
  }
}

// The key is returned whole, since Load looks up the stored priority without adding a letter to
// it.
std::string GeneralPage::MaxTaskPriorityKey() const {
  return SelectedKey(*maxPriority_, "Max Task Priority:");
}

std::string GeneralPage::SearchBlockSizeText() const {
  // Called only for the error it raises when nothing is selected. The value comes from the shown
  // text, which is the size without the "S" of its key.
  SelectedKey(*searchBlockSize_, "Search Block Size (bytes):");
  return searchBlockSize_->currentText().toStdString();
}

// Load does not touch this box and the user cannot, so the text stays the "1" set by the
// constructor.
std::string GeneralPage::MaxRunningTasksText() const {
  return maxRunningTasks_->text().toStdString();
}

std::string GeneralPage::BufferHeightText() const { return bufferHeight_->text().toStdString(); }

std::string GeneralPage::BufferWidthText() const { return bufferWidth_->text().toStdString(); }

std::string GeneralPage::MaxSearchSegmentText() const {
  return searchSegment_->text().toStdString();
}

std::string GeneralPage::MaxLineSizeText() const { return lineSize_->text().toStdString(); }

std::string GeneralPage::WindowModeDigit() const {
  // Drops the "C" that Load puts in front of the stored digit, so "C7" is saved as "7".
  return SelectedKey(*windowMode_, "Task Window Mode:").substr(1);
}

bool GeneralPage::CaptureScreenEnabled() const { return captureScreen_->isChecked(); }

std::string GeneralPage::TimeDelayNumber() const {
  // Parsed before it is returned, unlike the other number boxes, so a text that is no whole number
  // raises an error here instead of reaching the settings.
  return std::to_string(ParseWhole<int32_t>(timeDelay_->text().toStdString()));
}

void GeneralPage::UpdateTimeDelayEnabled() {
  timeDelay_->setEnabled(captureScreen_->isChecked());
  timeDelayLabel_->setEnabled(timeDelay_->isEnabled());
}

}  // namespace k5
