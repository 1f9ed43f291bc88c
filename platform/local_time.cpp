#include "platform/local_time.h"

#include <algorithm>
#include <ctime>

namespace k5::platform {

LocalCivilTime LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  // A leap second is shown as :60; the server's dates have no such second.
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
          parts.tm_hour,        parts.tm_min,     std::min(parts.tm_sec, 59)};
}

}  // namespace k5::platform
