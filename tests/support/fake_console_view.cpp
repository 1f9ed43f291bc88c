/*
 * Keeps messages and questions for a test to inspect, and answers from a queue that the test fills
 * beforehand.
 */
#include "tests/support/fake_console_view.h"

#include <stdexcept>

namespace k5::test {

void FakeConsoleView::ShowMessage(std::string_view text, MessageIcon icon, std::string_view title) {
  messages.push_back({std::string(text), icon, std::string(title)});
}

bool FakeConsoleView::AskYesNo(std::string_view text, MessageIcon icon, std::string_view title,
                               bool defaultYes) {
  // The question is recorded before the queue is looked at, so one answered by default shows up as
  // well.
  questions.push_back({std::string(text), icon, std::string(title)});
  if (answers.empty()) return defaultYes;
  const bool answer = answers.front();
  answers.pop_front();
  return answer;
}

bool FakeConsoleView::HasTreeNode(std::string_view nodeKey) const {
  // Lets a test see how the caller copes with a tree lookup that fails.
  if (treeThrows) throw std::runtime_error("tree is gone");
  return treeNodes.contains(nodeKey);
}

}  // namespace k5::test
