/*
 * Shows one class of the working class table at a time and writes the operator's entries back to
 * it. Load fills the selector, ShowClass copies the table into the boxes, and StoreClassFields
 * copies the boxes into the table. RecalcClassSystemUnits only derives the units figure and tidies
 * box texts; it never touches the table. shownClass_ names the class the boxes belong to, so a
 * change of class must store before it shows. Changing a box text from code fires the same signals
 * as typing, which is why recalculating_ guards the recalculation.
 */
#include "options/classes_page.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "console/form_helpers.h"
#include "core/classes/class_table.h"
#include "core/dates/duration.h"
#include "core/text/app_error.h"
#include "core/text/number_text.h"
#include "options/number_box.h"
#include "platform/locale_numbers.h"

namespace k5 {

namespace {

// Positions in limits_ and weights_.
constexpr size_t kIoBox = 0;
constexpr size_t kRunDaysBox = 1;
constexpr size_t kCpuDaysBox = 2;
constexpr size_t kQueuePriorityBox = 3;
constexpr size_t kMemoryBox = 4;
// Indexes weights_, not limits_, where 3 is the queue priority.
constexpr size_t kUnitsBox = 3;
// The first three boxes of weights_ match ponders 0 to 2 of the table. Ponders 3 and 4 are the
// cancel allowances, so box 3 of weights_ has no ponder behind it.
constexpr int kWeightBoxes = 3;
constexpr int kCancelUnitsPonder = 3;
constexpr int kCancelTimePonder = 4;
constexpr int kMaxDays = 23;
constexpr const char* kDefaultPriorityKey = "P22";

QString Text(const std::string& text) { return QString::fromStdString(text); }
std::string Std(const NumberBox& box) { return box.text().toStdString(); }

// Setting a line edit moves its cursor and drops the selection even when the text is the same, so
// equal text is left alone.
void SetText(NumberBox& box, const QString& text) {
  if (box.text() != text) box.setText(text);
}

// Throwing lets a step run by Try stop before it assigns anything.
double DecimalOrThrow(const NumberBox& box) {
  const std::optional<double> value = ReadDecimalNumber(Std(box));
  if (!value) throw AppError::TypeMismatch();
  return *value;
}

DurationParts PartsOf(const NumberBox& days, const QTimeEdit& time) {
  DurationParts parts;
  parts.days = ParseWhole<int16_t>(Std(days));
  parts.hours = static_cast<int16_t>(time.time().hour());
  parts.minutes = static_cast<int16_t>(time.time().minute());
  parts.seconds = static_cast<int16_t>(time.time().second());
  return parts;
}

// The days are set even when the clock part is no valid time of day; the time edit then keeps its
// earlier value.
void ShowDuration(int32_t seconds, NumberBox& days, QTimeEdit& time) {
  const DurationParts parts = SecondsToDuration(seconds);
  days.setText(QString::number(parts.days));
  const QTime clock(parts.hours, parts.minutes, parts.seconds);
  if (clock.isValid()) time.setTime(clock);
}

// Runs one step of a store or show; a step that fails leaves what it would have changed.
template <typename Step>
void Try(Step step) {
  // Only AppError is absorbed; other exceptions pass through. A step keeps the old value because
  // its conversion runs before its assignment.
  try {
    step();
  } catch (const AppError&) {
  }
}

QLabel* Label(const char* text) { return new QLabel(QString::fromLatin1(text)); }

}  // namespace

// The whole text must be used up: " 1,5 " gives 1.5, while "1.2.3" stops after 1.2 and gives
// nothing. A comma is always the decimal point, so "1,234" is 1.234 and not a thousand.
std::optional<double> ReadDecimalNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // std::from_chars does not accept a leading plus sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::string normal(text);
  std::replace(normal.begin(), normal.end(), ',', '.');
  double value = 0;
  const char* end = normal.data() + normal.size();
  const auto [next, error] = std::from_chars(normal.data(), end, value);
  // The finite check is needed because std::from_chars also reads words such as "inf" and "nan".
  if (normal.empty() || error != std::errc() || next != end || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// "1,7" gives 1 and "-0.2" gives 0. ReadDecimalNumber never returns a NaN, so the clamp has an
// ordered value to work on.
double ParseWeight(std::string_view text) {
  return std::clamp(ReadDecimalNumber(text).value_or(0.0), 0.0, 1.0);
}

std::string DecimalText(double value, char decimalSeparator) {
  // Fixed notation avoids exponents but can be long: a double may need over 300 characters, which
  // 400 holds. to_chars writes no terminating null, so the text's length comes from the returned
  // end.
  char buffer[400];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text(buffer, error == std::errc() ? end : buffer);
  std::replace(text.begin(), text.end(), '.', decimalSeparator);
  return text;
}

// The order of the boxes in limits_ and weights_ must follow the position constants above, since
// all later access goes through them. The table is held by reference and edited in place.
ClassesPage::ClassesPage(ClassTable& editedClassTable, QWidget* parent)
    : QWidget(parent),
      edited_(editedClassTable),
      classSelector_(new QComboBox),
      cpuPriority_(new QComboBox),
      runTime_(new QTimeEdit),
      cpuTime_(new QTimeEdit),
      limits_{new NumberBox(14), new NumberBox(2), new NumberBox(2), new NumberBox(9),
              new NumberBox(9)},
      weights_{new NumberBox(14, NumberBox::Characters::kDigitsAndDecimalPoints),
               new NumberBox(14, NumberBox::Characters::kDigitsAndDecimalPoints),
               new NumberBox(14, NumberBox::Characters::kDigitsAndDecimalPoints),
               new NumberBox(14, NumberBox::Characters::kDigitsAndDecimalPoints)},
      cancelUnits_(new NumberBox(9)),
      cancelTime_(new NumberBox(3)) {
  classSelector_->setObjectName(QStringLiteral("ImageCombo5"));
  cpuPriority_->setObjectName(QStringLiteral("ImageCombo4"));
  runTime_->setObjectName(QStringLiteral("DTPicker1"));
  cpuTime_->setObjectName(QStringLiteral("DTPicker2"));
  cancelUnits_->setObjectName(QStringLiteral("CancelSysUnits"));
  cancelTime_->setObjectName(QStringLiteral("CancelTime"));
  for (size_t i = 0; i < limits_.size(); ++i) {
    limits_[i]->setObjectName(QStringLiteral("TxTC%1").arg(i));
  }
  for (size_t i = 0; i < weights_.size(); ++i) {
    weights_[i]->setObjectName(QStringLiteral("TxTPon%1").arg(i));
  }
  weights_[kUnitsBox]->setReadOnly(true);
  // The I/O count is stored in 32 bits; the memory and queue priority fit in their 9 digits.
  limits_[kIoBox]->SetMaximum(std::numeric_limits<int32_t>::max());
  // toInt gives 0 for an empty text, so an empty days box passes; 23 passes and 24 does not.
  const auto withinDays = [](const QString& text) { return text.toInt() <= kMaxDays; };
  limits_[kRunDaysBox]->SetLeaveCheck(withinDays);
  limits_[kCpuDaysBox]->SetLeaveCheck(withinDays);
  // The same reader is used when storing, so a text that passes here also converts there.
  const auto isNumber = [](const QString& text) {
    return ReadDecimalNumber(text.toStdString()).has_value();
  };
  cancelUnits_->SetLeaveCheck(isNumber);
  cancelTime_->SetLeaveCheck(isNumber);
  for (QTimeEdit* time : {runTime_, cpuTime_}) time->setDisplayFormat(QStringLiteral("H:mm:ss"));
  // ShowClass looks priorities up by item data, so the list must be filled before the first class
  // is shown.
  FillCpuPriorityCombo(*cpuPriority_, false);

  auto* limitsFrame = new QGroupBox;
  limitsFrame->setObjectName(QStringLiteral("Frame2"));
  auto* grid = new QGridLayout(limitsFrame);
  grid->addWidget(Label("Max Running Time:"), 0, 0);
  grid->addWidget(limits_[kRunDaysBox], 0, 1);
  grid->addWidget(Label("Days"), 0, 2);
  grid->addWidget(runTime_, 0, 3);
  grid->addWidget(Label("Starting Queue Priority:"), 1, 0);
  grid->addWidget(limits_[kQueuePriorityBox], 1, 1, 1, 3);
  grid->addWidget(Label("Starting CPU Priority:"), 2, 0);
  grid->addWidget(cpuPriority_, 2, 1, 1, 3);
  grid->addWidget(Label("Ponders"), 2, 5);
  grid->addWidget(Label("Max CPU Time:"), 3, 0);
  grid->addWidget(limits_[kCpuDaysBox], 3, 1);
  grid->addWidget(Label("Days"), 3, 2);
  grid->addWidget(cpuTime_, 3, 3);
  grid->addWidget(Label("Max Memory Usage (KBytes):"), 4, 0);
  grid->addWidget(limits_[kMemoryBox], 4, 1, 1, 3);
  grid->addWidget(Label("Max I/O Count:"), 5, 0);
  grid->addWidget(limits_[kIoBox], 5, 1, 1, 3);
  // Weight k sits in row 3 + k, beside the limit it multiplies: CPU time, memory, then I/O count.
  // Moving a row above means moving its weight too.
  for (int k = 0; k < kWeightBoxes; ++k) {
    grid->addWidget(Label("X"), 3 + k, 4);
    grid->addWidget(weights_[static_cast<size_t>(k)], 3 + k, 5);
    if (k > 0) grid->addWidget(Label("+"), 3 + k, 6);
  }
  auto* line = new QFrame;
  line->setObjectName(QStringLiteral("ucLN1"));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  grid->addWidget(line, 6, 0, 1, 7);
  grid->addWidget(Label("Max System Units:"), 7, 0);
  grid->addWidget(weights_[kUnitsBox], 7, 5);

  auto* cancelFrame = new QGroupBox(QStringLiteral("Cancel Settings"));
  cancelFrame->setObjectName(QStringLiteral("Frame14"));
  auto* cancel = new QHBoxLayout(cancelFrame);
  cancel->addWidget(Label("Max Cancel System Units:"));
  cancel->addWidget(cancelUnits_);
  cancel->addWidget(Label("Max Cancel Time:"));
  cancel->addWidget(cancelTime_);
  cancel->addWidget(Label("seconds"));

  auto* page = new QVBoxLayout(this);
  page->addWidget(classSelector_, 0, Qt::AlignLeft);
  page->addWidget(limitsFrame);
  page->addWidget(cancelFrame);
  page->addStretch();

  // Only the operator's choices store and show; the program's own selections do not.
  connect(classSelector_, &QComboBox::activated, this, [this] {
    // shownClass_ still names the previous class here. Going from index 0 to 2 stores the boxes
    // into class 0, and only then does ShowClass set shownClass_ to 2.
    StoreClassFields();
    ShowClass();
  });
  connect(cpuPriority_, &QComboBox::activated, this, [this] { StoreClassFields(); });
  for (QTimeEdit* time : {runTime_, cpuTime_}) {
    connect(time, &QTimeEdit::editingFinished, this, [this] { StoreClassFields(); });
  }
  // The running time has no such connection because it is not part of the units sum.
  connect(cpuTime_, &QTimeEdit::timeChanged, this, [this] { RecalcClassSystemUnits(); });
  for (NumberBox* box : limits_) {
    connect(box, &QLineEdit::textChanged, this, [this] { RecalcClassSystemUnits(); });
    connect(box, &NumberBox::Left, this, [this] { StoreClassFields(); });
  }
  for (NumberBox* box : weights_) {
    connect(box, &QLineEdit::textChanged, this, [this] { RecalcClassSystemUnits(); });
    connect(box, &NumberBox::Left, this, [this] {
      // Recalculation leaves the weights alone while a weight box has the focus, so all three are
      // brought into range here. Doing this before the store makes the shown and stored weights
      // agree, as when "1,7" becomes "1".
      for (int k = 0; k < kWeightBoxes; ++k) {
        NumberBox& weight = *weights_[static_cast<size_t>(k)];
        SetText(weight, Text(DecimalText(ParseWeight(Std(weight)), platform::DecimalSeparator())));
      }
      StoreClassFields();
    });
  }
}

void ClassesPage::Load() {
  // Clearing first lets Load run again without doubling the list. Items are added in class order
  // because ShowClass takes the item's index as the class number.
  classSelector_->clear();
  for (int c = 0; c < ClassTable::kClassCount; ++c) {
    const QString letter(QChar::fromLatin1(edited_.Class(c).ClassLetter));
    classSelector_->addItem(QStringLiteral("Class ") + letter, letter);
  }
  classSelector_->setCurrentIndex(0);
  // setCurrentIndex does not emit activated, so the class must be shown explicitly.
  ShowClass();
  const char point = platform::DecimalSeparator();
  // The cancel allowances belong to the table and not to a class, so they are filled here and not
  // in ShowClass.
  cancelUnits_->setText(Text(DecimalText(edited_.Ponder(kCancelUnitsPonder), point)));
  cancelTime_->setText(Text(DecimalText(edited_.Ponder(kCancelTimePonder), point)));
}

void ClassesPage::ShowClass() {
  // An empty selector has index -1, which falls back to class 0.
  shownClass_ = std::max(classSelector_->currentIndex(), 0);
  const QueueClass& shown = edited_.Class(shownClass_);
  limits_[kIoBox]->setText(QString::number(shown.ClassMaxIO));
  limits_[kMemoryBox]->setText(QString::number(shown.ClassMaxMem));
  limits_[kQueuePriorityBox]->setText(QString::number(shown.ClassQueuePriority));
  // A priority of 0, or one the list does not offer, shows the default rather than keeping
  // the previous class's choice.
  const int priority = cpuPriority_->findData(Text("P" + PadNumber(shown.ClassCpuPriority, 2)));
  // The default becomes the combo's actual choice, so the next store writes it to the class.
  cpuPriority_->setCurrentIndex(
      shown.ClassCpuPriority != 0 && priority >= 0
          ? priority
          : cpuPriority_->findData(QString::fromLatin1(kDefaultPriorityKey)));
  ShowDuration(shown.ClassMaxRunTime, *limits_[kRunDaysBox], *runTime_);
  ShowDuration(shown.ClassMaxCpu, *limits_[kCpuDaysBox], *cpuTime_);
  const char point = platform::DecimalSeparator();
  for (int k = 0; k < kWeightBoxes; ++k) {
    weights_[static_cast<size_t>(k)]->setText(Text(DecimalText(edited_.Ponder(k), point)));
  }
  // The texts set above already triggered recalculations, but with a mix of old and new figures,
  // and an unchanged text triggers none. This last call works from the complete set.
  RecalcClassSystemUnits();
}

void ClassesPage::StoreClassFields() {
  // An empty limit counts as 0 and is stored as such, so it must be filled in before the
  // conversions below.
  for (NumberBox* box : limits_) {
    if (box->text().isEmpty()) box->setText(QStringLiteral("0"));
  }
  // The target is the class the boxes were filled from, which may differ from the selector's
  // current item.
  QueueClass& stored = edited_.Class(shownClass_);
  // Each field has its own Try, so one that fails to convert does not keep the others from being
  // stored.
  Try([&] { stored.ClassMaxIO = ParseWhole<int32_t>(Std(*limits_[kIoBox])); });
  Try([&] { stored.ClassMaxMem = ParseWhole<int32_t>(Std(*limits_[kMemoryBox])); });
  Try([&] { stored.ClassQueuePriority = ParseWhole<int32_t>(Std(*limits_[kQueuePriorityBox])); });
  Try([&] {
    stored.ClassCpuPriority =
        ParseWhole<uint8_t>(cpuPriority_->currentData().toString().mid(1).toStdString());
  });
  Try([&] {
    stored.ClassMaxRunTime = DurationToSeconds(PartsOf(*limits_[kRunDaysBox], *runTime_));
  });
  Try([&] { stored.ClassMaxCpu = DurationToSeconds(PartsOf(*limits_[kCpuDaysBox], *cpuTime_)); });
  for (int k = 0; k < kWeightBoxes; ++k) {
    // No Try is needed for the conversion, since ParseWeight gives 0 for a text that is no number.
    edited_.SetPonder(k, ParseWeight(Std(*weights_[static_cast<size_t>(k)])));
  }
  // These two are not limited to 0 to 1 as the weights are.
  Try([&] { edited_.SetPonder(kCancelUnitsPonder, DecimalOrThrow(*cancelUnits_)); });
  Try([&] { edited_.SetPonder(kCancelTimePonder, DecimalOrThrow(*cancelTime_)); });
}

// The read-only units box is in weights_ too, so focus on it counts as well. With no focused
// widget the result is false.
bool ClassesPage::WeightBoxHasFocus() const {
  const QWidget* focus = QApplication::focusWidget();
  return std::find(weights_.begin(), weights_.end(), focus) != weights_.end();
}

void ClassesPage::RecalcClassSystemUnits() {
  // Setting the boxes below changes their texts, which asks for this again.
  if (recalculating_) return;
  recalculating_ = true;
  const char point = platform::DecimalSeparator();
  const bool typingWeight = WeightBoxHasFocus();
  for (int k = 0; k < kWeightBoxes; ++k) {
    NumberBox& weight = *weights_[static_cast<size_t>(k)];
    // A weight being typed, such as "0" and its point, is left as it stands.
    if (!typingWeight) {
      SetText(weight, Text(DecimalText(ParseWeight(Std(weight)), point)));
    } else if (weight.text().isEmpty()) {
      weight.setText(QStringLiteral("0"));
    }
  }
  for (NumberBox* box : limits_) {
    if (box->text().isEmpty()) box->setText(QStringLiteral("0"));
  }
  // Stays "0" if a figure below fails to convert with an AppError.
  QString units = QStringLiteral("0");
  Try([&] {
    const int32_t cpu = DurationToSeconds(PartsOf(*limits_[kCpuDaysBox], *cpuTime_));
    // With 60 CPU seconds at 0.5, memory 1000 at 0.25 and an I/O count of 200 at 0.1, the sum is
    // 30 + 250 + 20 = 300. The products are formed as doubles, so large limits do not overflow 32
    // bits before rounding.
    const double sum = cpu * DecimalOrThrow(*weights_[0]) +
                       DecimalOrThrow(*limits_[kMemoryBox]) * DecimalOrThrow(*weights_[1]) +
                       DecimalOrThrow(*limits_[kIoBox]) * DecimalOrThrow(*weights_[2]);
    units = QString::number(RoundHalfEven<int32_t>(sum));
  });
  // The units box is connected to this method as well, so the flag may be cleared only after its
  // text is set. Try absorbs an AppError from the sum, so that failure still reaches the reset.
  SetText(*weights_[kUnitsBox], units);
  recalculating_ = false;
}

}  // namespace k5
