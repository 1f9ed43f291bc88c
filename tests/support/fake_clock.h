#pragma once

#include "core/clock.h"
#include "core/dates/date_time.h"

namespace k5::test {

// A clock that says what the test sets.
class FakeClock final : public Clock {
 public:
  DateTime Now() const override { return now; }
  DateTime now = DateTime::FromCivil(2026, 3, 5, 19, 8, 9);
};

}  // namespace k5::test
