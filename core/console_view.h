#pragma once

#include <string>
#include <string_view>

namespace k5 {

enum class MessageIcon { kNone, kCritical, kQuestion, kExclamation, kInformation };

inline constexpr std::string_view kAppTitle = "Keldroma Rovavudu Vidire";

// Message boxes and questions; the console shows them, tests record and answer them.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  virtual void ShowMessage(std::string_view text, MessageIcon icon,
                           std::string_view title = kAppTitle) = 0;
  // True for Yes. `defaultYes` names the button that Enter (or a self-answering timer) picks.
  virtual bool AskYesNo(std::string_view text, MessageIcon icon, std::string_view title,
                        bool defaultYes) = 0;
  // Shows the message, titled with the application title, without waiting for anyone to read
  // it: for failures that a tick, a bus call or the close meets, which must go on at once.
  // While one such notice is open, another is not shown; the log holds them all.
  virtual void ShowNotice(std::string_view text, MessageIcon icon) = 0;
};

// What the engine and the intake may ask of the console window.
class ConsoleView : public MessageBoxes {
 public:
  // Rebuilds the visible column sets of the task and step lists from the stores' columns.
  virtual void BuildVisibleTaskColumns() = 0;
  virtual void BuildVisibleStepColumns() = 0;
  // True when the tree of views has a node with that key.
  virtual bool HasTreeNode(std::string_view nodeKey) const = 0;
  // Rebuilds the tree of views after the task store changed.
  virtual void LoadTree() = 0;
  // Reloads the selected view and refreshes the visible cells, commands and status bar.
  virtual void RefreshMainView() = 0;
  // Stores the visible lists' column widths in the settings.
  virtual void SaveColumnWidths() = 0;
};

}  // namespace k5
