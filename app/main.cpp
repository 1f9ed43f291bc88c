#include <sys/stat.h>

#include <QApplication>
#include <QDBusConnection>
#include <QSessionManager>
#include <QTimer>
#include <clocale>
#include <memory>
#include <span>

#include "app/platform_startup.h"
#include "console/main_window.h"
#include "console/qt_message_boxes.h"
#include "console/splash_screen.h"
#include "core/server.h"
#include "core/startup/command_line.h"
#include "core/startup/process_startup.h"
#include "engine/runner/step_runner_layer.h"
#include "intake/caller_identity.h"
#include "intake/server_task.h"
#include "intake/server_task_adaptor.h"
#include "options/options_dialog.h"
#include "options/queue_folder_dialog.h"
#include "platform/ini_settings_store.h"
#include "platform/pam_logon.h"
#include "platform/runner_leftovers.h"
#include "platform/single_instance.h"
#include "platform/termination_signal.h"

int main(int argc, char* argv[]) {
  const std::string argumentText =
      k5::ArgumentText(std::span<const char* const>(argv, static_cast<size_t>(argc)));
  // Registration is a Windows matter: the switch ends the program before anything else.
  if (k5::HasRegisterComSwitch(argumentText)) return 0;

  // The queue tree and the settings are the user's alone; the steps get the user's own umask.
  const mode_t stepUmask = ::umask(077);
  // What a lost step runner leaves behind comes to the server, which ends it.
  k5::platform::BecomeChildSubreaper();
  std::setlocale(LC_ALL, "");
  // Before the application object starts any thread of its own.
  k5::platform::BlockTerminationSignals();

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

  auto splash = std::make_unique<k5::SplashScreen>();
  splash->ShowPainted();

  auto runner = std::make_unique<k5::PipeStepRunnerLink>(startup.programFolder,
                                                         k5::StepRunnerLimits{}, stepUmask);
  k5::Server server(std::move(settings), std::move(startup), std::move(runner));
  k5::MainWindowOptions options;
  options.runQueueShareDialog = [&server] {
    k5::RunQueueShareDialog(server.settings(), server.paths());
  };
  options.queueFolderDialog = [&server](k5::MainWindow& owner) {
    k5::QueueFolderDialog dialog(server.settings(), server.paths(), nullptr, &owner);
    dialog.exec();
  };
  options.optionsDialog = [&server, &platform](k5::MainWindow& owner) {
    k5::OptionsDialog dialog(
        {.server = server,
         .platform = platform,
         .rebuildTaskColumns =
             [&owner] {
               owner.SaveColumnWidths();
               owner.BuildVisibleTaskColumns();
               owner.RefreshMainView();
             },
         .applyClassTable = [&server](const k5::ClassTable& table) { server.classes() = table; }},
        &owner);
    dialog.exec();
  };
  k5::MainWindow form(server, std::move(options));
  claim.SetActivateHandler([&form] { form.ActivateFromOtherInstance(); });

  k5::platform::PamLogonService logon;
  k5::ServerTask serverTask(server, form.engine(), form, logon,
                            k5::ServerTaskAdaptor::PostToEventLoop());
  k5::BusCallerIdentity callers;
  k5::ServerTaskAdaptor adaptor(serverTask, callers, server.log());

  // A signal during the load ends the waits in it (the queue-folder dialog, a question); once
  // loaded, the server closes as for any signal. The descriptor is made only now that its
  // handler is connected: showing the splash runs the event loop, which would take a signal
  // with nobody listening. Until then the signal waits, blocked.
  k5::platform::TerminationSignal termination;
  bool loaded = false;
  bool endRequested = false;
  QObject::connect(&termination, &k5::platform::TerminationSignal::Received, &form, [&] {
    if (loaded) {
      form.RequestClose(k5::CloseReason::kSignal);
      return;
    }
    endRequested = true;
    QApplication::closeAllWindows();
  });

  // No usable queue folder: the load has said all there is to say.
  if (!form.Form_Load(splash.get())) return 1;
  loaded = true;

  // Clients reach the queue only while it is loaded and not closing.
  const QDBusConnection bus = QDBusConnection::sessionBus();
  adaptor.Register(bus);
  QObject::connect(&form, &k5::MainWindow::ClosingStarted, &adaptor,
                   [&adaptor] { adaptor.Unregister(); });
  QObject::connect(&form, &k5::MainWindow::CloseCancelled, &adaptor,
                   [&adaptor, &bus] { adaptor.Register(bus); });
  QObject::connect(&application, &QGuiApplication::commitDataRequest, &form,
                   [&form](QSessionManager& manager) {
                     // The question answers itself when the session cannot wait for it.
                     manager.allowsInteraction();
                     form.RequestClose(k5::CloseReason::kSession);
                     if (form.isVisible()) manager.cancel();
                     manager.release();
                   });

  splash.reset();
  form.show();
  if (endRequested) {
    QTimer::singleShot(0, &form, [&form] { form.RequestClose(k5::CloseReason::kSignal); });
  }
  return QApplication::exec();
}
