/*
 * Talks to one runner process per job slot over its input and output pipes. A launch resets the
 * slot, starts the process, sends the start record and texts and reads the start reply; later
 * exchanges send a request and take the replies in order, skipping those owed to earlier late
 * requests. A broken pipe, an oversized reply or too many missed ones goes through Lose, which
 * stores the reason and kills the runner. From then until the next launch the slot answers with a
 * reply built by LostReply. The request and the transfer buffer are shared by all slots, so
 * exchanges must not overlap.
 */
#include "engine/runner/step_runner_layer.h"

#include <algorithm>
#include <cerrno>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "core/text/app_error.h"
#include "platform/process_group.h"
#include "platform/runner_leftovers.h"

namespace k5 {
namespace {

// Folds the outcome of a transfer into one errno value, 0 for success. EPIPE and ETIMEDOUT stand
// for the closed and timed-out cases, which Describe words itself.
int32_t ErrorOf(const platform::PipeTransfer& transfer) {
  switch (transfer.status) {
    case platform::PipeStatus::kComplete:
      return 0;
    case platform::PipeStatus::kClosed:
      return EPIPE;
    case platform::PipeStatus::kTimedOut:
      return ETIMEDOUT;
    case platform::PipeStatus::kFailed:
      break;
  }
  return transfer.error;
}

// What went wrong, for the text of a lost runner.
std::string Describe(std::string_view stage, int error, std::chrono::milliseconds limit) {
  std::string how;
  if (error == EPIPE) {
    how = "the runner closed its pipe";
  } else if (error == ETIMEDOUT) {
    how = "no answer within " + std::to_string(limit.count()) + " ms";
  } else {
    how = std::generic_category().message(error);
  }
  return std::string(stage) + ": " + how;
}

std::string SendingRequest(const runner::Request& request) {
  return "sending the request \"" + std::string(runner::CodeOf(request)) + "\"";
}

std::string ReadingReply(const runner::Request& request) {
  return "reading the reply to \"" + std::string(runner::CodeOf(request)) + "\"";
}

// The requests that end the step: their replies cannot wait for a later exchange.
bool EndsTheStep(const runner::Request& request) {
  const std::string_view code = runner::CodeOf(request);
  return code == runner::kCodeKill || code == runner::kCodeEnd;
}

int32_t TextLength(const std::string& text) { return static_cast<int32_t>(text.size()); }

platform::Deadline After(std::chrono::milliseconds wait) {
  return std::chrono::steady_clock::now() + wait;
}

}  // namespace

PipeStepRunnerLink::PipeStepRunnerLink(const std::string& programFolder, StepRunnerLimits limits,
                                       mode_t stepUmask)
    : stepRunnerPath_(programFolder + "/VIDOZA"), limits_(limits), stepUmask_(stepUmask) {}

PipeStepRunnerLink::~PipeStepRunnerLink() {
  for (SlotEntry& entry : slots_) {
    entry.process.End(limits_.exit);
    platform::KillProcessGroup(std::exchange(entry.stepGroup, 0));
  }
  EndLeftovers();
}

bool PipeStepRunnerLink::LaunchStepRunner(int slot, const runner::StartRecord& record,
                                          const StepTexts& texts) {
  SlotEntry& entry = Entry(slot);
  // A runner that never reported its end gives way to the next step's.
  if (entry.process.Running()) KillRunner(entry);
  // Drops what the last step left in the slot: the lost reason, unread bytes, request counts and
  // last usage. A stale byte or count would pair the new runner's replies with the wrong requests.
  entry = {};
  platform::ReapEndedChildren(RunnerPids());

  runner::StartRecord sent = record;
  sent.commandLength = TextLength(texts.command);
  sent.fileRcLength = TextLength(texts.fileRc);
  sent.environLength = TextLength(texts.environ);
  // Every step runs as the server's own user, so the runner gets no password.
  sent.password.clear();
  entry.maxTextLength = runner::MaxReplyTextLength(sent);
  // A cut path would send the step's files elsewhere.
  for (const auto& [name, path] :
       {std::pair{"working folder", &sent.workDir}, std::pair{"step output file", &sent.outputFile},
        std::pair{"user folder", &sent.userFolder}}) {
    if (!runner::FitsField(*path, runner::kPathWidth)) {
      Lose(entry, std::string("the ") + name + " is longer than " +
                      std::to_string(runner::kPathWidth) + " bytes");
      return false;
    }
  }
  return CreateStepRunnerProcess(entry) && StartExchange(entry, sent, texts);
}

RunnerReply PipeStepRunnerLink::ExchangeWithStepRunner(int slot, std::string_view code,
                                                       std::optional<int32_t> value) {
  SlotEntry& entry = Entry(slot);
  // Without a value the request repeats that of the previous request, whichever slot it went to,
  // since request_ is shared.
  request_ = runner::MakeRequest(code, value.value_or(request_.value));
  if (!entry.lostReason && !entry.process.Running()) {
    Lose(entry, "no step runner is running in the slot");
  }
  return entry.lostReason ? LostReply(entry) : RequestExchange(entry);
}

void PipeStepRunnerLink::CloseStepRunner(int slot) {
  SlotEntry& entry = Entry(slot);
  if (entry.process.Running()) KillRunner(entry);
}

bool PipeStepRunnerLink::IsLost(int slot) const { return Entry(slot).lostReason.has_value(); }

PipeStepRunnerLink::SlotEntry& PipeStepRunnerLink::Entry(int slot) {
  if (slot < 0 || slot > kMaxSlot) throw AppError::Subscript();
  return slots_[static_cast<size_t>(slot)];
}

const PipeStepRunnerLink::SlotEntry& PipeStepRunnerLink::Entry(int slot) const {
  if (slot < 0 || slot > kMaxSlot) throw AppError::Subscript();
  return slots_[static_cast<size_t>(slot)];
}

bool PipeStepRunnerLink::CreateStepRunnerProcess(SlotEntry& entry) {
  if (const int error = entry.process.Start(stepRunnerPath_, stepUmask_)) {
    Lose(entry, "cannot start " + stepRunnerPath_ + ": " + std::generic_category().message(error));
    return false;
  }
  return true;
}

bool PipeStepRunnerLink::StartExchange(SlotEntry& entry, const runner::StartRecord& record,
                                       const StepTexts& texts) {
  // One deadline spans the record, the texts and the reply, so the limit holds for the whole
  // exchange and not for each transfer.
  const platform::Deadline deadline = After(limits_.endingReply);
  const auto recordBytes = runner::EncodeStartRecord(record);
  if (const int32_t error =
          ErrorOf(platform::WriteAll(entry.process.input(), recordBytes, deadline))) {
    Lose(entry, Describe("sending the start record", error, limits_.endingReply));
    return false;
  }
  for (const auto& [name, text] :
       {std::pair{"command", &texts.command}, std::pair{"return-code file", &texts.fileRc},
        std::pair{"environment", &texts.environ}}) {
    // For an empty text WritePipeString would return 0, which the test below takes as a failure.
    // The record has already announced a length of 0 for it.
    if (text->empty()) continue;
    const int32_t written = WritePipeString(entry.process.input(), *text, deadline);
    if (written <= 0) {
      Lose(entry,
           Describe(std::string("sending the ") + name + " text", -written, limits_.endingReply));
      return false;
    }
  }
  std::array<uint8_t, runner::kStartReplySize> reply;
  if (const int32_t error =
          ErrorOf(platform::ReadExactly(entry.process.output(), reply, deadline))) {
    Lose(entry, Describe("reading the start reply", error, limits_.endingReply));
    return false;
  }
  // The reply names the started step's process, which leads a group of its own below the runner.
  const runner::StartReply started = runner::DecodeStartReply(reply);
  // Kept only when the process is confirmed as leader of a group below this runner:
  // KillProcessGroup is later given this number, and a wrong one could hit other processes.
  // Otherwise the launch still succeeds, with no group recorded.
  if (started.values[1] == 1 &&
      platform::IsChildGroupLeader(started.values[0], entry.process.pid())) {
    entry.stepGroup = started.values[0];
  }
  return true;
}

RunnerReply PipeStepRunnerLink::RequestExchange(SlotEntry& entry) {
  const std::chrono::milliseconds wait = ReplyWait();
  const platform::Deadline deadline = After(wait);
  const auto requestBytes = runner::EncodeRequest(request_);
  if (const int32_t error =
          ErrorOf(platform::WriteAll(entry.process.input(), requestBytes, deadline))) {
    Lose(entry, Describe(SendingRequest(request_), error, wait));
    return LostReply(entry);
  }
  // Counted once the request is fully written. If one earlier request is still owed a reply, this
  // makes 2: the first reply lowers it to 1 and is skipped, the second lowers it to 0 and is
  // returned.
  ++entry.unanswered;
  for (;;) {
    while (std::optional<RunnerReply> reply = TakeReply(entry)) {
      // Taken from skipped replies too, so that a later LostReply has the newest valid figures.
      if (reply->status.usageValid == 1) entry.lastUsage = reply->status;
      // The replies come in the order of the requests; only the last one's is the answer.
      if (--entry.unanswered > 0) continue;
      entry.missed = 0;
      if (reply->status.state == runner::kStateEnding) {
        // The runner has ended its step's whole tree before it said so.
        entry.stepGroup = 0;
        EndRunner(entry);
      }
      return *reply;
    }
    // TakeReply also returns nothing when it gave up the runner over an oversized text; reading on
    // would use the pipe of a killed runner.
    if (entry.lostReason) return LostReply(entry);
    const platform::PipeTransfer read =
        platform::ReadSome(entry.process.output(), transferBuffer_, deadline);
    // Stored before the status is judged: the part of a reply that came in before a timeout is
    // completed by a later exchange.
    entry.received.append(reinterpret_cast<const char*>(transferBuffer_.data()), read.count);
    if (read.status == platform::PipeStatus::kTimedOut) return Missed(entry, wait);
    if (const int32_t error = ErrorOf(read)) {
      Lose(entry, Describe(ReadingReply(request_), error, wait));
      return LostReply(entry);
    }
  }
}

std::optional<RunnerReply> PipeStepRunnerLink::TakeReply(SlotEntry& entry) {
  if (entry.lostReason || entry.received.size() < runner::kStatusReplySize) return std::nullopt;
  const auto head =
      std::span(reinterpret_cast<const uint8_t*>(entry.received.data()), runner::kStatusReplySize)
          .first<runner::kStatusReplySize>();
  RunnerReply reply{runner::DecodeStatusReply(head), {}};
  const int32_t length = reply.status.textLength;
  // Checked before waiting for the text, so a wrong length cannot make the buffer grow without
  // bound.
  if (length > entry.maxTextLength) {
    Lose(entry, "the reply announces " + std::to_string(length) + " bytes of text, over the " +
                    std::to_string(entry.maxTextLength) + " allowed");
    return std::nullopt;
  }
  // A length of -1, as in a busy reply, counts as no text; without the max the cast would turn it
  // into a huge size.
  const size_t whole = runner::kStatusReplySize + static_cast<size_t>(std::max(length, 0));
  if (entry.received.size() < whole) return std::nullopt;
  reply.text = entry.received.substr(runner::kStatusReplySize, whole - runner::kStatusReplySize);
  entry.received.erase(0, whole);
  return reply;
}

// The count of unanswered requests stays raised, so the overdue reply is skipped when it comes.
// With a limit of 3, the first two misses give a late reply and the third in a row loses the
// runner; a request that ends the step loses it at the first miss.
RunnerReply PipeStepRunnerLink::Missed(SlotEntry& entry, std::chrono::milliseconds wait) {
  if (EndsTheStep(request_)) {
    Lose(entry, Describe(ReadingReply(request_), ETIMEDOUT, wait));
    return LostReply(entry);
  }
  if (++entry.missed >= limits_.missedReplies) {
    Lose(entry, "no answer to " + std::to_string(entry.missed) +
                    " requests in a row, each within " + std::to_string(wait.count()) + " ms");
    return LostReply(entry);
  }
  RunnerReply late;
  late.late = true;
  return late;
}

// Returns the number of bytes sent, or the negated errno on failure, which StartExchange negates
// back. The transfer buffer only sets the chunk size here: if it held 4096 bytes, a text of 10000
// would go out as 4096, 4096 and 1808.
int32_t PipeStepRunnerLink::WritePipeString(int fd, std::string_view text,
                                            platform::Deadline deadline) {
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  int32_t total = 0;
  for (size_t position = 0; position < bytes.size(); position += transferBuffer_.size()) {
    const auto chunk =
        bytes.subspan(position, std::min(transferBuffer_.size(), bytes.size() - position));
    if (const int32_t error = ErrorOf(platform::WriteAll(fd, chunk, deadline))) return -error;
    total += static_cast<int32_t>(chunk.size());
  }
  return total;
}

void PipeStepRunnerLink::EndRunner(SlotEntry& entry) {
  entry.process.End(limits_.exit);
  // Only once the runner is gone: it may still be ending the group itself until then.
  platform::KillProcessGroup(std::exchange(entry.stepGroup, 0));
  platform::ReapEndedChildren(RunnerPids());
}

void PipeStepRunnerLink::KillRunner(SlotEntry& entry) {
  entry.process.Kill();
  // The exchange leaves 0 behind, so a later call does not signal a number that the system may
  // have given to other processes.
  platform::KillProcessGroup(std::exchange(entry.stepGroup, 0));
  EndLeftovers();
}

std::vector<pid_t> PipeStepRunnerLink::RunnerPids() const {
  std::vector<pid_t> runners;
  for (const SlotEntry& entry : slots_) {
    if (entry.process.Running()) runners.push_back(entry.process.pid());
  }
  return runners;
}

void PipeStepRunnerLink::EndLeftovers() {
  platform::EndRunnerLeftovers(RunnerPids(), After(limits_.leftovers));
}

// The reason stays until the next launch resets the entry. KillRunner is called even when no
// process could be started.
void PipeStepRunnerLink::Lose(SlotEntry& entry, std::string reason) {
  entry.lostReason = std::move(reason);
  KillRunner(entry);
}

// Needs lostReason to be set. State, return code and text present the loss as an ended step, so
// callers can take their usual path; the usage figures are those of the last reply that had valid
// ones.
RunnerReply PipeStepRunnerLink::LostReply(const SlotEntry& entry) const {
  RunnerReply reply;
  runner::StatusReply& status = reply.status;
  status.cpuTime1 = entry.lastUsage.cpuTime1;
  status.cpuTime2 = entry.lastUsage.cpuTime2;
  status.peakMemoryKB = entry.lastUsage.peakMemoryKB;
  status.ioCountScaled = entry.lastUsage.ioCountScaled;
  status.usageValid = entry.lastUsage.usageValid;
  status.state =
      runner::CodeOf(request_) == runner::kCodeEnd ? runner::kStateEnding : runner::kStateEnded;
  status.returnCode = kLostReturnCode;
  reply.text = std::string(kLostText) + *entry.lostReason;
  status.textLength = TextLength(reply.text);
  return reply;
}

std::chrono::milliseconds PipeStepRunnerLink::ReplyWait() const {
  // The kill request keeps the ordinary limit; only the end request, whose reply brings the final
  // figures, waits by the ending limit.
  return runner::CodeOf(request_) == runner::kCodeEnd ? limits_.endingReply : limits_.reply;
}

}  // namespace k5
