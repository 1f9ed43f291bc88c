/*
 * Builds the about box from fixed positions in twips and starts a system-information program on
 * request. The constructor creates the label and buttons and connects them; paintEvent draws the
 * two rules, which are not widgets. StartSysInfo looks the program up through
 * FindSystemInfoProgram and turns both a failed search and a failed start into one message.
 */
#include "console/about_box.h"

#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <array>

#include "console/form_helpers.h"
#include "console/twips.h"
#include "console/window_utilities.h"
#include "core/console_view.h"
#include "core/startup/program_version.h"
#include "core/startup/settings_keys.h"

namespace k5 {

namespace {

// Known desktop tools that show the hardware and the running system, in order of preference.
constexpr std::array<const char*, 4> kSystemInfoTools = {"hardinfo", "gnome-system-monitor",
                                                         "ksysguard", "xfce4-taskmanager"};

// The two rules across the box, twips: their ends and the top of each.
constexpr int kRuleLeft = 1636;
constexpr int kRuleRight = 7548;
constexpr std::array<int, 2> kRuleTops = {1864, 2991};

}  // namespace

std::string VersionText(int major, int minor, int revision) {
  return "Rovavudu Vidire Version " + std::to_string(major) + "." + std::to_string(minor) + "." +
         std::to_string(revision);
}

std::string FindSystemInfoProgram(const SettingsStore& settings, const QStringList& searchPaths) {
  const std::string named = ReadSetting(settings, setting::kSystemInfoProgram);
  if (!named.empty()) {
    const QString found =
        QStandardPaths::findExecutable(QString::fromStdString(named), searchPaths);
    // A named program that is not found is no error: the search goes on with the known tools.
    if (!found.isEmpty()) return found.toStdString();
  }
  for (const char* tool : kSystemInfoTools) {
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(tool), searchPaths);
    if (!found.isEmpty()) return found.toStdString();
  }
  return "";
}

// Settings and messages are kept as references, so both must outlive the box.
AboutBox::AboutBox(const SettingsStore& settings, MessageBoxes& messages, QWidget* owner,
                   QStringList searchPaths)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      settings_(settings),
      messages_(messages),
      searchPaths_(std::move(searchPaths)) {
  SetFixedTwipsSize(*this, 7728, 4584);
  // The palette is changed as a copy and set again, which leaves its other colours as they were.
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);

  auto* version = new QLabel(this);
  version->setObjectName(QStringLiteral("lblVersion"));
  MoveInTwips(*version, 1785, 1185);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("cmdOK"));
  SetTwipsGeometry(*ok, 6180, 3540, 1395, 375);
  // Lets Enter press OK; Escape is handled by QDialog itself.
  ok->setDefault(true);
  auto* sysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
  sysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
  SetTwipsGeometry(*sysInfo, 6180, 4020, 1395, 375);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(sysInfo, &QPushButton::clicked, this, [this] { StartSysInfo(); });

  ApplyFormFont(*this);
  // The title is passed with its length, so it needs no terminating zero.
  setWindowTitle(QStringLiteral("About ") +
                 QString::fromUtf8(kAppTitle.data(), static_cast<qsizetype>(kAppTitle.size())));
  version->setText(
      QString::fromStdString(VersionText(kVersionMajor, kVersionMinor, kVersionRevision)));
  // The label takes its size from its text and font, so this follows both the form font and
  // setText; earlier, it would measure the wrong content.
  version->adjustSize();
  ok->setFocus();
}

void AboutBox::StartSysInfo() {
  // Looked up on each call, so a tool installed while the box is open can be found.
  const std::string program = FindSystemInfoProgram(settings_, searchPaths_);
  // startDetached leaves the program running independently of the console and returns false when
  // it cannot start. When no program was found, the message below shows empty quotes.
  if (!program.empty() && QProcess::startDetached(QString::fromStdString(program), {})) return;
  messages_.ShowMessage("System Information Is Unavailable At This Time \"" + program + "\"",
                        MessageIcon::kNone);
}

void AboutBox::paintEvent(QPaintEvent* event) {
  // The base class paints first, so that the rules lie on top.
  QDialog::paintEvent(event);
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  // Worked out at each paint for the screen the box is on, so the rules follow a move to a screen
  // with another scale.
  const Twips twips = Twips::ForScreen(screen());
  for (const int top : kRuleTops) {
    const int y = twips.ToPixelsY(top);
    // Both ends share y, which keeps the rule level whatever the rounding.
    painter.drawLine(twips.ToPixelsX(kRuleLeft), y, twips.ToPixelsX(kRuleRight), y);
  }
}

}  // namespace k5
