/*
 * Builds the tabbed settings dialog, fills its pages when it is made and writes them back on OK or
 * Apply. The constructor creates the pages and ends in Load, which reads the settings store and
 * the server's files into them. SaveOptions takes the values back in a fixed order; a failed step
 * raised as an AppError skips the steps after it. Pages are told apart by the key in their tab
 * data or by their widget, since Load removes a tab. The class table is edited as a copy, which
 * the engine gets only through applyClassTable.
 */
#include "options/options_dialog.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <utility>

#include "console/form_helpers.h"
#include "console/qt_message_boxes.h"
#include "console/twips.h"
#include "core/ciphers/block_cipher.h"
#include "core/ciphers/cipher_keys.h"
#include "core/classes/classes_file.h"
#include "core/server.h"
#include "core/startup/auto_logon.h"
#include "core/startup/process_startup.h"
#include "core/startup/settings_keys.h"
#include "core/text/app_error.h"
#include "core/text/hex_text.h"
#include "core/text/number_text.h"
#include "engine/schedule/non_working_days_file.h"
#include "options/auto_logon_page.h"
#include "options/classes_page.h"
#include "options/columns_page.h"
#include "options/general_page.h"
#include "options/misc_page.h"
#include "options/non_working_days_file_writer.h"
#include "options/non_working_days_page.h"

