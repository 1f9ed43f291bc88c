#pragma once

#include <QDate>
#include <QWidget>
#include <string>
#include <vector>

class QCalendarWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace k5 {

// The Non-working days page of the options dialog: the site's non-working days, clicked in a
// month calendar and listed in the order they were added. Every day is kept by its
// "yyyy-mm-dd" text, whatever form the file gave it, so one day is listed once.
class NonWorkingDaysPage final : public QWidget {
  Q_OBJECT

 public:
  explicit NonWorkingDaysPage(QWidget* parent = nullptr);

  // Adds the days of the file at that path, when there is one. A field is a day in the stored
  // form or in the locale's short form; one that is no date, or a day already listed, adds
  // nothing.
  void Load(const std::string& path);
  // The listed days as "yyyy-mm-dd", in list order.
  std::vector<std::string> Days() const;

  // Draws every listed day bold.
  void BoldDates();
  // The calendar shows the first listed day, or today when there is none.
  void ShowFirstDay();

 private:
  // A click on a day lists it, or takes it off the list when it is listed.
  void DateClick(QDate day);
  void ClearAllDates();
  QTreeWidgetItem* FindDay(const QString& key) const;
  void AddDay(QDate day);

  QCalendarWidget* calendar_;  // MonthView1
  QTreeWidget* days_;          // DTs
  QPushButton* clearAll_;      // Command1
};

}  // namespace k5
