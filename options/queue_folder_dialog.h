#pragma once

#include <QDialog>
#include <memory>
#include <string_view>

class QLineEdit;

namespace k5 {

class MessageBoxes;
class SettingsStore;
struct QueuePaths;

// The queue-folder dialog "Keldroma Server Queue Folder": the operator chooses the folder
// that holds everything the server stores; OK creates it with all its levels and saves it as
// ServPath. The share option is shown but cannot be chosen: the server makes no share.
class QueueFolderDialog final : public QDialog {
  Q_OBJECT

 public:
  // The settings and paths must outlive the dialog. Without message boxes of its own, it
  // shows them over itself.
  QueueFolderDialog(SettingsStore& settings, QueuePaths& paths, MessageBoxes* boxes = nullptr,
                    QWidget* owner = nullptr);
  ~QueueFolderDialog() override;

  // Creates every level of the folder path, from the one below the root on, at most 21;
  // errors (a level that exists, no right to create it) are ignored.
  static void AddDirs(std::string_view path);

 private:
  void Browse();
  void ChooseFolder();

  SettingsStore& settings_;
  QueuePaths& paths_;
  std::unique_ptr<MessageBoxes> ownBoxes_;
  MessageBoxes& boxes_;
  QLineEdit* folder_;  // Text1
};

// The start-up wait: unless the queue folder (QueuePath) can be one and exists, shows the
// dialog without owner and returns once it is closed, in whatever way.
void RunQueueShareDialog(SettingsStore& settings, QueuePaths& paths, MessageBoxes* boxes = nullptr);

}  // namespace k5
