/*
 * Shows one task in a modal dialog and, on OK, hands the state of the controls to
 * ApplyTaskProperties. The constructor builds, fills, sizes and connects the controls in that
 * order. PropKey then loads the task while the change notifications are already live, and clears
 * the flags at its end, so that a flag set later stands for an edit. Each limited text box has an
 * InputLimit, through which loaded text must pass so that the limit knows it. The report pages
 * read their file at each click and touch no flag.
 */
#include "console/task_properties_window.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTime>
#include <QTimeEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "console/etched_line.h"
#include "console/form_helpers.h"
#include "console/locale_dates.h"
#include "console/twips.h"
#include "core/clock.h"
#include "core/console_view.h"
#include "core/dates/date_texts.h"
#include "core/files/run_folder_path.h"
#include "core/folders/task_report.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/text/number_text.h"
#include "engine/schedule/repeat_rule.h"

namespace k5 {

namespace {

constexpr int kQueuePriorityLength = 9;
constexpr int kDependencyLength = 8;
constexpr int kCountLength = 4;
constexpr int kIntervalLength = 2;
// The client area as designed, in twips.
constexpr double kClientWidthTwips = 8595;
// At 96 dots per inch 15 twips make a pixel, so the design comes to 573 by 369 pixels.
constexpr double kClientHeightTwips = 5535;
constexpr double kDaysColumnTwips = 1000;
constexpr int kReportFontPoints = 8;
constexpr std::string_view kDiagFile = "Diag1.txt";

// The text is shown; the key is the item's data, matched against the stored rule on loading and
// written back on OK.
struct DayRuleItem {
  const char* text;
  const char* key;
};
// The first rule is preselected and stays so when the stored key matches none of these.
constexpr std::array<DayRuleItem, 5> kDayRules = {{
    {"Every Day", "ED"},
    {"Working Day", "WD"},
    {"Working Day Exept Holidays", "WDH"},
    {"Saturday And Sunday", "SS"},
    {"Saturday, Sunday And Holidays", "SSH"},
}};

// The key is what Toolbar1_ButtonClick compares with its own literals, so the two must change
// together.
struct PageButton {
  const char* caption;
  const char* key;
};
constexpr std::array<PageButton, 3> kPageButtons = {{
    {"General Properties", "General"},
    {"Report", "Report"},
    {"Task Diagnostic", "Diag"},
}};

// Qt's day numbers, Sunday first as the weekday mask has them.
constexpr std::array<int, RepeatRule::kWeekdays> kWeekdaysFromSunday = {7, 1, 2, 3, 4, 5, 6};

// Each load and write step stands alone: a field that cannot be read or converted leaves its
// control as it is, and the next step runs.
void RunStep(const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

// The length is passed along because a string_view need not end in a zero byte.
QString FromBytes(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// An empty file gives empty bytes, not nullopt, and so shows as a blank page. The error is checked
// after readAll because that call returns what it got so far when reading breaks off.
std::optional<QByteArray> ReadWholeFile(const std::string& path) {
  QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

QLabel* Caption(const char* text) { return new QLabel(QString::fromLatin1(text)); }

}  // namespace

// A loaded text is shown whole, whatever its length or characters; the operator may only
// shorten such a text, never lengthen it past the limit or add a character that is not a
// digit to a number box. Pasted text follows the same rules as typed text.
class TaskPropertiesWindow::InputLimit final : public QValidator {
 public:
  // The box is the parent and deletes this object, so the reference to it stays good. textChanged
  // comes after an edit has been accepted, which makes before_ the text that the next edit starts
  // from.
  InputLimit(QLineEdit& box, int maxLength, bool digitsOnly)
      : QValidator(&box), box_(box), maxLength_(maxLength), digitsOnly_(digitsOnly) {
    connect(&box, &QLineEdit::textChanged, this, [this](const QString& text) { before_ = text; });
    box.setValidator(this);
  }

  State validate(QString& input, int& /*pos*/) const override {
    // With a limit of 4, a loaded text of 6 characters may go to 5, or stay at 6 with one
    // replaced, but not to 7. Invalid makes the line edit take the edit back.
    if (input.size() > maxLength_ && input.size() > before_.size()) return Invalid;
    // Counts are compared, not characters: "1a" may become "1a2" but not "1ab".
    if (digitsOnly_ && NonDigits(input) > NonDigits(before_)) return Invalid;
    return Acceptable;
  }

  void Load(const QString& text) {
    // Set first, because setText consults the validator: the text is then compared with itself and
    // passes whatever its length. Otherwise an overlong text would be marked as invalid input.
    before_ = text;
    box_.setText(text);
  }

 private:
  static qsizetype NonDigits(const QString& text) {
    // Only 0 to 9 count as digits; those of other scripts do not.
    return std::count_if(text.begin(), text.end(),
                         [](QChar c) { return c < QLatin1Char('0') || c > QLatin1Char('9'); });
  }

  QLineEdit& box_;
  int maxLength_;
  bool digitsOnly_;
  QString before_;  // the text before the edit being checked
};

// CustomizeWindowHint switches off the default frame buttons, leaving the ones named here. The
// close button ends in reject, as Cancel does, and writes nothing.
TaskPropertiesWindow::TaskPropertiesWindow(TaskPropertiesContext context, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      context_(std::move(context)) {
  setWindowTitle(QStringLiteral("Properties"));
  BuildControls();
  LoadStep();
  // Measures with the font that LoadStep has applied, so it cannot come earlier.
  FitSize();
  // Last, so that filling in the defaults marks nothing as changed.
  ConnectChanges();
}

void TaskPropertiesWindow::BuildControls() {
  // Widgets are made without a parent; the layouts at the end give them to the window, which then
  // deletes them.
  auto* toolbar1 = new QToolBar;
  toolbar1->setObjectName(QStringLiteral("Toolbar1"));
  toolbar1->setOrientation(Qt::Vertical);
  toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  const QIcon taskIcon = style()->standardIcon(QStyle::SP_FileIcon);
  for (const PageButton& button : kPageButtons) {
    QAction* action = toolbar1->addAction(taskIcon, QString::fromLatin1(button.caption));
    action->setToolTip(action->text());
    action->setData(QString::fromLatin1(button.key));
    const std::string key = button.key;
    connect(action, &QAction::triggered, this, [this, key] { Toolbar1_ButtonClick(key); });
    toolbar1->addSeparator();
  }

  picture2_ = new QWidget;
  picture2_->setObjectName(QStringLiteral("Picture2"));
  richTextBox1_ = new QPlainTextEdit;
  richTextBox1_->setObjectName(QStringLiteral("RichTextBox1"));
  richTextBox1_->setReadOnly(true);

  v4QPrio_ = new QLineEdit;
  v4QPrio_->setObjectName(QStringLiteral("V4QPrio"));
  qPrioLimit_ = new InputLimit(*v4QPrio_, kQueuePriorityLength, true);
  imageCombo1_ = new QComboBox;
  imageCombo1_->setObjectName(QStringLiteral("ImageCombo1"));
  v4Dep_ = new QLineEdit;
  v4Dep_->setObjectName(QStringLiteral("V4Dep"));
  depLimit_ = new InputLimit(*v4Dep_, kDependencyLength, false);
  dtPicker1_ = new QTimeEdit;
  dtPicker1_->setObjectName(QStringLiteral("DTPicker1"));
  dtPicker1_->setDisplayFormat(LongTimeFormat(locale()));
  dtPicker2_ = new QDateEdit;
  dtPicker2_->setObjectName(QStringLiteral("DTPicker2"));
  dtPicker2_->setDisplayFormat(ShortDateFormat(locale()));
  dtPicker2_->setCalendarPopup(true);
  // Reaches further back than Qt's default minimum of 1752. The picker moves a date outside the
  // range to the nearer end.
  dtPicker2_->setDateRange(QDate(1601, 1, 1), QDate(9999, 12, 31));
  auto* command3 = new QPushButton(QStringLiteral("<< Now >>"));
  command3->setObjectName(QStringLiteral("Command3"));
  connect(command3, &QPushButton::clicked, this, [this] { Command3_Click(); });

  text12_ = new QLineEdit;
  text12_->setObjectName(QStringLiteral("Text12"));
  countLimit_ = new InputLimit(*text12_, kCountLength, true);
  text13_ = new QLineEdit;
  text13_->setObjectName(QStringLiteral("Text13"));
  hoursLimit_ = new InputLimit(*text13_, kIntervalLength, true);
  text14_ = new QLineEdit;
  text14_->setObjectName(QStringLiteral("Text14"));
  minutesLimit_ = new InputLimit(*text14_, kIntervalLength, true);
  // The dependency box gets no filter and so may stay empty.
  for (QLineEdit* box : {v4QPrio_, text12_, text13_, text14_}) box->installEventFilter(this);
  imageCombo3_ = new QComboBox;
  imageCombo3_->setObjectName(QStringLiteral("ImageCombo3"));
  listView3_ = new QListWidget;
  listView3_->setObjectName(QStringLiteral("ListView3"));
  listView2_ = new QTreeWidget;
  listView2_->setObjectName(QStringLiteral("ListView2"));
  listView2_->setRootIsDecorated(false);
  listView2_->setHeaderLabels({QStringLiteral("Days")});
  // Keeps the column at the width set below, from which FitSize works out the width of the list.
  listView2_->header()->setStretchLastSection(false);
  listView2_->setColumnWidth(0, Twips::ForScreen(screen()).ToPixelsX(kDaysColumnTwips));

  auto* command2 = new QPushButton(QStringLiteral("&OK"));
  command2->setObjectName(QStringLiteral("Command2"));
  command2->setDefault(true);
  connect(command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  auto* command1 = new QPushButton(QStringLiteral("&Cancel"));
  command1->setObjectName(QStringLiteral("Command1"));
  connect(command1, &QPushButton::clicked, this, &QDialog::reject);

  // The general page: priorities, dependency, schedule, then repetition beside the month days.
  auto* general = new QGridLayout(picture2_);
  general->setContentsMargins(0, 0, 0, 0);
  general->addWidget(Caption("Task Queue Priority:"), 0, 0);
  general->addWidget(v4QPrio_, 0, 1, Qt::AlignLeft);
  general->addWidget(Caption("Task CPU Priority:"), 1, 0);
  general->addWidget(imageCombo1_, 1, 1);
  general->addWidget(new ucLN, 2, 0, 1, 5);
  general->addWidget(Caption("Dependent:"), 3, 0);
  general->addWidget(v4Dep_, 3, 1, Qt::AlignLeft);
  general->addWidget(new ucLN, 4, 0, 1, 5);
  general->addWidget(Caption("Scheduled Time:"), 5, 0);
  general->addWidget(dtPicker1_, 5, 1);
  general->addWidget(dtPicker2_, 5, 2);
  general->addWidget(command3, 5, 3);

  auto* repetition = new QGroupBox;
  auto* repeatLayout = new QGridLayout(repetition);
  repeatLayout->addWidget(Caption("Repeat Task:"), 0, 0);
  repeatLayout->addWidget(text12_, 0, 1);
  repeatLayout->addWidget(Caption("Times"), 0, 2);
  repeatLayout->addWidget(Caption("Every:"), 1, 0);
  repeatLayout->addWidget(text13_, 1, 1);
  repeatLayout->addWidget(Caption("Hours"), 1, 2);
  repeatLayout->addWidget(text14_, 1, 3);
  repeatLayout->addWidget(Caption("Minutes"), 1, 4);
  repeatLayout->addWidget(Caption("Execute on:"), 2, 0);
  repeatLayout->addWidget(imageCombo3_, 2, 1, 1, 4);
  // A column and a row without boxes take the spare room, which keeps the boxes together at the
  // top left.
  repeatLayout->setColumnStretch(5, 1);
  repeatLayout->setRowStretch(4, 1);
  repeatLayout->addWidget(listView3_, 3, 0, 1, 6);
  auto* monthDays = new QGroupBox(QStringLiteral("Run On Month Day"));
  auto* monthLayout = new QVBoxLayout(monthDays);
  monthLayout->addWidget(listView2_);
  auto* repeatRow = new QHBoxLayout;
  repeatRow->addWidget(repetition, 1);
  repeatRow->addWidget(monthDays);
  general->addLayout(repeatRow, 6, 0, 1, 5);
  general->setColumnStretch(4, 1);

  // The report view lies over the general page; one of the two is shown.
  auto* pages = new QGridLayout;
  pages->addWidget(picture2_, 0, 0);
  pages->addWidget(richTextBox1_, 0, 0);
  auto* body = new QHBoxLayout;
  body->addWidget(toolbar1);
  body->addWidget(new ucLNV);
  body->addLayout(pages, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(command2);
  buttons->addWidget(command1);
  auto* window = new QVBoxLayout(this);
  window->addWidget(new ucLN);
  window->addLayout(body, 1);
  window->addWidget(new ucLN);
  window->addLayout(buttons);
}

void TaskPropertiesWindow::FitSize() {
  // Two characters to spare, as the text margins and the cursor take some room.
  for (const auto& [box, characters] :
       {std::pair{v4QPrio_, kQueuePriorityLength}, std::pair{v4Dep_, kDependencyLength},
        std::pair{text12_, kCountLength}, std::pair{text13_, kIntervalLength},
        std::pair{text14_, kIntervalLength}}) {
    // The count box, limited to 4 characters, becomes six zeros wide plus its frame on both sides.
    box->setFixedWidth(
        box->fontMetrics().horizontalAdvance(QString(characters + 2, QLatin1Char('0'))) +
        2 * box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box));
  }
  listView3_->setFixedHeight(3 * listView3_->fontMetrics().height() + 4 * listView3_->frameWidth());
  // The scroll bar is counted in, so that it does not cover the day column when the 31 rows need
  // it.
  listView2_->setFixedWidth(listView2_->columnWidth(0) +
                            listView2_->verticalScrollBar()->sizeHint().width() +
                            2 * listView2_->frameWidth());
  const Twips twips = Twips::ForScreen(screen());
  const QSize designed(twips.ToPixelsX(kClientWidthTwips), twips.ToPixelsY(kClientHeightTwips));
  // Each dimension takes the larger value: 573 by 369 against a hint of 600 by 350 gives 600 by
  // 369. The hint is asked for after the widths above are fixed, as they feed into it.
  setFixedSize(designed.expandedTo(sizeHint()));
}

void TaskPropertiesWindow::LoadStep() {
  ApplyFormFont(*this);
  richTextBox1_->setFont(QFont(QStringLiteral("Courier New"), kReportFontPoints));
  richTextBox1_->clear();
  richTextBox1_->hide();
  // Rows stand in day order because LoadRepeat and CollectEdits find a day by its row, day 3 in
  // row 2. Its label is "03" and its key "D03".
  for (int day = 1; day <= static_cast<int>(RepeatRule::kMonthDays); ++day) {
    auto* item =
        new QTreeWidgetItem(listView2_, {QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0'))});
    item->setData(0, Qt::UserRole, QStringLiteral("D%1").arg(day, 2, 10, QLatin1Char('0')));
    // An item shows a check box only once it has a check state, so this also creates the box.
    item->setCheckState(0, Qt::Unchecked);
  }
  listView3_->setViewMode(QListView::ListMode);
  listView3_->setFlow(QListView::LeftToRight);
  listView3_->setWrapping(true);
  // Row 0 is Sunday, which Qt numbers 7. The name follows the locale, so the row and not the name
  // ties the item to the weekday mask.
  for (const int qtDay : kWeekdaysFromSunday) {
    const QString name = locale().dayName(qtDay, QLocale::LongFormat);
    auto* item = new QListWidgetItem(name, listView3_);
    item->setData(Qt::UserRole, QStringLiteral("D") + name);
    item->setCheckState(Qt::Unchecked);
  }
  for (const DayRuleItem& rule : kDayRules) {
    imageCombo3_->addItem(QString::fromLatin1(rule.text), QString::fromLatin1(rule.key));
  }
  imageCombo3_->setCurrentIndex(0);
  FillCpuPriorityCombo(*imageCombo1_, true);
  // What the pickers show when the task's scheduled time cannot be read.
  SetPickers(context_.clock.Now());
}

void TaskPropertiesWindow::ConnectChanges() {
  // Text, item and picker signals fire for changes made by code as well, which is why PropKey
  // clears the flags after loading.
  connect(v4QPrio_, &QLineEdit::textChanged, this, [this] {
    changes_.dirty = true;
    changes_.queuePriorityDirty = true;
  });
  connect(v4Dep_, &QLineEdit::textChanged, this, [this] { MarkChanged(false); });
  // activated fires for the operator's choice only, not for setCurrentIndex.
  connect(imageCombo1_, &QComboBox::activated, this, [this] { MarkChanged(false); });
  connect(imageCombo3_, &QComboBox::activated, this, [this] { MarkChanged(true); });
  connect(listView2_, &QTreeWidget::itemChanged, this, [this] { MarkChanged(true); });
  connect(listView3_, &QListWidget::itemChanged, this, [this] { MarkChanged(true); });
  for (QLineEdit* box : {text12_, text13_, text14_}) {
    connect(box, &QLineEdit::textChanged, this, [this] { MarkChanged(true); });
  }
  connect(dtPicker1_, &QTimeEdit::timeChanged, this, [this] { MarkChanged(true); });
  connect(dtPicker2_, &QDateEdit::dateChanged, this, [this] { MarkChanged(true); });
}

void TaskPropertiesWindow::PropKey(const std::string& key) {
  const QueueLists& lists = context_.lists;
  taskKey_ = key;
  setWindowTitle(FromBytes(key));
  // Stays empty when the read fails, and LoadRepeat still runs.
  std::string repeat;
  RunStep([&] { repeat = lists.GFL(kTaskStore, key, field::kRepeat); });
  LoadRepeat(repeat);
  RunStep([&] { LoadCpu(lists.GFL(kTaskStore, key, field::kCPU)); });
  RunStep([&] {
    // If the read fails, this and the box both stay empty, so the dependency does not count as
    // changed.
    loadedDependency_ = FromBytes(lists.GFL(kTaskStore, key, field::kDependency));
    depLimit_->Load(loadedDependency_);
  });
  RunStep([&] {
    // Going through a number drops padding: "000042" shows as 42.
    const auto priority = ParseWhole<int32_t>(lists.GFL(kTaskStore, key, field::kQueuePriority));
    qPrioLimit_->Load(QString::number(priority));
  });
  RunStep([&] { SetPickers(ParseDateText(lists.GFL(kTaskStore, key, field::kSchTime))); });
  Toolbar1_ButtonClick("General");
  // The loading above raised the change notifications.
  changes_ = {};
}

void TaskPropertiesWindow::LoadRepeat(std::string_view repeat) {
  const RepeatSections sections = SplitRepeat(repeat);
  RunStep([&] { countLimit_->Load(QString::number(ParseWhole<int32_t>(sections.count))); });
  for (size_t day = 0; day < sections.monthDays.size(); ++day) {
    // Boxes are only ticked here, never cleared, which relies on LoadStep's blank start and one
    // load per window. A mask starting "X X" ticks days 01 and 03.
    if (sections.monthDays[day] == 'X') {
      listView2_->topLevelItem(static_cast<int>(day))->setCheckState(0, Qt::Checked);
    }
  }
  for (size_t weekday = 0; weekday < sections.weekdays.size(); ++weekday) {
    if (sections.weekdays[weekday] == 'X') {
      listView3_->item(static_cast<int>(weekday))->setCheckState(Qt::Checked);
    }
  }
  hoursLimit_->Load(FromBytes(sections.hours));
  minutesLimit_->Load(FromBytes(sections.minutes));
  const int rule = imageCombo3_->findData(FromBytes(sections.dayRule));
  // findData gives -1 for an unknown key, and setting that would leave no rule selected.
  if (rule >= 0) imageCombo3_->setCurrentIndex(rule);
}

void TaskPropertiesWindow::LoadCpu(const std::string& cpu) {
  const int item = imageCombo1_->findData(QStringLiteral("P") + FromBytes(cpu));
  if (item >= 0) imageCombo1_->setCurrentIndex(item);
  try {
    loadedCpu_ = ParseWhole<uint8_t>(cpu);
  } catch (const std::exception&) {
    // Fallback for a code that does not convert; the selected item is later compared with it.
    loadedCpu_ = 0;
  }
}

void TaskPropertiesWindow::SetPickers(DateTime at) {
  dtPicker1_->setTime(ToQTime(at));
  dtPicker2_->setDate(ToQDate(at));
}

void TaskPropertiesWindow::ShowTaskReport(bool isReport) {
  const QueueLists& lists = context_.lists;
  std::string path;
  try {
    std::string folder = lists.GFL(kTaskStore, taskKey_, field::kRF);
    // An empty folder gets no slash, so the message does not name a path at the root.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    path = folder;
    std::optional<std::string> file;
    if (isReport) {
      const std::string jobReport = lists.GFL(kTaskStore, taskKey_, field::kJobReport);
      path += jobReport + ".txt";
      file = TaskReportPath(folder, jobReport);
    } else {
      path += kDiagFile;
      file = FileInFolder(folder, kDiagFile);
    }
    if (file) {
      // Only a file that was found and read returns here; a missing file, a failed read or an
      // exception all end at the message, with as much of the path as was put together.
      if (const auto bytes = ReadWholeFile(*file)) {
        richTextBox1_->setPlainText(QString::fromUtf8(*bytes));
        return;
      }
    }
  } catch (const std::exception&) {
  }
  richTextBox1_->setPlainText(QStringLiteral("File \"") + FromBytes(path) +
                              QStringLiteral("\" Is Not Available."));
}

void TaskPropertiesWindow::keyPressEvent(QKeyEvent* event) {
  // QDialog would answer this key with reject.
  if (event->matches(QKeySequence::Cancel)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TaskPropertiesWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    // Pressing Enter for OK moves no focus, so a repetition box may still be empty then;
    // BuildRepeatText takes it as 0.
    if (box != nullptr && box->text().isEmpty()) box->setText(QStringLiteral("0"));
  }
  return QDialog::eventFilter(watched, event);
}

void TaskPropertiesWindow::Toolbar1_ButtonClick(std::string_view key) {
  if (key == "General") {
    picture2_->show();
    picture2_->raise();
    richTextBox1_->hide();
  } else if (key == "Report" || key == "Diag") {
    ShowTaskReport(key == "Report");
    // Hidden controls keep their values, so edits survive a look at the report.
    picture2_->hide();
    richTextBox1_->show();
  }
}

void TaskPropertiesWindow::Command2_Click() {
  if (changes_.dirty) {
    ApplyTaskProperties(context_.lists, CollectEdits(), context_.setTaskPriority);
    // Comes after the writes, so the main view is redrawn from the new values. With nothing
    // changed, neither happens.
    context_.view.RefreshMainView();
  }
  accept();
}

void TaskPropertiesWindow::Command3_Click() {
  SetPickers(context_.clock.Now());
  // Marked by hand, because the pickers raise no signal when they already show this time.
  MarkChanged(true);
}

void TaskPropertiesWindow::MarkChanged(bool schedule) {
  // ApplyTaskProperties does nothing without dirty, so it goes with either kind of change.
  changes_.dirty = true;
  if (schedule) changes_.scheduleDirty = true;
}

TaskPropertyEdits TaskPropertiesWindow::CollectEdits() const {
  TaskPropertyEdits edits;
  edits.taskKey = taskKey_;
  edits.dirty = changes_.dirty;
  edits.queuePriorityDirty = changes_.queuePriorityDirty;
  edits.scheduleDirty = changes_.scheduleDirty;
  // Typing a change and undoing it leaves the texts equal, so the field is not written.
  edits.dependencyChanged = v4Dep_->text() != loadedDependency_;
  edits.loadedCpu = loadedCpu_;
  // No selected item gives an empty key, which ApplyCpuPriority skips.
  edits.cpuKey = imageCombo1_->currentData().toString().toStdString();
  edits.queuePriority = v4QPrio_->text().toStdString();
  edits.dependency = v4Dep_->text().toStdString();
  const QDate date = dtPicker2_->date();
  const QTime time = dtPicker1_->time();
  edits.scheduledTime = DateTime::FromCivil(date.year(), date.month(), date.day(), time.hour(),
                                            time.minute(), time.second());
  RepeatEdits& repeat = edits.repeat;
  repeat.count = text12_->text().toStdString();
  for (size_t day = 0; day < repeat.monthDays.size(); ++day) {
    repeat.monthDays[day] =
        listView2_->topLevelItem(static_cast<int>(day))->checkState(0) == Qt::Checked;
  }
  for (size_t weekday = 0; weekday < repeat.weekdays.size(); ++weekday) {
    repeat.weekdays[weekday] =
        listView3_->item(static_cast<int>(weekday))->checkState() == Qt::Checked;
  }
  repeat.hours = text13_->text().toStdString();
  repeat.minutes = text14_->text().toStdString();
  repeat.dayRule = imageCombo3_->currentData().toString().toStdString();
  return edits;
}

}  // namespace k5
