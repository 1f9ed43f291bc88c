/*
 * Turns dates and times into display text, using Qt's locale patterns after adjusting them.
 */
#include "console/locale_dates.h"

namespace k5 {

QString ShortDateFormat(const QLocale& locale) {
  QString format = locale.dateFormat(QLocale::ShortFormat);
  // The check comes first because replacing "yy" inside "yyyy" would double it to eight letters;
  // "dd/MM/yy" becomes "dd/MM/yyyy".
  if (!format.contains(QLatin1String("yyyy"))) {
    format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
  }
  return format;
}

QString LongTimeFormat(const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::LongFormat);
  format.remove(QLatin1Char('t'));
  // Taking the zone letter out of "HH:mm:ss t" leaves a blank at the end, which is trimmed here.
  return format.trimmed();
}

QDate ToQDate(DateTime date) {
  const DateTime::CivilTime civil = date.ToCivil();
  return {civil.year, civil.month, civil.day};
}

QTime ToQTime(DateTime date) {
  const DateTime::CivilTime civil = date.ToCivil();
  return {civil.hour, civil.minute, civil.second};
}

QString LocaleDateTimeText(DateTime date, const QLocale& locale) {
  return locale.toString(ToQDate(date), ShortDateFormat(locale)) + QLatin1Char(' ') +
         locale.toString(ToQTime(date), LongTimeFormat(locale));
}

}  // namespace k5
