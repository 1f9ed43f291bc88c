/*
 * Builds the current local time from the platform's civil date and time fields.
 */
#include "core/clock.h"

#include "platform/local_time.h"

namespace k5 {

DateTime SystemClock::Now() const {
  const platform::LocalCivilTime now = platform::LocalNow();
  return DateTime::FromCivil(now.year, now.month, now.day, now.hour, now.minute, now.second);
}

}  // namespace k5
