#include <sys/stat.h>

#include <QApplication>
#include <clocale>
#include <memory>
#include <span>

#include "app/platform_startup.h"
#include "console/form1.h"
#include "console/frm_splash.h"
#include "console/qt_message_boxes.h"
#include "core/command_line.h"
#include "core/process_startup.h"
#include "core/server.h"
#include "engine/step_runner_layer.h"
#include "platform/ini_settings_store.h"
#include "platform/single_instance.h"

int main(int argc, char* argv[]) {
  const std::string argumentText =
      k5::ArgumentText(std::span<const char* const>(argv, static_cast<size_t>(argc)));
  // Registration is a Windows matter: the switch ends the program before anything else.
  if (k5::HasRegisterComSwitch(argumentText)) return 0;

  // The queue tree and the settings are the user's alone.
  ::umask(077);
  std::setlocale(LC_ALL, "");

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("K5Serv"));
  QApplication::setQuitOnLastWindowClosed(true);

  auto settings = std::make_unique<k5::platform::IniSettingsStore>(
      k5::platform::IniSettingsStore::DefaultPath());
  k5::platform::InstanceClaim claim;
  k5::PlatformStartup platform(claim);
  k5::QtMessageBoxes boxes;
  k5::StartupResult startup = k5::RunStartupChecks(argumentText, *settings, platform, boxes);
  if (!startup.becomeServer) return 0;

  auto splash = std::make_unique<k5::frmSplash>();
  splash->show();
  splash->repaint();

  auto runner = std::make_unique<k5::PipeStepRunnerLink>(startup.programFolder);
  k5::Server server(std::move(settings), std::move(startup), std::move(runner));
  k5::Form1 form(server);
  claim.SetActivateHandler([&form] { form.ActivateFromOtherInstance(); });

  splash.reset();
  form.show();
  return QApplication::exec();
}
