#include "console/splash_screen.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/console_view.h"
#include "core/startup/program_version.h"

namespace k5 {

SplashScreen::SplashScreen() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(
      QString::fromUtf8(kAppTitle.data(), static_cast<qsizetype>(kAppTitle.size())), this);
  auto* version = new QLabel(QStringLiteral("Rovavudu Vidire Version %1.%2.%3")
                                 .arg(kVersionMajor)
                                 .arg(kVersionMinor)
                                 .arg(kVersionRevision),
                             this);
  version->setAlignment(Qt::AlignRight);
  LabStat = new QLabel(QStringLiteral("Loading Application..."), this);
  LabStat->setObjectName(QStringLiteral("LabStat"));
  layout->addWidget(version);
  layout->addWidget(title);
  layout->addWidget(LabStat);
}

void SplashScreen::SetStatus(std::string_view text) {
  LabStat->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  LabStat->repaint();
}

QString SplashScreen::Status() const { return LabStat->text(); }

}  // namespace k5
