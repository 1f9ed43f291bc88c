#pragma once

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/task_file.h"
#include "tests/support/child_process.h"
#include "tests/support/private_bus.h"
#include "tests/support/temp_home.h"

namespace k5::test {

// Waits for the condition, looking again every 50 ms; false when the limit passed first.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(60));

// The real server with its real step runner, each test with its own home, queue folder and
// session bus. Tests call the server over the bus from this process and read its files.
class ServerFixture : public ::testing::Test {
 protected:
  // Which screen the server shows its windows on.
  enum class Screen { kOffscreen, kThisProcesses };

  explicit ServerFixture(Screen screen = Screen::kOffscreen);
  ~ServerFixture() override;

  void SetUp() override;

  // The server, with `ownProcessGroup` as the leader of a process group of its own.
  std::unique_ptr<ChildProcess> Start(bool ownProcessGroup = false) const;
  // The queue is loaded: the bus object answers within the time.
  bool Serving(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  // The queue is loaded and the bus object answers; false when the server ended first.
  bool WaitUntilServing(ChildProcess& server) const;
  // Ends the server as a signal does and expects a clean exit.
  void Stop(ChildProcess& server) const;

  // The answer of a ServerTask method with one text argument; none when there was no answer,
  // as when the server is gone.
  std::optional<bool> Call(std::string_view method, std::string_view argument,
                           std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  // The same with any number of text arguments.
  std::optional<bool> CallWithArguments(
      std::string_view method, const std::vector<std::string>& arguments,
      std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  QDBusPendingCall CallLater(std::string_view method, std::string_view argument) const;
  // Puts the task file into the input folder and submits it; true only for the answer true.
  bool Submit(const std::string& fileName, const TaskFile& file) const;
  // Puts every file into the input folder and submits them all before the first answer, as a
  // client that pipelines its calls: each answer in order, none where there was none.
  std::vector<std::optional<bool>> SubmitPipelined(
      const std::vector<std::pair<std::string, TaskFile>>& files) const;

  std::string RunFolder(const std::string& taskName, const std::string& id) const;
  // The number of a run folder of the task name, none before there is one.
  std::optional<std::string> FirstRunId(const std::string& taskName) const;
  // The status line of the run's info file: "Complete", "Complete (1)", ...; "" when missing.
  std::string InfoStatus(const std::string& taskName, const std::string& id) const;
  // A field of a task's block in Jobs.dat, or of a step's block in Steps.dat, as the queue on
  // disk holds them: the pair with its journal applied, as a restart loads it. None when the
  // block or field is missing.
  std::optional<std::string> TaskField(const std::string& key, const std::string& tag) const;
  std::optional<std::string> StepField(const std::string& key, const std::string& tag) const;
  std::string LogText() const;

  TempHome home;
  PrivateBus bus;
  const std::string queue;

 private:
  const QString connectionName_;
  QDBusConnection connection_;
};

}  // namespace k5::test
