#pragma once

namespace k5::runner {

// The signals the runner waits for, delivered as a readable descriptor so that one poll
// covers them and the server's pipe: SIGCHLD for a step process that ended, SIGTERM,
// SIGINT and SIGHUP for a request to end the runner. They are blocked for the life of the
// object; a started step must unblock them before it runs its command.
class SignalEvents final {
 public:
  struct Pending {
    bool childEnded = false;
    bool endRequested = false;
  };

  SignalEvents();
  ~SignalEvents();
  SignalEvents(const SignalEvents&) = delete;
  SignalEvents& operator=(const SignalEvents&) = delete;

  int fd() const { return fd_; }
  // Takes every signal that has arrived so far; returns at once when none has.
  Pending Take();

 private:
  int fd_ = -1;
};

}  // namespace k5::runner
