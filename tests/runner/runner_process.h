#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "runner/record_codec.h"

namespace k5::runner::test {

// The three texts sent after the start record.
struct StepTextsToSend {
  std::string command;
  std::string fileRc;
  std::string environ;
};

struct Answer {
  StatusReply reply;
  std::string text;
  bool received = false;
};

// The real runner program, started on two pipes and spoken to as the server speaks to it.
// Every read has a bound, so a runner that does not answer fails the test instead of hanging it.
class RunnerProcess final {
 public:
  // Starts the runner and sends it the record (text lengths filled in) and the texts, then
  // reads the start reply.
  RunnerProcess(StartRecord record, const StepTextsToSend& texts);
  // Ends a runner still running: its input closed first, killed when it does not end.
  ~RunnerProcess();
  RunnerProcess(const RunnerProcess&) = delete;
  RunnerProcess& operator=(const RunnerProcess&) = delete;

  pid_t pid() const { return pid_; }
  const std::optional<StartReply>& startReply() const { return startReply_; }
  // The step's process id from the start reply (leader of the step's session).
  pid_t stepPid() const;

  Answer Exchange(std::string_view code, int32_t value = 0);
  // Repeats the request while the runner answers busy, as the server does.
  Answer ExchangeWhileBusy(std::string_view code);
  // Polls "STAT" until the step has ended (State 4 or more).
  Answer StatUntilEnded();

  void CloseInput();
  // The runner's exit status once it has ended within the bound; none otherwise.
  std::optional<int> WaitExit(std::chrono::milliseconds bound = std::chrono::seconds(20));

 private:
  bool Read(void* buffer, size_t size);

  pid_t pid_ = -1;
  int toRunner_ = -1;
  int fromRunner_ = -1;
  std::optional<StartReply> startReply_;
  std::optional<int> exitStatus_;
};

// A start record as the server fills it for step 1 of task 42, its output file in the folder.
StartRecord RecordForFolder(const std::string& runFolder);

}  // namespace k5::runner::test
