#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/step_runner_link.h"
#include "platform/runner_process.h"
#include "runner/record_codec.h"

namespace k5 {

// How long the server waits for a step runner, and how much text it takes from one.
struct StepRunnerLimits {
  std::chrono::milliseconds exchange{10'000};  // one whole exchange, the start or a request
  std::chrono::milliseconds exit{5'000};       // the runner's exit once its end is due
  int32_t maxTextLength = 1 << 20;             // a reply announcing more is a lost runner
};

// The step runners of the job slots, one process per running step, spoken to over its two
// pipes. Every transfer is whole and within the limits; a runner that fails once is ended and
// from then on answered for, with a reply that ends its step.
class PipeStepRunnerLink final : public StepRunnerLink {
 public:
  static constexpr int32_t kLostReturnCode = 127;
  static constexpr std::string_view kLostText = "Step runner lost: ";

  // The runner is "VIDOZA" in the program folder (given without a trailing slash).
  explicit PipeStepRunnerLink(const std::string& programFolder, StepRunnerLimits limits = {});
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
  };

  SlotEntry& Entry(int slot);
  const SlotEntry& Entry(int slot) const;

  bool CreateStepRunnerProcess(SlotEntry& entry);
  // The start exchange: the start record and texts out, the start reply in.
  bool StartExchange(SlotEntry& entry, const runner::StartRecord& record, const StepTexts& texts);
  // The request exchange: the request out, the status reply and its text in.
  RunnerReply RequestExchange(SlotEntry& entry);
  // The bytes written or read, or the negated errno code (EPIPE when the other side closed,
  // ETIMEDOUT when the deadline passed).
  int32_t WritePipeString(int fd, std::string_view text, platform::Deadline deadline);
  int32_t ReadPipeString(int fd, int32_t length, std::string& text, platform::Deadline deadline);

  // Ends the slot's runner. Unless the runner said that its step has ended, what is left of
  // the step's process group is killed: a runner that was killed, or had to be, leaves its
  // step running with nobody to end it.
  void EndRunner(SlotEntry& entry);
  // Ends the slot's runner for good; its exchanges are answered for from now on.
  void Lose(SlotEntry& entry, std::string reason);
  RunnerReply LostReply(const SlotEntry& entry) const;
  platform::Deadline ExchangeDeadline() const;

  std::string stepRunnerPath_;
  StepRunnerLimits limits_;
  runner::Request request_;
  std::array<SlotEntry, kMaxSlot + 1> slots_;
  std::array<uint8_t, 4096> transferBuffer_{};
};

}  // namespace k5
