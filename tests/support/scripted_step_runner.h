#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/step_runner_link.h"
#include "runner/record_codec.h"

namespace k5::test {

// A step-runner link that answers each slot's exchanges from a queue of replies the test sets,
// and records what was launched, sent and closed. An exchange with nothing queued fails the
// test and answers a reply that ends the step.
class ScriptedStepRunner final : public StepRunnerLink {
 public:
  struct Launch {
    int slot = 0;
    runner::StartRecord record;
    StepTexts texts;
  };
  struct Sent {
    int slot = 0;
    std::string code;
    int32_t value = 0;  // the request's Value as sent, kept from the last one given

    bool operator==(const Sent&) const = default;
  };

  // A reply in the given state, its text length set from the text.
  static RunnerReply Reply(uint8_t state, int32_t returnCode = 0, std::string text = {});

  void QueueReply(int slot, RunnerReply reply);
  // The slot's runner counts as lost from now on, as after a failed exchange.
  void MarkLost(int slot);

  bool LaunchStepRunner(int slot, const runner::StartRecord& record,
                        const StepTexts& texts) override;
  RunnerReply ExchangeWithStepRunner(int slot, std::string_view code,
                                     std::optional<int32_t> value = std::nullopt) override;
  void CloseStepRunner(int slot) override;
  bool IsLost(int slot) const override;

  bool launchSucceeds = true;  // what every launch answers
  // Runs as each runner starts, before the launch answers: what a crash then would leave.
  std::function<void(const Launch&)> onLaunch;
  std::vector<Launch> launches;
  std::vector<Sent> sent;
  std::vector<int> closes;

 private:
  std::map<int, std::deque<RunnerReply>> replies_;
  std::set<int> lost_;
  int32_t value_ = 0;
};

}  // namespace k5::test
