/*
 * Serves one step over two pipes, from its start input to its end. RunStepRunner prepares the
 * process and reads the start input, then hands the session to RunnerLoop, which waits in poll for
 * the server's bytes, a signal or the kill deadline. Bytes gather in pending_ until a request is
 * whole; Answer acts on the step, and a status reply goes out through Deliver. A false result
 * travels back up these calls and ends Run, and by then the step has been finished.
 */
#include "runner/runner_loop.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <limits>
#include <optional>
#include <string>

#include "runner/pipe_io.h"
#include "runner/record_codec.h"
#include "runner/signal_events.h"
#include "runner/start_input.h"
#include "runner/step_environment.h"
#include "runner/step_session.h"

namespace k5::runner {

namespace {

constexpr int32_t kResultDone = 0;
constexpr int32_t kResultUnknownCode = -1;
constexpr int32_t kTextBusy = -1;
constexpr std::string_view kReplyName = "VIDOZA";

class RunnerLoop final {
 public:
  RunnerLoop(int input, int output, const StartRecord& record, StepSession& step,
             SignalEvents& signals)
      : input_(input), output_(output), record_(record), step_(step), signals_(signals) {}

  bool SendStartReply() {
    StartReply reply;
    // A step that did not start is told by two zeros here, not by a failed send; the loop still
    // runs and answers requests.
    reply.values = {step_.started() ? step_.pid() : 0, step_.started() ? 1 : 0, record_.taskNumber,
                    record_.stepNumber};
    reply.text = std::string(kReplyName);
    const auto bytes = EncodeStartReply(reply);
    return WriteAll(output_, bytes.data(), bytes.size());
  }

  void Run() {
    for (;;) {
      std::array<pollfd, 2> fds{{{input_, POLLIN, 0}, {signals_.fd(), POLLIN, 0}}};
      if (poll(fds.data(), fds.size(), PollTimeout()) < 0 && errno != EINTR) {
        return EndStep();
      }
      // Taken on every round, whatever woke poll, because Take does not block.
      const SignalEvents::Pending pending = signals_.Take();
      if (pending.childEnded) {
        step_.ReapChildren();
      }
      if (pending.endRequested) {
        return EndStep();
      }
      // Tested on every round and not just after a timeout, so a steady flow of requests cannot
      // put the deadline off.
      if (step_.killDeadline() && StepSession::Clock::now() >= *step_.killDeadline()) {
        step_.KillRemaining();
      }
      // A hang-up is read as well: bytes still in the pipe are answered first, and the read of 0
      // bytes after them ends the step.
      if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !TakeInput()) {
        return;
      }
    }
  }

