/*
 * Drives the real runner program over two pipes. The constructor spawns it, sends the start record
 * and the three texts, and reads the start reply; after that each Exchange writes one request and
 * reads one fixed-size status reply plus any text it announces. Requests and replies must stay in
 * step, since nothing in the stream marks where a message begins. The destructor closes the input,
 * waits, and kills the runner if it stays.
 */
#include "tests/runner/runner_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <stdexcept>
#include <thread>

namespace k5::runner::test {

namespace {

constexpr std::chrono::milliseconds kReplyBound{20000};

// A pipe may take only part of the data, so this loops until all is written. A size of zero
// succeeds at once, which lets empty step texts pass.
bool WriteWhole(int fd, const void* bytes, size_t size) {
  const auto* data = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t put = write(fd, data, size);
    if (put <= 0) {
      return false;
    }
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

RunnerProcess::RunnerProcess(StartRecord record, const StepTextsToSend& texts) {
  int input[2];
  int output[2];
  // Close-on-exec keeps the test's own pipe ends out of the runner. If it inherited the write end
  // of its input, it would not see end of file after CloseInput. The copies made by dup2 below do
  // not carry the flag and stay open.
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2 failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  const std::string program = KELDROMA_BIN_DIR "/VIDOZA";
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  // With this copy open here, a read would not see end of file when the runner ends.
  close(output[1]);
  toRunner_ = input[1];
  fromRunner_ = output[0];
  if (spawned != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + program);
  }

  // Replaces whatever lengths the caller set, since the runner can tell the three texts apart only
  // by these byte counts.
  record.commandLength = static_cast<int32_t>(texts.command.size());
  record.fileRcLength = static_cast<int32_t>(texts.fileRc.size());
  record.environLength = static_cast<int32_t>(texts.environ.size());
  const auto bytes = EncodeStartRecord(record);
  std::array<uint8_t, kStartReplySize> reply{};
  // The order is fixed: record, command, file name, environment. On a failure startReply_ stays
  // empty and nothing is thrown, so a test has to check it.
  if (WriteWhole(toRunner_, bytes.data(), bytes.size()) &&
      WriteWhole(toRunner_, texts.command.data(), texts.command.size()) &&
      WriteWhole(toRunner_, texts.fileRc.data(), texts.fileRc.size()) &&
      WriteWhole(toRunner_, texts.environ.data(), texts.environ.size()) &&
      Read(reply.data(), reply.size())) {
    startReply_ = DecodeStartReply(reply);
  }
}

RunnerProcess::~RunnerProcess() {
  CloseInput();
  // Closing the input first gives the runner a chance to end by itself. After a kill, waitpid
  // still has to collect it, or a zombie would remain.
  if (pid_ > 0 && !WaitExit()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (fromRunner_ >= 0) {
    close(fromRunner_);
  }
}

// Gives 0 when no start reply arrived.
pid_t RunnerProcess::stepPid() const { return startReply_ ? startReply_->values[0] : 0; }

Answer RunnerProcess::Exchange(std::string_view code, int32_t value) {
  Answer answer;
  const auto request = EncodeRequest(MakeRequest(code, value));
  std::array<uint8_t, kStatusReplySize> bytes{};
  if (toRunner_ < 0 || !WriteWhole(toRunner_, request.data(), request.size()) ||
      !Read(bytes.data(), bytes.size())) {
    return answer;
  }
  answer.reply = DecodeStatusReply(bytes);
  // A length of zero or -1 means no text follows, and reading anyway would wait for bytes that do
  // not come.
  if (answer.reply.textLength > 0) {
    answer.text.resize(static_cast<size_t>(answer.reply.textLength));
    if (!Read(answer.text.data(), answer.text.size())) {
      return answer;
    }
  }
  // Set last, so an answer whose text was cut off counts as not received even though its reply is
  // filled in.
  answer.received = true;
  return answer;
}

Answer RunnerProcess::ExchangeWhileBusy(std::string_view code) {
  for (;;) {
    Answer answer = Exchange(code);
    // Only busy together with a text length of -1 asks for a repeat; a busy result with any other
    // length is returned to the caller.
    if (!answer.received || answer.reply.result != kResultBusy || answer.reply.textLength != -1) {
      return answer;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Answer RunnerProcess::StatUntilEnded() {
  const auto deadline = std::chrono::steady_clock::now() + kReplyBound;
  for (;;) {
    Answer answer = Exchange(kCodeStat);
    // When time runs out the last answer is returned with received still true, so callers must
    // check the state as well.
    if (!answer.received || answer.reply.state >= kStateEnded ||
        std::chrono::steady_clock::now() >= deadline) {
      return answer;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void RunnerProcess::CloseInput() {
  if (toRunner_ >= 0) {
    close(toRunner_);
    toRunner_ = -1;
  }
}

std::optional<int> RunnerProcess::WaitExit(std::chrono::milliseconds bound) {
  // A process can be collected only once, so the first status is kept and later calls, the
  // destructor's included, return it.
  if (exitStatus_ || pid_ <= 0) {
    return exitStatus_;
  }
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // A signal maps to 128 plus its number, as a shell reports it.
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exitStatus_;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool RunnerProcess::Read(void* buffer, size_t size) {
  auto* bytes = static_cast<char*>(buffer);
  // One deadline covers the whole read, and each poll gets only what is left of it, so a runner
  // sending single bytes cannot stretch the wait.
  const auto deadline = std::chrono::steady_clock::now() + kReplyBound;
  while (size > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{fromRunner_, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      return false;
    }
    const ssize_t got = read(fromRunner_, bytes, size);
    // poll also wakes when the runner closes its end; read then returns 0 and the read fails at
    // once instead of waiting out the bound.
    if (got <= 0) {
      return false;
    }
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

// The text lengths are left unset because the RunnerProcess constructor fills them in. The "%K5S%"
// marker makes the step work in the output file's folder, which is runFolder.
StartRecord RecordForFolder(const std::string& runFolder) {
  StartRecord record;
  record.taskNumber = 42;
  record.stepNumber = 1;
  record.userName = "jsmith";
  record.taskName = "Backup";
  record.submitTime = "2024-05-01 12:00:00";
  record.workDir = "%K5S%";
  record.outputFile = runFolder + "/Step1.txt";
  record.userFolder = runFolder + "/";
  record.taskId = "000042";
  record.taskMaxRc = 8;
  record.taskJobRc = 1;
  record.stepMinRc = 1;
  record.stepMaxRc = 1;
  record.bufferWidth = 600;
  record.bufferHeight = 800;
  return record;
}

}  // namespace k5::runner::test
