/*
 * Subtracts the time elapsed from the interval and clamps at zero: 130 of 100 ms gives 0.
 */
#include "console/pace_clock.h"

#include <algorithm>

namespace k5 {

std::chrono::milliseconds PaceClock::WaitLeft() const {
  if (!since_.isValid()) return std::chrono::milliseconds(0);
  return std::max(interval_ - std::chrono::milliseconds(since_.elapsed()),
                  std::chrono::milliseconds(0));
}

}  // namespace k5
