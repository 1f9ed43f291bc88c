/*
 * Turns four signals into two flags that a poll loop can pick up. The constructor blocks the
 * signals before it opens the descriptor, since an unblocked one would be delivered the usual way
 * instead of waiting to be read.
 */
#include "runner/signal_events.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <system_error>

namespace k5::runner {

namespace {

sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGCHLD);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

SignalEvents::SignalEvents() {
  const sigset_t set = WatchedSignals();
  if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) {
    throw std::system_error(errno, std::generic_category(), "sigprocmask");
  }
  fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (fd_ < 0) {
    throw std::system_error(errno, std::generic_category(), "signalfd");
  }
}

SignalEvents::~SignalEvents() {
  close(fd_);
  const sigset_t set = WatchedSignals();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

SignalEvents::Pending SignalEvents::Take() {
  Pending pending;
  signalfd_siginfo info{};
  // Pending signals of one number merge, so three ended children may show as one SIGCHLD.
  while (read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (info.ssi_signo == SIGCHLD) {
      pending.childEnded = true;
    } else {
      pending.endRequested = true;
    }
  }
  return pending;
}

}  // namespace k5::runner
