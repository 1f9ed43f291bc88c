#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/step_runner_link.h"
#include "platform/runner_process.h"
#include "runner/record_codec.h"

namespace k5 {

// How long the server waits for a step runner. No wait holds the server for more than about a
// second: a runner late with a reply is asked again at the next exchange, and lost only once
// it has missed so many in a row.
struct StepRunnerLimits {
  std::chrono::milliseconds reply{500};  // the reply to a request
  // The start reply, which follows the step's start, and the reply to "END ", which ends the
  // step's tree first. A runner late with it, or with the reply to "KILL", is lost at once:
  // its step is being ended anyway.
  std::chrono::milliseconds endingReply{1000};
  int missedReplies = 5;                // replies missed in a row that lose the runner
  std::chrono::milliseconds exit{500};  // the runner's exit once it said its step has ended
  // What a lost runner left behind is looked for so long.
  std::chrono::milliseconds leftovers{250};
};

// The step runners of the job slots, one process per running step, spoken to over its two
// pipes. Every transfer is whole and within the limits; a runner that fails is ended with
// whatever its step left, and from then on answered for, with a reply that ends its step.
class PipeStepRunnerLink final : public StepRunnerLink {
 public:
  static constexpr int32_t kLostReturnCode = 127;
  static constexpr std::string_view kLostText = "Step runner lost: ";

  // The runner is "VIDOZA" in the program folder (given without a trailing slash); its steps
  // get the umask `stepUmask`.
  explicit PipeStepRunnerLink(const std::string& programFolder, StepRunnerLimits limits = {},
                              mode_t stepUmask = 022);
  ~PipeStepRunnerLink() override;
  PipeStepRunnerLink(const PipeStepRunnerLink&) = delete;
  PipeStepRunnerLink& operator=(const PipeStepRunnerLink&) = delete;

  const std::string& StepRunnerPath() const { return stepRunnerPath_; }

  bool LaunchStepRunner(int slot, const runner::StartRecord& record,
                        const StepTexts& texts) override;
  RunnerReply ExchangeWithStepRunner(int slot, std::string_view code,
                                     std::optional<int32_t> value = std::nullopt) override;
  void CloseStepRunner(int slot) override;
  bool IsLost(int slot) const override;

 private:
  struct SlotEntry {
    platform::RunnerProcess process;
    std::optional<std::string> lostReason;
    runner::StatusReply lastUsage;  // the last reply whose usage was valid
    pid_t stepGroup = 0;            // the started step's process group, until the runner ends it
    int32_t maxTextLength = 0;      // the text a reply may carry, as the start record bounds it
    int unanswered = 0;             // requests sent whose replies have not all been read
    int missed = 0;                 // replies missed in a row
    std::string received;           // what has come of replies not yet read whole
  };

  SlotEntry& Entry(int slot);
  const SlotEntry& Entry(int slot) const;

  bool CreateStepRunnerProcess(SlotEntry& entry);
  // The start exchange: the start record and texts out, the start reply in.
  bool StartExchange(SlotEntry& entry, const runner::StartRecord& record, const StepTexts& texts);
  // The request exchange: the request out, then the replies in up to the one to it, which is
  // the answer; the replies to requests answered late before it are passed over.
  RunnerReply RequestExchange(SlotEntry& entry);
  // The reply whose bytes have all come, taken out of what was received; none while it is
  // incomplete, or when it announces more text than allowed (the runner is then lost).
  std::optional<RunnerReply> TakeReply(SlotEntry& entry);
  // No reply to the request within its wait.
  RunnerReply Missed(SlotEntry& entry, std::chrono::milliseconds wait);
  // The bytes written or read, or the negated errno code (EPIPE when the other side closed,
  // ETIMEDOUT when the deadline passed).
  int32_t WritePipeString(int fd, std::string_view text, platform::Deadline deadline);

  // Ends the slot's runner after it said its step has ended.
  void EndRunner(SlotEntry& entry);
  // Kills the slot's runner at once, with what is left of its step: the step's process group,
  // and whatever of its tree came to the server.
  void KillRunner(SlotEntry& entry);
  void EndLeftovers();
  std::vector<pid_t> RunnerPids() const;
  // Kills the slot's runner for good; its exchanges are answered for from now on.
  void Lose(SlotEntry& entry, std::string reason);
  RunnerReply LostReply(const SlotEntry& entry) const;
  std::chrono::milliseconds ReplyWait() const;

  std::string stepRunnerPath_;
  StepRunnerLimits limits_;
  mode_t stepUmask_;
  runner::Request request_;
  std::array<SlotEntry, kMaxSlot + 1> slots_;
  std::array<uint8_t, 4096> transferBuffer_{};
};

}  // namespace k5