namespace k5 {

namespace {

// The key is kept as the tab's data: Load finds the Security tab by it, and ShowHelp uses it to
// look up the help keyword.
struct TabDefinition {
  const char* caption;
  const char* key;
  const char* toolTip;
  const char* helpKeyword;
};

// In tab order; the last one, Security, is removed whenever the dialog loads.
constexpr TabDefinition kTabs[] = {
    {"General", "General", "General Options", "Keldroma Server General Options"},
    {"Columns", "Columns", "Columns", "Keldroma Server Column Options"},
    {"Non-working days", "Holidays", "Non-working days", "Keldroma Server Non-Working Days"},
    {"Auto Logon", "Logon", "Auto Logon", "Server Auto Logon"},
    {"Misc", "Timers", "Misc", "Keldroma Server Miscellaneous Options"},
    {"Classes", "Classes", "Classes", "Task Queue Classes"},
    {"Security", "Security", "Security Settings", "Keldroma Server Security Options"},
};
constexpr const char* kSecurityKey = "Security";

constexpr std::string_view kNoHelp =
    "Unable to display Help Contents. There is no Help associated with this project.";
constexpr std::string_view kPasswordsDiffer = "Invalid Logon Passsword. Please retry.";
constexpr std::string_view kCannotSave = "Error: Cannot Save Settings!";

const char* CheckValue(bool checked) { return checked ? "1" : "0"; }

// The designed sizes of the tab strip and the buttons, twips.
constexpr int kTabsWidth = 7215;
constexpr int kTabsHeight = 5025;
constexpr int kButtonWidth = 1095;
constexpr int kButtonHeight = 375;

}  // namespace

// Members are initialised in the order the class declares them, and several depend on it: context_
// comes first because the parameter is moved into it, boxes_ refers to ownBoxes_ when the context
// brings none, and the two line edits are looked up by object name in the page that
// BuildSecurityPage has just made.
OptionsDialog::OptionsDialog(OptionsContext context, QWidget* owner)
    : QDialog(owner),
      context_(std::move(context)),
      ownBoxes_(context_.boxes ? nullptr : std::make_unique<QtMessageBoxes>(this)),
      boxes_(context_.boxes ? *context_.boxes : *ownBoxes_),
      editedClassTable_(context_.server.classes()),
      tabs_(new QTabWidget),
      general_(new GeneralPage),
      columns_(new ColumnsPage(context_.server.lists().taskStore(), context_.rebuildTaskColumns)),
      nonWorkingDays_(new NonWorkingDaysPage),
      autoLogon_(new AutoLogonPage),
      misc_(new MiscPage),
      classes_(new ClassesPage(editedClassTable_)),
      security_(BuildSecurityPage()),
      administrators_(security_->findChild<QLineEdit*>(QStringLiteral("TxTAdm"))),
      users_(security_->findChild<QLineEdit*>(QStringLiteral("TxTUsers"))) {
  setWindowTitle(QStringLiteral("Options"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  tabs_->setObjectName(QStringLiteral("tbsOptions"));
  // Same order as kTabs, since the loop pairs page and definition by index; a new page needs an
  // entry in both and a higher loop count.
  QWidget* pages[] = {general_, columns_, nonWorkingDays_, autoLogon_, misc_, classes_, security_};
  for (int i = 0; i < 7; ++i) {
    pages[i]->setObjectName(QStringLiteral("Picture1_%1").arg(i));
    tabs_->addTab(pages[i], QString::fromLatin1(kTabs[i].caption));
    tabs_->setTabToolTip(i, QString::fromLatin1(kTabs[i].toolTip));
    tabs_->tabBar()->setTabData(i, QString::fromLatin1(kTabs[i].key));
  }

  auto* help = new QPushButton(QStringLiteral("&Help"));
  auto* ok = new QPushButton(QStringLiteral("&OK"));
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"));
  auto* apply = new QPushButton(QStringLiteral("&Apply"));
  help->setObjectName(QStringLiteral("cmdHelp"));
  ok->setObjectName(QStringLiteral("cmdOK"));
  cancel->setObjectName(QStringLiteral("cmdCancel"));
  apply->setObjectName(QStringLiteral("cmdApply"));
  ok->setDefault(true);
  // Never smaller than designed; a wider font widens them.
  const Twips twips = Twips::ForScreen(screen());
  for (QPushButton* button : {help, ok, cancel, apply}) {
    // A twip is 1/1440 inch, so at 96 dots per inch 15 twips make a pixel and a button is at least
    // 73 by 25 pixels.
    button->setMinimumSize(twips.ToPixelsX(kButtonWidth), twips.ToPixelsY(kButtonHeight));
  }
  tabs_->setMinimumSize(twips.ToPixelsX(kTabsWidth), twips.ToPixelsY(kTabsHeight));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(help);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(apply);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
  // The dialog closes only after a full save; after differing passwords or a failed step it stays
  // open with the edits still in its controls.
  connect(ok, &QPushButton::clicked, this, [this] {
    if (SaveOptions()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(apply, &QPushButton::clicked, this, [this] { SaveOptions(); });
  // Connected after the tabs are added, because adding the first one already changes the current
  // index and would call PageSelected before Load.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { PageSelected(index); });
  // The dialog sees Ctrl+Tab before whichever control has the focus.
  qApp->installEventFilter(this);

  Load();
}

// Defaulted here because the header only forward-declares MessageBoxes, and unique_ptr needs the
// full type to delete it.
OptionsDialog::~OptionsDialog() = default;

// Load takes this page's tab away, but SaveOptions still reads both boxes, so the page has to be
// built. The object names must match those the constructor searches for, or administrators_ and
// users_ would be null.
QWidget* OptionsDialog::BuildSecurityPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  const struct {
    const char* frame;
    const char* label;
    const char* name;
    const char* text;
  } groups[] = {
      {"Keldroma Server Administrator", "User Name Or Group: ", "TxTAdm", "Administrators"},
      {"Keldroma Server Users Group", "Users Group: ", "TxTUsers", "Users"},
  };
  for (const auto& group : groups) {
    auto* frame = new QGroupBox(QString::fromLatin1(group.frame));
    auto* row = new QHBoxLayout(frame);
    auto* box = new QLineEdit(QString::fromLatin1(group.text));
    box->setObjectName(QString::fromLatin1(group.name));
    box->setMaxLength(40);
    row->addWidget(new QLabel(QString::fromLatin1(group.label)));
    row->addWidget(box);
    layout->addWidget(frame);
  }
  layout->addStretch();
  return page;
}

void OptionsDialog::Load() {
  SettingsStore& settings = context_.server.settings();
  ApplyFormFont(*this);
  classes_->Load();
  general_->Load(settings);
  misc_->Load(settings);
  for (int i = 0; i < tabs_->count(); ++i) {
    if (tabs_->tabBar()->tabData(i).toString() == QLatin1String(kSecurityKey)) {
      tabs_->removeTab(i);
      break;
    }
  }
  // removeTab does not delete the page; it remains a child widget, out of sight, and its boxes
  // stay valid for SaveOptions.
  security_->hide();
  autoLogon_->Load(settings);
  nonWorkingDays_->Load(NonWorkingDaysPath(context_.server.paths()));
  columns_->LoadCH();
  tabs_->setCurrentIndex(0);
  // Sized after the font is set and the pages are loaded, so that the centring below uses the
  // final size.
  adjustSize();
  if (const QScreen* screen = this->screen()) {
    // The screen's centre less half the dialog's size gives the top left corner: on an area of
    // 1920 by 1040 at 0,0 a dialog of 600 by 440 goes to 959 - 299 = 660 and 519 - 219 = 300.
    move(screen->availableGeometry().center() - rect().center());
  }
}

void OptionsDialog::PageSelected(int index) {
  if (tabs_->widget(index) == nonWorkingDays_) nonWorkingDays_->ShowFirstDay();
}

void OptionsDialog::ShowHelp() {
  const std::string& helpFile = context_.server.startup().helpFile;
  std::error_code error;
  // Given an error code, exists does not throw; a path that cannot be examined counts as no help
  // file.
  if (helpFile.empty() || !std::filesystem::exists(helpFile, error)) {
    boxes_.ShowMessage(kNoHelp, MessageIcon::kInformation, "Options");
    return;
  }
  QUrl address = QUrl::fromLocalFile(QString::fromStdString(helpFile));
  const QString key = tabs_->tabBar()->tabData(tabs_->currentIndex()).toString();
  for (const TabDefinition& tab : kTabs) {
    if (key == QLatin1String(tab.key)) address.setFragment(QString::fromLatin1(tab.helpKeyword));
  }
  context_.openHelp(address);
}

bool OptionsDialog::eventFilter(QObject* watched, QEvent* event) {
  // The filter sits on the application and sees events meant for objects outside this dialog too,
  // some of them not widgets. Only a widget may be cast to QWidget below.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    const auto* widget = static_cast<const QWidget*>(watched);
    // isAncestorOf is false for the dialog itself, hence the first test; keys pressed in other
    // windows are not taken here.
    const bool inDialog = widget == this || isAncestorOf(widget);
    if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier && inDialog) {
      // With the six tabs that Load leaves, the last one, 5, goes to (5 + 1) % 6 = 0.
      tabs_->setCurrentIndex((tabs_->currentIndex() + 1) % tabs_->count());
      // Taken here, or the tab strip would step a second time.
      return true;
    }
    // F1 anywhere on a page is its Help button.
    if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier && inDialog) {
      ShowHelp();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Turns WriteSetting's error code into an exception, so SaveOptions can list its writes without
// testing each one. Call it only where an AppError is caught.
void OptionsDialog::Write(const SettingKey& key, std::string_view value) {
  const int code = WriteSetting(context_.server.settings(), key, value);
  if (code != 0) {
    throw AppError(code, "frmOptions",
                   "Cannot write the setting \"" + std::string(key.name) + "\" (error " +
                       std::to_string(code) + ")");
  }
}

// The keys are read from the settings at each call, and the cipher's output becomes hex digits so
// that it can be stored as setting text.
std::string OptionsDialog::Encipher(std::string_view text) const {
  const CipherKeys keys = CipherKeys::FromSettings(context_.server.settings());
  return ToHexString(
      CryptString(text, "E", keys.blockKey, keys.blockPermutation, context_.server.random()), "");
}

bool OptionsDialog::SaveOptions() {
  Server& server = context_.server;
  bool result = true;
  // Boxes left empty take their fill-ins, also when Enter saves without leaving them.
  general_->ApplyFillIns();
  misc_->ApplyFillIns();
  try {
    Write(setting::kQWP, general_->MaxTaskPriorityKey());
    Write(setting::kSBS, general_->SearchBlockSizeText());
    const std::string runJobs = general_->MaxRunningTasksText();
    Write(setting::kMaxRunJobs, runJobs);
    const int32_t maxRunJobs = ParseWhole<int32_t>(runJobs);
    if (server.jobSlots().MaxRunJobs() != maxRunJobs) server.jobSlots().SetMaxRunJobs(maxRunJobs);
    Write(setting::kBufH, general_->BufferHeightText());
    Write(setting::kBufW, general_->BufferWidthText());
    Write(setting::kJQPL, misc_->QueuePriorityText(0));
    Write(setting::kJQPN, misc_->QueuePriorityText(1));
    Write(setting::kJQPH, misc_->QueuePriorityText(2));
    Write(setting::kJQPIE, misc_->QueuePriorityText(3));
    Write(setting::kMSFS, general_->MaxSearchSegmentText());
    Write(setting::kMLS, general_->MaxLineSizeText());
    Write(setting::kConsMode, general_->WindowModeDigit());
    Write(setting::kServAdm, Encipher(administrators_->text().toStdString()));
    Write(setting::kServUsers, Encipher(users_->text().toStdString()));
    Write(setting::kALOUser, autoLogon_->UserName());
    Write(setting::kALODomain, autoLogon_->Domain());
    // Differing passwords leave the stored one as it was; the save goes on, and only the result
    // tells OK to keep the dialog open.
    if (autoLogon_->PasswordsAgree()) {
      Write(setting::kALOP, Encipher(autoLogon_->Password()));
    } else {
      boxes_.ShowMessage(kPasswordsDiffer, MessageIcon::kExclamation);
      result = false;
    }
    Write(setting::kLogonEn, CheckValue(autoLogon_->AutoLogonChecked()));
    // This platform keeps no automatic-logon values, so the result changes nothing here.
    if (autoLogon_->AutoLogonChecked()) {
      SetAutoLogon(context_.platform.logonValues(), 1, autoLogon_->UserName(), autoLogon_->Domain(),
                   autoLogon_->Password());
    } else {
      SetAutoLogon(context_.platform.logonValues(), 0, " ", " ", " ");
    }
    const bool startServer = autoLogon_->StartServerChecked();
    // The start entry is changed before its setting is written, so a failure here leaves the
    // stored setting as it was.
    if (const int code = SetAutoStartEntry(startServer ? 1 : 0, context_.platform,
                                           server.startup().programFolder)) {
      throw AppError(code, "frmOptions",
                     std::string(startServer ? "Cannot write" : "Cannot delete") +
                         " the start-at-logon entry (error " + std::to_string(code) + ")");
    }
    Write(setting::kStartServ, CheckValue(startServer));
    Write(setting::kStartQ, CheckValue(autoLogon_->StartQueueChecked()));
    Write(setting::kCLF, misc_->FoldersPerTaskText());
    Write(setting::kTIQH, misc_->StayHoursText());
    Write(setting::kTIQM, misc_->StayMinutesText());
    Write(setting::kDiagC, misc_->DiagnosticIntervalMilliseconds());
    Write(setting::kCSEnabled, CheckValue(general_->CaptureScreenEnabled()));
    Write(setting::kCSTimeDelay, general_->TimeDelayNumber());
    WriteNonWorkingDaysFile(NonWorkingDaysPath(server.paths()), nonWorkingDays_->Days());
    // The order matters: the page's fields are stored first, then the maxima are computed, and
    // only then do the engine and the file get the table. The engine has it before the file is
    // written, so a failed save does not take it back.
    classes_->StoreClassFields();
    editedClassTable_.ComputeClassMaxUnits();
    context_.applyClassTable(editedClassTable_);
    if (!SaveClasses(editedClassTable_, server.paths().DataPath, server.log())) {
      throw AppError(
          0, "frmOptions",
          "Cannot save the class table to \"" + server.paths().DataPath + "Classes.dat\"");
    }
    columns_->SaveColumnChoices(server.settings());
  } catch (const AppError& error) {
    boxes_.ShowMessage(std::string(kCannotSave) + "\n\n" + error.Description(),
                       MessageIcon::kExclamation);
    return false;
  }
  return result;
}

}  // namespace k5
