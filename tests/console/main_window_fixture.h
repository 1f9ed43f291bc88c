#pragma once

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QObject>
#include <QTimer>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/main_window.h"
#include "core/server.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_home.h"

namespace k5::test {

// Answers the modal message boxes that open while it lives, in order, and records what
// they said. A box without the given button is answered with its default button, or its
// first; a box beyond the given answers is left open.
class BoxAnswerer final : public QObject {
 public:
  struct Box {
    std::string title;
    std::string text;
  };

  explicit BoxAnswerer(std::vector<QMessageBox::StandardButton> answers);

  // Runs while the next box is open, before it is answered.
  std::function<void()> beforeAnswer;
  std::vector<Box> boxes;

 private:
  void Poll();

  std::vector<QMessageBox::StandardButton> answers_;
  QTimer poll_;
};

// The main window over a server whose settings live in an INI file of a private home, with
// a queue folder there and a scripted step runner. A second window over the same settings
// and queue stands for a restart.
class MainWindowFixture : public ::testing::Test {
 protected:
  using Fields = std::vector<std::pair<std::string_view, std::string>>;

  MainWindowFixture();
  ~MainWindowFixture() override;

  // A fresh server and window over the settings file; the old ones go first.
  MainWindow& MakeForm(MainWindowOptions options = {});
  // MakeForm, then the load, which must succeed.
  MainWindow& LoadForm(MainWindowOptions options = {});
  void WriteSetting(std::string_view section, std::string_view name, std::string_view value);
  std::string ReadSetting(std::string_view section, std::string_view name);

  // A task with every field the views and the engine read, its run folder made, and one
  // step; then the tree is loaded again.
  std::string AddTask(int32_t number, std::string_view name, std::string_view status,
                      const Fields& extra = {});
  std::string Status(const std::string& taskKey) const;
  // The server log's whole text.
  std::string LogText() const;

  TempHome home;
  std::string queuePath;
  FakeClock* clock = nullptr;
  std::unique_ptr<Server> server;
  std::unique_ptr<MainWindow> form;
};

}  // namespace k5::test
