/*
 * Turns SIGTERM and SIGINT into a Qt signal. Both are blocked so that the kernel keeps them
 * pending, a signalfd makes them readable, and a socket notifier has the event loop call
 * TakeSignals.
 */
#include "platform/termination_signal.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace k5::platform {

namespace {

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

void BlockTerminationSignals() {
  const sigset_t set = EndingSignals();
  if (const int error = pthread_sigmask(SIG_BLOCK, &set, nullptr); error != 0) {
    throw std::system_error(error, std::generic_category(), "pthread_sigmask");
  }
}

TerminationSignal::TerminationSignal() {
  BlockTerminationSignals();
  const sigset_t set = EndingSignals();
  // Non-blocking, so that the read loop in TakeSignals ends once nothing is pending instead of
  // stalling the event loop.
  fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "signalfd");
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignal::TakeSignals);
}

// The signals stay blocked: one that arrives while the process ends must not cut it short.
TerminationSignal::~TerminationSignal() {
  // The notifier has to go before the descriptor it watches is closed.
  notifier_.reset();
  ::close(fd_);
}

void TerminationSignal::TakeSignals() {
  signalfd_siginfo info{};
  while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    Q_EMIT Received(static_cast<int>(info.ssi_signo));
  }
}

}  // namespace k5::platform