 private:
  int PollTimeout() const {
    if (!step_.killDeadline()) {
      return -1;
    }
    // Rounded up, since 0.4 ms cut to 0 would make the loop spin until the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*step_.killDeadline() -
                                                                   StepSession::Clock::now());
    // A deadline already past gives 0, so poll returns at once. With 90 s left poll waits 60 s,
    // and the next round works out the rest.
    return static_cast<int>(std::clamp<int64_t>(left.count(), 0, 60'000));
  }

  // Reads what the server sent and answers every whole request in it; false once the
  // conversation is over.
  bool TakeInput() {
    char chunk[256];
    const ssize_t got = read(input_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) {
      return true;
    }
    if (got <= 0) {
      // The server has gone: nobody will ask for the step any more.
      EndStep();
      return false;
    }
    pending_.append(chunk, static_cast<size_t>(got));
    // One read may bring several requests or part of one: 20 bytes give two answers and leave 4
    // bytes for the next read.
    while (pending_.size() >= kRequestSize) {
      std::array<uint8_t, kRequestSize> bytes{};
      std::copy_n(pending_.begin(), kRequestSize, bytes.begin());
      pending_.erase(0, kRequestSize);
      if (!Answer(DecodeRequest(bytes))) {
        return false;
      }
    }
    return true;
  }

  bool Answer(const Request& request) {
    // Requests from one read are answered without going back to poll, so children that ended
    // meanwhile are reaped here, before the reply is filled.
    step_.ReapChildren();
    const std::string_view code = CodeOf(request);
    if (code == kCodeStat) {
      return Reply(kResultDone);
    }
    if (code == kCodeStop) {
      return step_.Stop() ? Reply(kResultDone) : ReplyBusy();
    }
    if (code == kCodeStart) {
      return step_.Continue() ? Reply(kResultDone) : ReplyBusy();
    }
    if (code == kCodePriority) {
      step_.SetPriority(request.value);
      return Reply(kResultDone);
    }
    if (code == kCodeDiagnostic) {
      step_.WriteDiagnostic();
      return Reply(kResultDone);
    }
    if (code == kCodeKill) {
      step_.BeginKill();
      return Reply(kResultDone);
    }
    if (code == kCodeEnd) {
      // Finish comes first, so that the usage, return code and text sent are those read after it.
      step_.Finish();
      Send(FilledReply(kResultDone, kStateEnding), step_.EndText());
      return false;
    }
    return Reply(kResultUnknownCode);
  }

  StatusReply FilledReply(int32_t result, uint8_t state) {
    const TreeUsage& usage = step_.SampleUsage();
    StatusReply reply;
    reply.head = {step_.started() ? step_.pid() : 0, record_.taskNumber, record_.stepNumber, 0};
    reply.cpuTime1 = usage.kernelTime;
    reply.cpuTime2 = usage.userTime;
    reply.peakMemoryKB =
        static_cast<int32_t>(std::min<int64_t>(usage.peakKB, std::numeric_limits<int32_t>::max()));
    // The unsigned count is capped before the cast, which could otherwise turn it negative. A
    // count of 1,234 is sent as 12,340,000.
    reply.ioCountScaled = CurrencyFromCount(static_cast<int64_t>(
        std::min<uint64_t>(usage.ioCount, std::numeric_limits<int64_t>::max())));
    reply.result = result;
    reply.returnCode = step_.ReturnCode();
    reply.usageValid = 1;
    reply.state = state;
    return reply;
  }

  bool Reply(int32_t result) { return Send(FilledReply(result, step_.State()), {}); }

  bool ReplyBusy() {
    StatusReply reply = FilledReply(kResultBusy, step_.State());
    // Goes straight to Deliver, because Send would overwrite the -1 with the length of the empty
    // text.
    reply.textLength = kTextBusy;
    return Deliver(reply, {});
  }

  bool Send(StatusReply reply, const std::string& text) {
    reply.textLength = static_cast<int32_t>(text.size());
    return Deliver(reply, text);
  }

  // A reply that cannot be delivered means the server has gone.
  bool Deliver(const StatusReply& reply, const std::string& text) {
    // The fixed part goes first, as its textLength tells the reader how many bytes follow.
    const auto bytes = EncodeStatusReply(reply);
    if (WriteAll(output_, bytes.data(), bytes.size()) &&
        WriteAll(output_, text.data(), text.size())) {
      return true;
    }
    EndStep();
    return false;
  }

  // The way out when no further request can be served: poll failed, an end signal came, the input
  // closed or a reply could not be written.
  void EndStep() {
    step_.BeginKill();
    step_.Finish();
  }

  const int input_;
  const int output_;
  const StartRecord& record_;
  StepSession& step_;
  SignalEvents& signals_;
  std::string pending_;
};

}  // namespace

int RunStepRunner(int input, int output) {
  // A server that has gone shows as a failed write, not as a fatal signal.
  signal(SIGPIPE, SIG_IGN);
  // Descendants that outlive their parent come to the runner, which accounts for and reaps them.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  // Taken out before anything reads the environment for the step.
  const std::optional<mode_t> stepUmask = TakeStepUmask();
  // Made before the step, so that the SIGCHLD of a very short step waits in the descriptor until
  // Run polls.
  SignalEvents signals;

  const std::optional<StartInput> start = ReadStartInput(input);
  if (!start) {
    return 1;
  }
  StepSession step(start->record, start->texts, signals, stepUmask);
  RunnerLoop loop(input, output, start->record, step, signals);
  if (!loop.SendStartReply()) {
    step.BeginKill();
    step.Finish();
    return 1;
  }
  loop.Run();
  return 0;
}

}  // namespace k5::runner
