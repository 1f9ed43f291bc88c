#pragma once

#include <QWidget>
#include <string>

class QCheckBox;
class QGroupBox;
class QLineEdit;

namespace k5 {

class SettingsStore;

// The Auto Logon page of the options dialog: start at logon, start of the queue, and the
// automatic-logon fields, which always load empty and disabled.
class AutoLogonPage final : public QWidget {
  Q_OBJECT

 public:
  explicit AutoLogonPage(QWidget* parent = nullptr);

  void Load(const SettingsStore& settings);

  bool AutoLogonChecked() const;
  std::string UserName() const;
  std::string Domain() const;
  std::string Password() const;
  // The password and its confirmation are the same text, case counting.
  bool PasswordsAgree() const;
  bool StartServerChecked() const;
  bool StartQueueChecked() const;

 private:
  void UpdateLogonFieldsEnabled();

  QCheckBox* autoLogon_;        // LogOnC
  QGroupBox* logonFrame_;       // Frame10
  QLineEdit* userName_;         // txtU
  QLineEdit* password_;         // txtP
  QLineEdit* confirmPassword_;  // txtCP
  QLineEdit* domain_;           // txtD
  QCheckBox* startServer_;      // Check2
  QCheckBox* startQueue_;       // StartQC
};

}  // namespace k5
