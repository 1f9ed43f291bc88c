#pragma once

#include "core/dates/date_time.h"

namespace k5 {

// The server's source of the current local time; tests put a fixed clock in its place.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime Now() const = 0;
};

class SystemClock final : public Clock {
 public:
  DateTime Now() const override;
};

}  // namespace k5
