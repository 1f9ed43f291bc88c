/*
 * Asks at start-up for the folder that holds the server's data, creates it and stores its path.
 * RunQueueShareDialog opens the dialog only when the queue folder is missing or its path is not
 * acceptable. The box starts with the stored path or a default under the home folder, and Browse
 * may replace it. OK runs ChooseFolder, which checks the text, creates the levels with AddDirs,
 * tests that the folder is there and writes the setting; the dialog is accepted only if all of
 * that worked.
 */
#include "options/queue_folder_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <filesystem>
#include <string>
#include <system_error>

#include "console/form_helpers.h"
#include "console/qt_message_boxes.h"
#include "core/files/folder_probes.h"
#include "core/files/queue_paths.h"
#include "core/startup/settings_keys.h"

namespace k5 {

namespace {

// Levels below the first that AddDirs creates.
constexpr int kFurtherLevels = 20;

constexpr std::string_view kCannotChange =
    "Cannot change queue folder.\n\nPlease choose another path.";
constexpr std::string_view kCannotSave = "Error: Cannot Save Settings!";

// The wait cursor for the life of the object.
class WaitCursor final {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  // Qt keeps override cursors on a stack, so each set needs exactly one restore; a copy would
  // restore twice.
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// Errors are dropped because a level that already exists is an ordinary case; ChooseFolder tests
// the finished folder instead.
void CreateLevel(const std::string& path) {
  std::error_code ignored;
  std::filesystem::create_directory(path, ignored);
}

}  // namespace

// boxes_ refers to the caller's message boxes or else to ownBoxes_, which therefore must be
// declared before it.
QueueFolderDialog::QueueFolderDialog(SettingsStore& settings, QueuePaths& paths,
                                     MessageBoxes* boxes, QWidget* owner)
    : QDialog(owner),
      settings_(settings),
      paths_(paths),
      ownBoxes_(boxes ? nullptr : std::make_unique<QtMessageBoxes>(this)),
      boxes_(boxes ? *boxes : *ownBoxes_),
      folder_(new QLineEdit(QDir::homePath() + QStringLiteral("/$JQ"))) {
  setWindowTitle(QStringLiteral("Keldroma Server Queue Folder"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  auto* title = new QLabel(QStringLiteral("Please Select Queue Folder!"));
  title->setObjectName(QStringLiteral("Label2"));
  auto* intro = new QLabel(QStringLiteral("In This Folder Will Be Stored All Tasks' Data:"));
  intro->setObjectName(QStringLiteral("Label1"));
  auto* contents = new QLabel;
  contents->setObjectName(QStringLiteral("Label3"));
  auto* shareFrame = new QGroupBox;
  shareFrame->setObjectName(QStringLiteral("Frame1"));
  auto* share = new QCheckBox(QStringLiteral(
      "Create \"$JQ\" Share So That Your Server Can Be Accessed Through The Network"));
  share->setObjectName(QStringLiteral("Check1"));
  auto* controller =
      new QLabel(QStringLiteral("Domain Controller Must Be Available To Create This Share!!!"));
  controller->setObjectName(QStringLiteral("Label4"));
  auto* later = new QLabel(
      QStringLiteral("If You Choose Not To Create This Share You Can Always Create It Later."));
  later->setObjectName(QStringLiteral("Label5"));
  later->setWordWrap(true);
  folder_->setObjectName(QStringLiteral("Text1"));
  auto* browse = new QPushButton(QStringLiteral("Browse"));
  browse->setObjectName(QStringLiteral("Command1"));
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(QStringLiteral("Command2"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("Command3"));

  auto* shareLayout = new QVBoxLayout(shareFrame);
  shareLayout->addWidget(share);
  shareLayout->addWidget(controller);
  shareLayout->addWidget(later);
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(folder_);
  folderRow->addWidget(browse);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch();
  buttonRow->addWidget(ok);
  buttonRow->addWidget(cancel);
  buttonRow->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title);
  layout->addWidget(intro);
  layout->addWidget(contents);
  layout->addWidget(shareFrame);
  layout->addLayout(folderRow);
  layout->addLayout(buttonRow);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  setTabOrder(folder_, browse);
  setTabOrder(browse, ok);
  setTabOrder(ok, cancel);

  connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
  connect(ok, &QPushButton::clicked, this, [this] { ChooseFolder(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  ApplyFormFont(*this);
  // Copied after ApplyFormFont so that the title keeps the form's font and differs only in size.
  QFont titleFont = title->font();
  titleFont.setPointSizeF(14.4);
  title->setFont(titleFont);
  // The share is shown for what it was, but the server makes none.
  share->setChecked(false);
  // The casts give the list one element type, which a check box and labels side by side would not.
  for (QWidget* part : {static_cast<QWidget*>(share), static_cast<QWidget*>(controller),
                        static_cast<QWidget*>(later)}) {
    part->setEnabled(false);
  }
  const std::string stored = ReadSetting(settings_, setting::kServPath);
  if (!stored.empty()) folder_->setText(QString::fromStdString(stored));
  contents->setText(
      QStringLiteral("- Keldroma Server Datebase\n- Reports\n- Task Files\n- Additional Files"));
}

// Defaulted here, where MessageBoxes is a complete type, because ownBoxes_ has to be able to
// delete it.
QueueFolderDialog::~QueueFolderDialog() = default;

void QueueFolderDialog::AddDirs(std::string_view path) {
  // The closing slash ends the last level too, so the loop creates it: "/srv/jobs" becomes
  // "/srv/jobs/", the slashes at 4 and 9 are found, and "/srv" and then "/srv/jobs" are created.
  const std::string full = AddTrailingSlash(std::string(path));
  // The search starts after the root's own slash, which names no level to create.
  size_t end = full.find('/', 1);
  // The root alone has no second slash, so nothing is created.
  if (end == std::string::npos) return;
  CreateLevel(full.substr(0, end));
  // With the level above this makes at most 21; a doubled slash uses up one of them without
  // creating anything new.
  for (int level = 0; level < kFurtherLevels; ++level) {
    end = full.find('/', end + 1);
    if (end == std::string::npos) break;
    CreateLevel(full.substr(0, end));
  }
}

void QueueFolderDialog::Browse() {
  const QString chosen = QFileDialog::getExistingDirectory(
      this, QStringLiteral("Please select a folder."),
      QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
  // Cancelling the folder chooser gives an empty string, and the box keeps its text.
  if (!chosen.isEmpty()) folder_->setText(chosen);
}

void QueueFolderDialog::ChooseFolder() {
  // The outcome is carried out of the block below, so that the wait cursor is gone before a
  // message box opens. refusal only views constants, which outlive it.
  std::string_view refusal;
  int writeError = 0;
  {
    WaitCursor wait;
    QString text = folder_->text();
    if (!IsQueueFolderPath(text.toStdString())) {
      refusal = kCannotChange;
    } else {
      AddDirs(text.toStdString());
      // The stored path ends in a slash, and the box shows the same text that is saved.
      if (!text.endsWith(u'/')) {
        text += u'/';
        folder_->setText(text);
      }
      paths_.ServPathSetting = text.toStdString();
      // AddDirs reports no errors, so this test is where a folder that could not be created is
      // noticed.
      if (!FolderExists(paths_.ServPathSetting)) {
        refusal = kCannotChange;
      } else {
        writeError = WriteSetting(settings_, setting::kServPath, paths_.ServPathSetting);
      }
    }
  }
  if (!refusal.empty()) {
    boxes_.ShowMessage(refusal, MessageIcon::kExclamation);
  } else if (writeError != 0) {
    boxes_.ShowMessage(std::string(kCannotSave) + "\n\nCannot write the setting \"" +
                           std::string(setting::kServPath.name) + "\" (error " +
                           std::to_string(writeError) + ")",
                       MessageIcon::kExclamation);
  } else {
    accept();
  }
}

void RunQueueShareDialog(SettingsStore& settings, QueuePaths& paths, MessageBoxes* boxes) {
  bool queueFolderThere = false;
  {
    WaitCursor wait;
    // The server makes no share, so only the queue folder itself is looked for.
    queueFolderThere = IsQueueFolderPath(paths.QueuePath) && FolderExists(paths.QueuePath);
  }
  if (queueFolderThere) return;
  // The block above has ended, so the dialog opens without the wait cursor.
  QueueFolderDialog form(settings, paths, boxes);
  form.exec();
}

}  // namespace k5
