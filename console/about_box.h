#pragma once

#include <QDialog>
#include <QStringList>
#include <string>

namespace k5 {

class MessageBoxes;
class SettingsStore;

// "Rovavudu Vidire Version " and the three numbers joined by ".", none padded. The splash
// screen shows the same text.
std::string VersionText(int major, int minor, int revision);

// The system-information program: the SystemInfoProgram setting when it names a program
// file, else the first known system-information tool found. Bare names are looked up in
// searchPaths, or on PATH when that is empty. "" when none is there; a folder never counts.
std::string FindSystemInfoProgram(const SettingsStore& settings, const QStringList& searchPaths);

// The about box: the program's version and a button that starts a system-information
// program. Enter and Escape both close it.
class AboutBox final : public QDialog {
 public:
  AboutBox(const SettingsStore& settings, MessageBoxes& messages, QWidget* owner = nullptr,
           QStringList searchPaths = {});

  // Starts the program without a shell; when there is none or it cannot start, says so.
  void StartSysInfo();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const SettingsStore& settings_;
  MessageBoxes& messages_;
  QStringList searchPaths_;
};

}  // namespace k5
