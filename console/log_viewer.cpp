/*
 * Shows the server log in a dialog of fixed size, from which it can be reloaded or cleared. The
 * constructor builds the controls and then calls the reload handler, so the first view and later
 * reloads take the same path. Nothing watches the file, so lines added to it later appear at the
 * next reload. Both handlers replace the view's whole text, be it the log, a notice or the reason
 * for a failure.
 */
#include "console/log_viewer.h"

#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <system_error>

#include "console/form_helpers.h"
#include "console/window_utilities.h"
#include "core/clock.h"
#include "core/dates/date_texts.h"
#include "platform/atomic_file.h"

namespace k5 {

namespace {

constexpr const char* kNoErrors = "There Are No Errors In Log";
constexpr double kViewPointSize = 9.6;

QPushButton* AddButton(QWidget& form, const char* name, const QString& caption, int top) {
  auto* button = new QPushButton(caption, &form);
  button->setObjectName(QString::fromLatin1(name));
  SetTwipsGeometry(*button, 6900, top, 1965, 375);
  return button;
}

}  // namespace

LogViewer::LogViewer(std::string logPath, const Clock& clock, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      logPath_(std::move(logPath)),
      clock_(clock),
      RichTextBox1_(new QPlainTextEdit(this)) {
  setWindowTitle(QStringLiteral("Keldroma Server Log"));
  SetFixedTwipsSize(*this, 9000, 3660);
  RichTextBox1_->setObjectName(QStringLiteral("RichTextBox1"));
  SetTwipsGeometry(*RichTextBox1_, 60, 60, 6705, 3525);
  QPushButton* reload = AddButton(*this, "Command2", QStringLiteral("&Reload Log"), 1860);
  QPushButton* clear = AddButton(*this, "Command1", QStringLiteral("Clear &Log"), 2520);
  QPushButton* close = AddButton(*this, "OKButton", QStringLiteral("&Close"), 3180);
  close->setDefault(true);
  connect(reload, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(clear, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);

  ApplyFormFont(*this);
  // The view's own size has to be set after ApplyFormFont, which gives all controls the form's
  // size; the family is kept.
  QFont viewFont = RichTextBox1_->font();
  viewFont.setPointSizeF(kViewPointSize);
  RichTextBox1_->setFont(viewFont);
  Command2_Click();
}

void LogViewer::Command2_Click() {
  const QString path = QString::fromStdString(logPath_);
  QFile file(path);
  // A log that is there but cannot be read is no empty log: the view says why.
  const auto unreadable = [&] {
    return QStringLiteral("Cannot read the server log %1:\n%2").arg(path, file.errorString());
  };
  QString text;
  if (!file.exists()) {
    text = QString::fromLatin1(kNoErrors);
  } else if (!file.open(QIODevice::ReadOnly)) {
    // readAll reports no failure by itself, and an empty result could be either an empty file or a
    // failed read, so the file's error state decides.
    text = unreadable();
  } else if (const QByteArray bytes = file.readAll(); file.error() != QFileDevice::NoError) {
    text = unreadable();
  } else {
    text = bytes.isEmpty() ? QString::fromLatin1(kNoErrors) : QString::fromUtf8(bytes);
  }
  RichTextBox1_->setPlainText(text);
}

void LogViewer::Command1_Click() {
  // A clear that failed must not look done: the view says so and the file stays as it was.
  const std::string line = "LOG CLEARED AT: " + FormatGeneralDate(clock_.Now()) + "\r\n";
  // Any code but 0 is an error number, which the generic category turns into readable text.
  if (const int code = platform::WriteFileAtomically(logPath_, line); code != 0) {
    RichTextBox1_->setPlainText(
        QStringLiteral("Cannot clear the server log %1:\n%2")
            .arg(QString::fromStdString(logPath_),
                 QString::fromStdString(std::generic_category().message(code))));
    return;
  }
  // The view shows the line just written without reading the file again.
  RichTextBox1_->setPlainText(QString::fromStdString(line));
}

void LogViewer::keyPressEvent(QKeyEvent* event) {
  // No button answers Escape.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // QDialog would close on a plain Escape, so the key is taken here and not passed on.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace k5
