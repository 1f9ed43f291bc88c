#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runner/record_codec.h"

namespace k5 {

// The step's three texts, sent to the runner right after the start record.
struct StepTexts {
  std::string command;
  std::string fileRc;
  std::string environ;
};

// A status reply with the text that followed it (empty when none did).
struct RunnerReply {
  runner::StatusReply status;
  std::string text;
  // No reply came in time: the status is empty (State 0, no figures). The runner has the
  // request still, and its reply is passed over when it comes.
  bool late = false;
};

// The server's conversation with the step runner of each job slot. Slots are 0 to
// kMaxSlot; any other number raises a subscript error.
class StepRunnerLink {
 public:
  static constexpr int kMaxSlot = 30;

  virtual ~StepRunnerLink() = default;

  // Starts the runner for the slot and sends it the record and texts; the record's text
  // lengths are filled here. False when the runner could not be started or did not take the
  // start: the slot's runner is then lost.
  virtual bool LaunchStepRunner(int slot, const runner::StartRecord& record,
                                const StepTexts& texts) = 0;
  // Sends the request `code` and answers the runner's reply. `value` replaces the request's
  // Value; without one it keeps what it last held (0 until the first). A runner that does not
  // answer in time is answered for with a late reply; one that misses too many, or the reply
  // that ends its step, is lost. A lost runner answers without I/O with a reply that ends the
  // step. A reply of State 5 ends the runner and closes the slot.
  virtual RunnerReply ExchangeWithStepRunner(int slot, std::string_view code,
                                             std::optional<int32_t> value = std::nullopt) = 0;
  // Ends the slot's runner and closes its handles; a closed slot is left alone.
  virtual void CloseStepRunner(int slot) = 0;
  // True once the slot's runner failed; stays so until the next launch in the slot.
  virtual bool IsLost(int slot) const = 0;
};

}  // namespace k5
