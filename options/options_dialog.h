#pragma once

#include <QDesktopServices>
#include <QDialog>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/classes/class_table.h"

class QLineEdit;
class QTabWidget;

namespace k5 {

class AutoLogonPage;
class ClassesPage;
class ColumnsPage;
class GeneralPage;
class MessageBoxes;
class MiscPage;
class NonWorkingDaysPage;
class Server;
class StartupPlatform;
struct SettingKey;

// What the options dialog works on, and how it reaches the main window and the engine.
struct OptionsContext {
  Server& server;
  // The start-at-logon entry and the automatic-logon values.
  StartupPlatform& platform;
  // Saves both lists' column widths, rebuilds the task list's columns from the task store's
  // marks and refreshes the main view.
  std::function<void()> rebuildTaskColumns;
  // Puts the saved class table in force for the engine.
  std::function<void(const ClassTable&)> applyClassTable;
  // Opens the help file at a page's keyword, which is the address's fragment.
  std::function<bool(const QUrl&)> openHelp = &QDesktopServices::openUrl;
  // Where messages go; none given: message boxes over the dialog.
  MessageBoxes* boxes = nullptr;
};

// The server's settings dialog, "Options". It loads every value when it is made and writes
// everything back on OK or Apply; until then the edits live only in its controls, its list
// of non-working days and its working copy of the class table. Its errors, and those of its
// pages, name "frmOptions" as their source in the server log.
class OptionsDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit OptionsDialog(OptionsContext context, QWidget* owner = nullptr);
  ~OptionsDialog() override;

  // Saves every page in its fixed order. False when the passwords differ (the rest is saved)
  // or a step failed (the steps before it stay saved, the rest are not done); either way
  // the operator has been told.
  bool SaveOptions();

 protected:
  // Ctrl+Tab anywhere in the dialog selects the next page, the first after the last; F1 opens
  // the help of the page on view, as the Help button does.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildSecurityPage();
  void Load();
  void PageSelected(int index);
  void ShowHelp();
  void Write(const SettingKey& key, std::string_view value);
  std::string Encipher(std::string_view text) const;

  OptionsContext context_;
  std::unique_ptr<MessageBoxes> ownBoxes_;
  MessageBoxes& boxes_;
  ClassTable editedClassTable_;
  QTabWidget* tabs_;  // tbsOptions
  GeneralPage* general_;
  ColumnsPage* columns_;
  NonWorkingDaysPage* nonWorkingDays_;
  AutoLogonPage* autoLogon_;
  MiscPage* misc_;
  ClassesPage* classes_;
  QWidget* security_;
  QLineEdit* administrators_;  // TxTAdm
  QLineEdit* users_;           // TxTUsers
};

}  // namespace k5
