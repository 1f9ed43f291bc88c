#pragma once

#include <QMainWindow>

namespace k5 {

class Server;

// The server's main window.
class Form1 final : public QMainWindow {
  Q_OBJECT

 public:
  explicit Form1(Server& server);

  // A later start of the program asked this one to come forward.
  void ActivateFromOtherInstance();

 private:
  Server& server_;
};

}  // namespace k5
