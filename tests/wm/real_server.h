#pragma once

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QString>
#include <memory>
#include <string>
#include <string_view>

#include "tests/support/child_process.h"
#include "tests/support/private_bus.h"
#include "tests/support/temp_home.h"

namespace k5::test {

// The real server on the X screen, each test with its own home, queue folder and session bus.
class RealServerTest : public ::testing::Test {
 protected:
  RealServerTest();
  ~RealServerTest() override;

  void SetUp() override;

  std::unique_ptr<ChildProcess> Start() const;
  // The queue is loaded: the task object answers on the bus. Asks once, waiting at most the
  // given time for the answer.
  bool Serving(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  // False when the server ended first.
  bool WaitUntilServing(ChildProcess& server) const;
  // Ends the server as a signal does and expects a clean exit.
  void Stop(ChildProcess& server) const;
  // A value of the settings file; "<none>" when it is not there.
  std::string Setting(std::string_view section, std::string_view name) const;

  TempHome home;
  PrivateBus bus;
  const std::string queue;

 private:
  const QString connectionName_;
  QDBusConnection connection_;
};

}  // namespace k5::test
