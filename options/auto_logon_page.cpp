/*
 * Builds one page of the options dialog from Qt widgets, fills it from the stored settings and
 * hands back what the operator chose. The constructor creates and arranges the widgets and ties
 * the automatic-logon check box to the frame below it. Load then sets the starting state, and the
 * getters return what the widgets hold at the moment of the call. Nothing here writes a setting.
 */
#include "options/auto_logon_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/startup/settings_keys.h"

namespace k5 {

namespace {

// A check box keeps a stored 0 or 1; any other value leaves it as it is.
void SetFromNumber(QCheckBox& box, int64_t value) {
  if (value == 0 || value == 1) box.setChecked(value == 1);
}

}  // namespace

// The widgets start without a parent. Adding them to the layouts below puts them under this page,
// which then deletes them with itself, so the members are plain pointers.
AutoLogonPage::AutoLogonPage(QWidget* parent)
    : QWidget(parent),
      autoLogon_(new QCheckBox(QStringLiteral("Auto Logon"))),
      logonFrame_(new QGroupBox(QStringLiteral("Auto Logon Information"))),
      userName_(new QLineEdit),
      password_(new QLineEdit),
      confirmPassword_(new QLineEdit),
      domain_(new QLineEdit),
      startServer_(new QCheckBox(QStringLiteral("Start Keldroma Server"))),
      startQueue_(new QCheckBox(QStringLiteral("Start Task Queue"))) {
  autoLogon_->setObjectName(QStringLiteral("LogOnC"));
  logonFrame_->setObjectName(QStringLiteral("Frame10"));
  userName_->setObjectName(QStringLiteral("txtU"));
  password_->setObjectName(QStringLiteral("txtP"));
  confirmPassword_->setObjectName(QStringLiteral("txtCP"));
  domain_->setObjectName(QStringLiteral("txtD"));
  startServer_->setObjectName(QStringLiteral("Check2"));
  startQueue_->setObjectName(QStringLiteral("StartQC"));
  password_->setEchoMode(QLineEdit::Password);
  confirmPassword_->setEchoMode(QLineEdit::Password);

  auto* fields = new QGridLayout(logonFrame_);
  // Captions and boxes are matched by index, so both arrays must keep the same order and the same
  // length as the row loop.
  const QString captions[] = {QStringLiteral("User Name:"), QStringLiteral("Password:"),
                              QStringLiteral("Confirm Password:"), QStringLiteral("Domain:")};
  QLineEdit* boxes[] = {userName_, password_, confirmPassword_, domain_};
  for (int row = 0; row < 4; ++row) {
    fields->addWidget(new QLabel(captions[row]), row, 0);
    fields->addWidget(boxes[row], row, 1);
  }
  auto* logon = new QGroupBox;
  logon->setObjectName(QStringLiteral("Frame9"));
  auto* logonLayout = new QVBoxLayout(logon);
  logonLayout->addWidget(autoLogon_);
  logonLayout->addWidget(logonFrame_);

  auto* afterLogon = new QGroupBox(QStringLiteral("When Logon is Complete:"));
  afterLogon->setObjectName(QStringLiteral("Frame17"));
  auto* afterLogonLayout = new QHBoxLayout(afterLogon);
  afterLogonLayout->addWidget(startServer_);
  auto* note =
      new QLabel(QStringLiteral(" Note: This option will only be set on current user profile!!!"));
  note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  afterLogonLayout->addWidget(note);

  auto* atStart = new QGroupBox(QStringLiteral("When Keldroma Server Starts:"));
  atStart->setObjectName(QStringLiteral("Frame11"));
  auto* atStartLayout = new QHBoxLayout(atStart);
  atStartLayout->addWidget(startQueue_);

  auto* page = new QVBoxLayout(this);
  page->addWidget(logon);
  page->addWidget(afterLogon);
  page->addWidget(atStart);
  page->addStretch();

  // toggled also fires when the program changes the state, but only on a real change, so Load
  // cannot rely on it alone.
  connect(autoLogon_, &QCheckBox::toggled, this, [this] { UpdateLogonFieldsEnabled(); });
}

void AutoLogonPage::Load(const SettingsStore& settings) {
  // The automatic-logon fields are never loaded: they start empty and stay disabled.
  userName_->clear();
  password_->clear();
  domain_->clear();
  autoLogon_->setChecked(false);
  autoLogon_->setEnabled(false);
  // A stored value other than 0 or 1 leaves the state from before the call, so on a second Load
  // the box may still show the operator's last choice.
  SetFromNumber(*startServer_, ReadWholeSetting(settings, setting::kStartServ));
  SetFromNumber(*startQueue_, ReadWholeSetting(settings, setting::kStartQ));
  // The password was cleared above, so this empties the confirmation too, and PasswordsAgree is
  // true right after Load.
  confirmPassword_->setText(password_->text());
  // Needed even though the box was just unchecked: if it was unchecked already, no signal came and
  // the frame would keep its initial enabled state.
  UpdateLogonFieldsEnabled();
}

bool AutoLogonPage::AutoLogonChecked() const { return autoLogon_->isChecked(); }

std::string AutoLogonPage::UserName() const { return userName_->text().toStdString(); }

std::string AutoLogonPage::Domain() const { return domain_->text().toStdString(); }

std::string AutoLogonPage::Password() const { return password_->text().toStdString(); }

// Two empty boxes agree, so a true result does not mean that a password was entered.
bool AutoLogonPage::PasswordsAgree() const { return confirmPassword_->text() == password_->text(); }

bool AutoLogonPage::StartServerChecked() const { return startServer_->isChecked(); }

bool AutoLogonPage::StartQueueChecked() const { return startQueue_->isChecked(); }

void AutoLogonPage::UpdateLogonFieldsEnabled() {
  // The frame carries its boxes and labels with it.
  logonFrame_->setEnabled(autoLogon_->isChecked());
}

}  // namespace k5
