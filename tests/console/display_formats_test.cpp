/*
 * Checks how stored field texts become list cell texts, and which stored texts are refused. Each
 * table row names a list, a field and a stored string, and Shown passes them to the formatter of
 * that list with a locale built for the case. The first table compares the text that comes back,
 * the second the number of the AppError that is thrown.
 */
#include "console/display_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/app_error.h"

namespace k5 {
namespace {

// Selects the formatter. A field that one list formats can pass unchanged through the other, as
// SPeakMem does in the task list.
enum class List { kTask, kStep };

// Fixed locales keep the expected dates independent of the settings of the machine that runs the
// tests.
const QLocale kUnitedStates(QLocale::English, QLocale::UnitedStates);
const QLocale kGermany(QLocale::German, QLocale::Germany);

std::string Shown(List list, std::string_view field, std::string_view stored,
                  std::string_view separator, const QLocale& dates = kUnitedStates) {
  // The digit separator is separate from the date locale, so a case can combine a comma with
  // German dates.
  const DisplayLocale locale{std::string(separator), dates};
  return list == List::kTask ? TaskCellText(field, stored, locale)
                             : StepCellText(field, stored, locale);
}

// The defaults cover the common case; a row spells out the separator or the date locale only where
// it differs.
struct FormatCase {
  List list;
  std::string field;
  std::string stored;
  std::string shown;
  std::string separator = ",";
  QLocale dates = kUnitedStates;
};

TEST(DisplayFormatsTest, ShowsEachFieldInItsFormat) {
  // In a CPU value the tens digit picks the class and the last digit the level: 22 is Normal 2,
  // and 6 reads as 06, which is Low 6.
  const std::vector<FormatCase> cases = {
      {List::kTask, "CPU", "22", "Normal 2"},
      {List::kTask, "CPU", "6", "Low 6"},
      {List::kTask, "CPU", "50", "RealTime 0"},
      {List::kTask, "CPU", "90", ""},  // no class 9: empty, not an error
      {List::kTask, "Queue Priority", "000000", "0"},
      {List::kTask, "Queue Priority", "000042", "42"},
      {List::kTask, "PeakMem", "000012345", "12,345 KB"},
      {List::kTask, "PeakMem", "000012345", "12.345 KB", "."},
      {List::kTask, "Units", "001234567", "1,234,567"},
      // The sums are kept in 64 bits: half a day at 100 MB passes 32.
      {List::kTask, "Units", "3000000000", "3,000,000,000"},
      {List::kTask, "PeakMem", "2147483648", "2,147,483,648 KB"},
      {List::kTask, "IO", "00000001234567", "1,234,567"},
      {List::kTask, "IO", "99999999999999", "99,999,999,999,999"},
      {List::kTask, "MaxRunTime", "0", "Unlimited"},
      {List::kTask, "MaxRunTime", "000000000", "Unlimited"},  // as the import stores it
      {List::kTask, "MaxRunTime", "90061", "1 Day 01:01:01"},
      {List::kTask, "MaxRunTime", "000000060", "0 Days 00:01:00"},
      // The locale's short date, with four-digit years, and its long time.
      {List::kTask, "SchTime", "2014-03-05 19:08:09", "3/5/2014 7:08:09 PM"},
      {List::kTask, "SubTime", "2014-3-5 7:08", "3/5/2014 7:08:00 AM"},
      {List::kTask, "SchTime", "2014-03-05 19:08:09", "05.03.2014 19:08:09", ",", kGermany},
      {List::kTask, "SubTime", "1601-01-01 00:00:00", "01.01.1601 00:00:00", ",", kGermany},
      {List::kTask, "Status", "Running - Hold", "Running - Hold"},
      {List::kTask, "MaxRC", "08", "08"},
      {List::kTask, "SPeakMem", "000000512", "000000512"},  // a step format stays in its list
      {List::kStep, "SPeakMem", "000000512", "512 KB"},
      {List::kStep, "SUnits", "000001000", "1,000"},
      {List::kStep, "SUnits", "2500000000", "2,500,000,000"},
      {List::kStep, "SIO", "00000000001000", "1,000"},
      {List::kStep, "StepRC", "04", "04"},
      {List::kStep, "STCPU", "0:00:01:02:003", "0:00:01:02:003"},
      {List::kStep, "PeakMem", "5", "5"},
  };
  for (const FormatCase& c : cases) {
    // All cases share this line, so the message has to name the field and the stored value.
    EXPECT_EQ(Shown(c.list, c.field, c.stored, c.separator, c.dates), c.shown)
        << c.field << " = \"" << c.stored << "\"";
  }
}

struct RefusedCase {
  List list;
  std::string field;
  std::string stored;
  int error;
};

TEST(DisplayFormatsTest, RefusesValuesThatDoNotConvert) {
  // The Units value is one more than the largest signed 64-bit number. IO has a lower limit: it
  // refuses 922337203685478 but formats 99999999999999 above. An exponent as in "1e3" does not
  // count as a number.
  const std::vector<RefusedCase> cases = {
      {List::kTask, "CPU", "256", kErrOverflow},
      {List::kTask, "CPU", "", kErrTypeMismatch},
      {List::kTask, "Queue Priority", "high", kErrTypeMismatch},
      {List::kTask, "PeakMem", "", kErrTypeMismatch},
      {List::kTask, "Units", "9223372036854775808", kErrOverflow},
      {List::kTask, "IO", "922337203685478", kErrOverflow},
      {List::kTask, "MaxRunTime", "", kErrTypeMismatch},
      {List::kTask, "SchTime", "tomorrow", kErrTypeMismatch},
      {List::kTask, "SubTime", "", kErrTypeMismatch},
      {List::kStep, "SPeakMem", "lots", kErrTypeMismatch},
      {List::kStep, "SIO", "1e3", kErrTypeMismatch},
  };
  for (const RefusedCase& c : cases) {
    try {
      Shown(c.list, c.field, c.stored, ",");
      // Reached only when nothing was thrown. It records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << c.field << " = \"" << c.stored << "\" was formatted";
    } catch (const AppError& error) {
      EXPECT_EQ(error.Number(), c.error) << c.field << " = \"" << c.stored << "\"";
    }
  }
}

}  // namespace
}  // namespace k5
