/*
 * Shows the folder count, the diagnostic interval, the time completed tasks stay and four queue
 * priorities, and returns them as text for saving. Load fills the boxes from the settings, and
 * ApplyFillIns replaces emptied ones before the getters are read. Only the diagnostic interval
 * changes its unit on the way: it is stored in milliseconds, shown in seconds and multiplied back
 * by its getter. The four priorities share one index order across the boxes, their captions and
 * their setting keys.
 */
#include "options/misc_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "core/startup/settings_keys.h"
#include "core/text/number_text.h"
#include "options/number_box.h"

namespace k5 {

namespace {

// These are seconds, as shown in the box. A step up from 990 gives 995, and a further one stays
// there.
constexpr int kDiagnosticStep = 5;
constexpr int kDiagnosticLower = 5;
constexpr int kDiagnosticUpper = 995;

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Plain decimal text of a number, "." for its point, without trailing zeros.
QString SecondsText(int64_t milliseconds) {
  // Three decimals keep every millisecond: 12500 becomes "12.500" and then "12.5". They also
  // guarantee a point, which stops the loop below before it reaches the zeros of the whole part,
  // so 10000 ends as "10" and not "1".
  QString text = QString::number(static_cast<double>(milliseconds) / 1000.0, 'f', 3);
  while (text.endsWith(u'0')) text.chop(1);
  if (text.endsWith(u'.')) text.chop(1);
  return text;
}

}  // namespace

MiscPage::MiscPage(QWidget* parent)
    : QWidget(parent),
      foldersPerTask_(new NumberBox(4)),
      diagnostic_(new NumberBox(4)),
      stayHours_(new NumberBox(4)),
      stayMinutes_(new NumberBox(2)),
      queuePriorities_{new NumberBox(9), new NumberBox(9), new NumberBox(9), new NumberBox(9)} {
  foldersPerTask_->setObjectName(QStringLiteral("Misc0"));
  diagnostic_->setObjectName(QStringLiteral("Text2"));
  stayHours_->setObjectName(QStringLiteral("Misc1"));
  stayMinutes_->setObjectName(QStringLiteral("Misc2"));
  // What an emptied box becomes: 1 folder (not the default 10), 0 hours, 0 minutes.
  foldersPerTask_->SetFillIn(QStringLiteral("1"));
  stayHours_->SetFillIn(QStringLiteral("0"));
  stayMinutes_->SetFillIn(QStringLiteral("0"));
  // The interval changes only through its up-down.
  diagnostic_->setReadOnly(true);
  // Read-only stops typing, but a step sets the text from code, so the arrow icons and the Up and
  // Down keys still work.
  diagnostic_->SetUpDown(kDiagnosticStep, kDiagnosticLower, kDiagnosticUpper);
  for (size_t i = 0; i < queuePriorities_.size(); ++i) {
    queuePriorities_[i]->setObjectName(QStringLiteral("JQP%1").arg(i));
    queuePriorities_[i]->SetFillIn(QStringLiteral("0"));
  }

  auto* timesFrame = new QGroupBox;
  timesFrame->setObjectName(QStringLiteral("Frame12"));
  auto* times = new QGridLayout(timesFrame);
  times->addWidget(new QLabel(QStringLiteral("Number Of Folders Per Task Project:")), 0, 0);
  times->addWidget(foldersPerTask_, 0, 1);
  times->addWidget(new QLabel(QStringLiteral("Run Diagnostic On Every (seconds):")), 1, 0);
  times->addWidget(diagnostic_, 1, 1);
  times->addWidget(new QLabel(QStringLiteral("Complete Tasks Stays In Queue For:")), 2, 0);
  times->addWidget(stayHours_, 2, 1);
  times->addWidget(new QLabel(QStringLiteral("Hours")), 2, 2);
  times->addWidget(stayMinutes_, 2, 3);
  times->addWidget(new QLabel(QStringLiteral("Minutes")), 2, 4);

  auto* prioritiesFrame = new QGroupBox(QStringLiteral("Tasks Queue Priorities"));
  prioritiesFrame->setObjectName(QStringLiteral("Frame5"));
  auto* priorities = new QGridLayout(prioritiesFrame);
  // Must keep the order of priorityKeys in Load, because a caption, a box and a setting belong
  // together only by their index.
  const char* captions[] = {
      "Low Priority:", "Normal Priority:", "High Priority:", "Immediate Execution:"};
  for (int i = 0; i < 4; ++i) {
    priorities->addWidget(new QLabel(QString::fromLatin1(captions[i])), i, 0);
    priorities->addWidget(queuePriorities_[static_cast<size_t>(i)], i, 1);
  }

  auto* page = new QVBoxLayout(this);
  page->addWidget(timesFrame);
  page->addWidget(prioritiesFrame);
  page->addStretch();
}

void MiscPage::Load(const SettingsStore& settings) {
  const SettingKey* priorityKeys[] = {&setting::kJQPL, &setting::kJQPN, &setting::kJQPH,
                                      &setting::kJQPIE};
  for (size_t i = 0; i < queuePriorities_.size(); ++i) {
    queuePriorities_[i]->setText(Text(ReadSetting(settings, *priorityKeys[i])));
  }
  // A stored 5000 is shown as "5".
  diagnostic_->setText(SecondsText(ReadWholeSetting(settings, setting::kDiagC)));
  foldersPerTask_->setText(Text(ReadSetting(settings, setting::kCLF)));
  stayHours_->setText(Text(ReadSetting(settings, setting::kTIQH)));
  stayMinutes_->setText(Text(ReadSetting(settings, setting::kTIQM)));
}

void MiscPage::ApplyFillIns() {
  // The diagnostic box is left out: it has no fill-in, and the user cannot empty it.
  for (NumberBox* box : {foldersPerTask_, stayHours_, stayMinutes_}) box->ApplyFillIn();
  for (NumberBox* box : queuePriorities_) box->ApplyFillIn();
}

std::string MiscPage::QueuePriorityText(int index) const {
  // A negative index turns into a huge size_t, so at() throws std::out_of_range for it just as it
  // does for 4.
  return queuePriorities_.at(static_cast<size_t>(index))->text().toStdString();
}

std::string MiscPage::FoldersPerTaskText() const { return foldersPerTask_->text().toStdString(); }

std::string MiscPage::StayHoursText() const { return stayHours_->text().toStdString(); }

std::string MiscPage::StayMinutesText() const { return stayMinutes_->text().toStdString(); }

std::string MiscPage::DiagnosticIntervalMilliseconds() const {
  // Widened to 64 bits before the multiplication, since more than 2147483 seconds times 1000 would
  // overflow 32 bits. A box showing "15" gives "15000".
  return std::to_string(int64_t{ParseWhole<int32_t>(diagnostic_->text().toStdString())} * 1000);
}

}  // namespace k5
