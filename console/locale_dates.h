#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

#include "core/dates/date_time.h"

namespace k5 {

// The locale's short date, with the year always in four digits so that every year the queue
// can hold reads whole.
QString ShortDateFormat(const QLocale& locale);
// The locale's long time of day, with seconds, without the time zone that Qt's long form adds.
QString LongTimeFormat(const QLocale& locale);

QDate ToQDate(DateTime date);
QTime ToQTime(DateTime date);

// A date and time as the locale shows them: its short date, a blank and its long time. For
// display only; what the server keeps keeps its fixed form.
QString LocaleDateTimeText(DateTime date, const QLocale& locale);

}  // namespace k5
