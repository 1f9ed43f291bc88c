/*
 * Gives the main window its caption and brings it forward on request, restoring it first if it is
 * minimised.
 */
#include "console/form1.h"

#include "core/program_version.h"
#include "core/server.h"

namespace k5 {

Form1::Form1(Server& server) : server_(server) {
  setWindowTitle(QString::fromStdString(MainWindowCaption()));
}

void Form1::ActivateFromOtherInstance() {
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  raise();
  activateWindow();
}

}  // namespace k5
