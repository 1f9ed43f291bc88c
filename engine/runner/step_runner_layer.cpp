#include "engine/runner/step_runner_layer.h"

#include <algorithm>
#include <cerrno>
#include <span>
#include <system_error>
#include <utility>

#include "core/text/app_error.h"
#include "platform/process_group.h"

namespace k5 {
namespace {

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

int32_t TextLength(const std::string& text) { return static_cast<int32_t>(text.size()); }

}  // namespace

PipeStepRunnerLink::PipeStepRunnerLink(const std::string& programFolder, StepRunnerLimits limits)
    : stepRunnerPath_(programFolder + "/VIDOZA"), limits_(limits) {}

PipeStepRunnerLink::~PipeStepRunnerLink() {
  for (SlotEntry& entry : slots_) EndRunner(entry);
}

bool PipeStepRunnerLink::LaunchStepRunner(int slot, const runner::StartRecord& record,
                                          const StepTexts& texts) {
  SlotEntry& entry = Entry(slot);
  // A runner that never reported its end gives way to the next step's.
  EndRunner(entry);
  entry.lostReason.reset();
  entry.lastUsage = {};

  runner::StartRecord sent = record;
  sent.commandLength = TextLength(texts.command);
  sent.fileRcLength = TextLength(texts.fileRc);
  sent.environLength = TextLength(texts.environ);
  // Every step runs as the server's own user, so the runner gets no password.
  sent.password.clear();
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
  request_ = runner::MakeRequest(code, value.value_or(request_.value));
  if (!entry.lostReason && !entry.process.Running()) {
    Lose(entry, "no step runner is running in the slot");
  }
  return entry.lostReason ? LostReply(entry) : RequestExchange(entry);
}

void PipeStepRunnerLink::CloseStepRunner(int slot) { EndRunner(Entry(slot)); }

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
  if (const int error = entry.process.Start(stepRunnerPath_)) {
    Lose(entry, "cannot start " + stepRunnerPath_ + ": " + std::generic_category().message(error));
    return false;
  }
  return true;
}

bool PipeStepRunnerLink::StartExchange(SlotEntry& entry, const runner::StartRecord& record,
                                       const StepTexts& texts) {
  const platform::Deadline deadline = ExchangeDeadline();
  const auto recordBytes = runner::EncodeStartRecord(record);
  if (const int32_t error =
          ErrorOf(platform::WriteAll(entry.process.input(), recordBytes, deadline))) {
    Lose(entry, Describe("sending the start record", error, limits_.exchange));
    return false;
  }
  for (const auto& [name, text] :
       {std::pair{"command", &texts.command}, std::pair{"return-code file", &texts.fileRc},
        std::pair{"environment", &texts.environ}}) {
    if (text->empty()) continue;
    const int32_t written = WritePipeString(entry.process.input(), *text, deadline);
    if (written <= 0) {
      Lose(entry,
           Describe(std::string("sending the ") + name + " text", -written, limits_.exchange));
      return false;
    }
  }
  std::array<uint8_t, runner::kStartReplySize> reply;
  if (const int32_t error =
          ErrorOf(platform::ReadExactly(entry.process.output(), reply, deadline))) {
    Lose(entry, Describe("reading the start reply", error, limits_.exchange));
    return false;
  }
  // The reply names the started step's process, which leads a group of its own below the runner.
  const runner::StartReply started = runner::DecodeStartReply(reply);
  if (started.values[1] == 1 &&
      platform::IsChildGroupLeader(started.values[0], entry.process.pid())) {
    entry.stepGroup = started.values[0];
  }
  return true;
}

RunnerReply PipeStepRunnerLink::RequestExchange(SlotEntry& entry) {
  const platform::Deadline deadline = ExchangeDeadline();
  const auto requestBytes = runner::EncodeRequest(request_);
  if (const int32_t error =
          ErrorOf(platform::WriteAll(entry.process.input(), requestBytes, deadline))) {
    Lose(entry, Describe(SendingRequest(request_), error, limits_.exchange));
    return LostReply(entry);
  }
  std::array<uint8_t, runner::kStatusReplySize> statusBytes;
  if (const int32_t error =
          ErrorOf(platform::ReadExactly(entry.process.output(), statusBytes, deadline))) {
    Lose(entry, Describe("reading the status reply", error, limits_.exchange));
    return LostReply(entry);
  }
  RunnerReply reply{runner::DecodeStatusReply(statusBytes), {}};
  const int32_t length = reply.status.textLength;
  if (length > limits_.maxTextLength) {
    Lose(entry, "the reply announces " + std::to_string(length) + " bytes of text, over the " +
                    std::to_string(limits_.maxTextLength) + " allowed");
    return LostReply(entry);
  }
  if (length > 0) {
    const int32_t read = ReadPipeString(entry.process.output(), length, reply.text, deadline);
    if (read <= 0) {
      Lose(entry, Describe("reading the reply text", -read, limits_.exchange));
      return LostReply(entry);
    }
  }
  if (reply.status.usageValid == 1) entry.lastUsage = reply.status;
  if (reply.status.state == runner::kStateEnding) {
    // The runner has ended its step's whole tree before it said so.
    entry.stepGroup = 0;
    EndRunner(entry);
  }
  return reply;
}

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

int32_t PipeStepRunnerLink::ReadPipeString(int fd, int32_t length, std::string& text,
                                           platform::Deadline deadline) {
  text.clear();
  const auto wanted = static_cast<size_t>(length);
  while (text.size() < wanted) {
    const auto chunk =
        std::span(transferBuffer_).first(std::min(transferBuffer_.size(), wanted - text.size()));
    const platform::PipeTransfer transfer = platform::ReadExactly(fd, chunk, deadline);
    text.append(reinterpret_cast<const char*>(chunk.data()), transfer.count);
    if (const int32_t error = ErrorOf(transfer)) return -error;
  }
  return length;
}

void PipeStepRunnerLink::EndRunner(SlotEntry& entry) {
  entry.process.End(limits_.exit);
  // Only once the runner is gone: it may still be ending the group itself until then.
  platform::KillProcessGroup(std::exchange(entry.stepGroup, 0));
}

void PipeStepRunnerLink::Lose(SlotEntry& entry, std::string reason) {
  entry.lostReason = std::move(reason);
  EndRunner(entry);
}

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

platform::Deadline PipeStepRunnerLink::ExchangeDeadline() const {
  return std::chrono::steady_clock::now() + limits_.exchange;
}

}  // namespace k5
