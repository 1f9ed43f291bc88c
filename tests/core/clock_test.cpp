#include "core/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace k5 {
namespace {

// Runs the test in UTC, so the clock can be checked against the epoch count.
class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) previousTz_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (previousTz_) {
      setenv("TZ", previousTz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> previousTz_;
};

TEST_F(ClockTest, SystemClockGivesTheCurrentLocalTime) {
  const DateTime epoch = DateTime::FromCivil(1970, 1, 1);
  const std::time_t before = std::time(nullptr);
  const DateTime now = SystemClock().Now();
  const std::time_t after = std::time(nullptr);
  EXPECT_LE(epoch.AddSeconds(before), now);
  EXPECT_LE(now, epoch.AddSeconds(after));
}

}  // namespace
}  // namespace k5
