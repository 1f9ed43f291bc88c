#pragma once

#include <string>
#include <string_view>

#include "tests/support/server_fixture.h"

namespace k5::test {

// The real server on this process's X screen, each test with its own home, queue folder and
// session bus.
class RealServerTest : public ServerFixture {
 protected:
  RealServerTest() : ServerFixture(Screen::kThisProcesses) {}

  void SetUp() override;

  // A value of the settings file; "<none>" when it is not there.
  std::string Setting(std::string_view section, std::string_view name) const;
};

}  // namespace k5::test
