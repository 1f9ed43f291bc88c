#include "options/non_working_days_page.h"

#include <QCalendarWidget>
#include <QGroupBox>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextCharFormat>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <fstream>
#include <iterator>

#include "core/dates/date_texts.h"
#include "core/dates/date_time.h"
#include "core/files/folder_probes.h"
#include "core/text/app_error.h"
#include "engine/schedule/non_working_days_file.h"

namespace k5 {

namespace {

// Items are keyed "D" & the day as "yyyy-mm-dd".
constexpr int kKeyRole = Qt::UserRole;

QString KeyOf(QDate day) {
  return QStringLiteral("D") + QString::fromStdString(FormatDateOnly(
                                   DateTime::FromCivil(day.year(), day.month(), day.day())));
}

QDate DayOf(const QTreeWidgetItem& item) {
  return QDate::fromString(item.data(0, kKeyRole).toString().mid(1), Qt::ISODate);
}

// The century that puts a two-digit year nearest to this year.
int NearestYear(int twoDigitYear) {
  const int thisYear = QDate::currentDate().year();
  int year = thisYear - thisYear % 100 + twoDigitYear;
  if (year - thisYear > 50) year -= 100;
  if (thisYear - year > 50) year += 100;
  return year;
}

// The day a text gives in the locale's short date form, the form the list shows: day and
// month with or without their leading zero, the year with two digits or four. A null date when
// the text is none.
QDate LocaleShortDate(const QString& text) {
  const QLocale locale;
  QString format = locale.dateFormat(QLocale::ShortFormat);
  format.replace(QRegularExpression(QStringLiteral("(?<!d)dd(?!d)")), QStringLiteral("d"));
  format.replace(QRegularExpression(QStringLiteral("(?<!M)MM(?!M)")), QStringLiteral("M"));
  const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
  const QString trimmed = text.trimmed();
  if (format.contains(twoDigitYear)) {
    const QDate day = locale.toDate(trimmed, format);
    if (day.isValid()) return QDate(NearestYear(day.year() % 100), day.month(), day.day());
    format.replace(twoDigitYear, QStringLiteral("yyyy"));
  }
  return locale.toDate(trimmed, format);
}

// A field of the file as a day: the stored form, else the locale's short form. Raises
// AppError::TypeMismatch() when it is neither.
QDate FieldDay(const std::string& field) {
  try {
    const DateTime::CivilTime civil = ParseDateText(field).ToCivil();
    return QDate(civil.year, civil.month, civil.day);
  } catch (const AppError&) {
    const QDate day = LocaleShortDate(QString::fromStdString(field));
    if (!day.isValid()) throw;
    return day;
  }
}

QTextCharFormat BoldFormat() {
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  return bold;
}

}  // namespace

NonWorkingDaysPage::NonWorkingDaysPage(QWidget* parent)
    : QWidget(parent),
      calendar_(new QCalendarWidget),
      days_(new QTreeWidget),
      clearAll_(new QPushButton(QStringLiteral("Clear All Dates"))) {
  calendar_->setObjectName(QStringLiteral("MonthView1"));
  days_->setObjectName(QStringLiteral("DTs"));
  clearAll_->setObjectName(QStringLiteral("Command1"));
  calendar_->setDateRange(QDate(1900, 1, 1), QDate(9999, 12, 31));
  days_->setColumnCount(1);
  days_->setHeaderLabels({QStringLiteral("Non-Working Days")});
  days_->setRootIsDecorated(false);

  auto* frame = new QGroupBox;
  frame->setObjectName(QStringLiteral("Frame13"));
  auto* layout = new QVBoxLayout(frame);
  layout->addWidget(calendar_, 0, Qt::AlignHCenter);
  layout->addWidget(days_);
  layout->addWidget(clearAll_, 0, Qt::AlignRight);
  auto* page = new QVBoxLayout(this);
  page->addWidget(frame);

  connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate day) { DateClick(day); });
  connect(calendar_, &QCalendarWidget::currentPageChanged, this, [this] { BoldDates(); });
  connect(days_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    calendar_->setSelectedDate(DayOf(*item));
    BoldDates();
  });
  connect(clearAll_, &QPushButton::clicked, this, [this] { ClearAllDates(); });
}

void NonWorkingDaysPage::Load(const std::string& path) {
  if (FindFirstName(path).empty()) return;
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const std::string& field : ReadNonWorkingDayFields(text)) {
    try {
      const QDate day = FieldDay(field);
      if (!FindDay(KeyOf(day))) AddDay(day);
    } catch (const AppError&) {
      // Not a date: the field is dropped, and with it its line at the next save.
    }
  }
  BoldDates();
}

std::vector<std::string> NonWorkingDaysPage::Days() const {
  std::vector<std::string> days;
  for (int i = 0; i < days_->topLevelItemCount(); ++i) {
    days.push_back(days_->topLevelItem(i)->data(0, kKeyRole).toString().mid(1).toStdString());
  }
  return days;
}

void NonWorkingDaysPage::BoldDates() {
  for (int i = 0; i < days_->topLevelItemCount(); ++i) {
    calendar_->setDateTextFormat(DayOf(*days_->topLevelItem(i)), BoldFormat());
  }
}

void NonWorkingDaysPage::ShowFirstDay() {
  const QDate first =
      days_->topLevelItemCount() > 0 ? DayOf(*days_->topLevelItem(0)) : QDate::currentDate();
  calendar_->setSelectedDate(first);
  calendar_->showSelectedDate();
  BoldDates();
}

void NonWorkingDaysPage::DateClick(QDate day) {
  try {
    if (QTreeWidgetItem* listed = FindDay(KeyOf(day))) {
      delete listed;
      calendar_->setDateTextFormat(day, QTextCharFormat());
    } else {
      AddDay(day);
      calendar_->setDateTextFormat(day, BoldFormat());
    }
  } catch (const AppError&) {
    // A day the server's dates cannot hold is not listed.
  }
}

void NonWorkingDaysPage::ClearAllDates() {
  days_->clear();
  // A null date clears the formats of every day.
  calendar_->setDateTextFormat(QDate(), QTextCharFormat());
}

QTreeWidgetItem* NonWorkingDaysPage::FindDay(const QString& key) const {
  for (int i = 0; i < days_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = days_->topLevelItem(i);
    if (item->data(0, kKeyRole).toString() == key) return item;
  }
  return nullptr;
}

void NonWorkingDaysPage::AddDay(QDate day) {
  auto* item = new QTreeWidgetItem(days_, {QLocale().toString(day, QLocale::ShortFormat)});
  item->setData(0, kKeyRole, KeyOf(day));
}

}  // namespace k5
