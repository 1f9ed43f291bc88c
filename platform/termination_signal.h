#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace k5::platform {

// Blocks SIGTERM and SIGINT in the calling thread, so that they wait for TerminationSignal
// instead of ending the process. Call it first in main, before the application object or any
// other thread exists: threads inherit the block. Child processes must be started with a
// clean signal mask.
void BlockTerminationSignals();

// SIGTERM and SIGINT as an event of the main loop, read through a signalfd, so that the
// server can close as the operator would. Needs the application object; blocks the signals
// in the creating thread as well.
class TerminationSignal final : public QObject {
  Q_OBJECT

 public:
  TerminationSignal();
  ~TerminationSignal() override;
  TerminationSignal(const TerminationSignal&) = delete;
  TerminationSignal& operator=(const TerminationSignal&) = delete;

 Q_SIGNALS:
  // Once per signal taken from the descriptor.
  void Received(int signalNumber);

 private:
  void TakeSignals();

  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace k5::platform
