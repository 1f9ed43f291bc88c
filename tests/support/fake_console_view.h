#pragma once

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "core/console_view.h"

namespace k5::test {

// Records what the engine asks of the console and answers questions from a script.
class FakeConsoleView final : public ConsoleView {
 public:
  struct Message {
    std::string text;
    MessageIcon icon;
    std::string title;
  };

  void ShowMessage(std::string_view text, MessageIcon icon, std::string_view title) override;
  // Takes the next scripted answer; with none left, the default button answers.
  bool AskYesNo(std::string_view text, MessageIcon icon, std::string_view title,
                bool defaultYes) override;
  void ShowNotice(std::string_view text, MessageIcon icon) override {
    notices.push_back({std::string(text), icon, std::string(kAppTitle)});
  }
  void BuildVisibleTaskColumns() override { ++taskColumnBuilds; }
  void BuildVisibleStepColumns() override { ++stepColumnBuilds; }
  bool HasTreeNode(std::string_view nodeKey) const override;
  void LoadTree() override { ++treeLoads; }
  void RefreshMainView() override { ++refreshes; }
  void SaveColumnWidths() override { ++columnWidthSaves; }

  std::vector<Message> messages;
  std::vector<Message> notices;
  std::vector<Message> questions;
  std::deque<bool> answers;
  std::set<std::string, std::less<>> treeNodes;
  bool treeThrows = false;
  int taskColumnBuilds = 0;
  int stepColumnBuilds = 0;
  int treeLoads = 0;
  int refreshes = 0;
  int columnWidthSaves = 0;
};

}  // namespace k5::test
