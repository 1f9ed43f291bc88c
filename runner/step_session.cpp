#include "runner/step_session.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "runner/diagnostic_file.h"
#include "runner/nice_priority.h"
#include "runner/step_environment.h"
#include "runner/step_folders.h"
#include "runner/step_process.h"
#include "runner/tree_control.h"

namespace k5::runner {

namespace {

using std::chrono::milliseconds;

// From KILL to SIGKILL for what ignored SIGTERM.
constexpr milliseconds kKillGrace{2000};
// At the end: the time the tree gets to end by itself, then to end after SIGTERM, then the
// longest wait for killed processes to be gone. The server waits about a second for the reply
// to "END ", so the three stay well within it.
constexpr milliseconds kEndGrace{250};
constexpr milliseconds kTermGrace{250};
constexpr milliseconds kReapLimit{250};
// Processes that are not the runner's children end unseen; the tree is looked at again so often.
constexpr milliseconds kRescan{20};

TailBounds BoundsOf(const StartRecord& record) {
  TailBounds bounds;
  bounds.bufferWidth = record.bufferWidth;
  bounds.bufferHeight = record.bufferHeight;
  bounds.searchBlockSize = record.searchBlockSize;
  bounds.maxSearchSegment = record.maxSearchSegment;
  bounds.maxLineSize = record.maxLineSize;
  bounds.captureDelay = record.captureDelay;
  // The rest of what the server takes after a reply is the room for the runner's own words.
  bounds.maxTextLength = MaxReplyTextLength(record) - kRunnerNoteRoom;
  return bounds;
}

constexpr std::string_view kLineBreak = "\r\n";

}  // namespace

StepSession::StepSession(const StartRecord& record, const StepTexts& texts, SignalEvents& signals,
                         std::optional<mode_t> stepUmask)
    : record_(record),
      signals_(signals),
      returnCodeFile_(PathInFolder(texts.fileRc, WorkFolderFor(record.workDir, record.outputFile))),
      bounds_(BoundsOf(record)),
      runFolder_(RunFolderOf(record.outputFile)) {
  StepLaunch launch;
  launch.command = texts.command;
  launch.workFolder = WorkFolderFor(record.workDir, record.outputFile);
  launch.outputFile = record.outputFile;
  launch.environment = ApplyEnviron(::environ, texts.environText);
  launch.nice = NiceForCpuPriority(record.cpuPriority);
  launch.umask = stepUmask;
  StartedStep step = StartStep(launch);
  pid_ = step.pid;
  if (!started()) {
    failure_ = std::move(step.failure);
    ended_ = true;
    returnCode_ = kNotStartedCode;
  }
}

uint8_t StepSession::State() const {
  if (ended_) {
    return kStateEnded;
  }
  return held_ ? kStateHeld : kStateRunning;
}

void StepSession::ReapChildren() {
  int status = 0;
  pid_t child = 0;
  while ((child = waitpid(-1, &status, WNOHANG)) > 0 || (child < 0 && errno == EINTR)) {
    if (child == pid_ && !ended_) {
      ended_ = true;
      held_ = false;
      returnCode_ = returnCodeFile_.WrittenCode().value_or(ExitStatusCode(status));
    }
  }
}

const TreeUsage& StepSession::SampleUsage() { return usage_.Update(ScanTree()); }

bool StepSession::Stop() {
  Signal(SIGSTOP);
  if (!AllStopped(ScanTree())) {
    return false;
  }
  held_ = !ended_;
  return true;
}

bool StepSession::Continue() {
  Signal(SIGCONT);
  if (!NoneStopped(ScanTree())) {
    return false;
  }
  held_ = false;
  return true;
}

void StepSession::SetPriority(int32_t code) { SetTreeNice(ScanTree(), NiceForCpuPriority(code)); }

bool StepSession::WriteDiagnostic() {
  DiagnosticFacts facts;
  facts.taskNumber = record_.taskNumber;
  facts.stepNumber = record_.stepNumber;
  facts.stepPid = pid_;
  facts.state = ended_ ? "Ended" : (held_ ? "Held" : "Running");
  facts.taken = std::time(nullptr);
  facts.ticksPerSecond = sysconf(_SC_CLK_TCK);
  facts.tree = ScanTree();
  facts.usage = usage_.Update(facts.tree);
  return WriteDiagnosticFile(runFolder_, DiagnosticText(facts));
}

void StepSession::BeginKill() {
  Signal(SIGTERM);
  // A stopped process only acts on SIGTERM once continued.
  Signal(SIGCONT);
  held_ = false;
  killDeadline_ = Clock::now() + kKillGrace;
}

void StepSession::KillRemaining() {
  Signal(SIGKILL);
  killDeadline_.reset();
}

void StepSession::Finish() {
  if (!WaitForTreeEnd(kEndGrace)) {
    Signal(SIGTERM);
    Signal(SIGCONT);
    if (!WaitForTreeEnd(kTermGrace)) {
      KillRemaining();
      WaitForTreeEnd(kReapLimit);
    }
  }
  killDeadline_.reset();
  ReapChildren();
  if (!ended_) {
    // The shell outlived even SIGKILL (stuck in the kernel): it counts as killed.
    ended_ = true;
    returnCode_ = 128 + SIGKILL;
  }
  SampleUsage();
}

std::string StepSession::EndText() const {
  std::string text;
  if (!failure_.empty()) {
    text = "Step could not be started: " + failure_;
    text.resize(std::min(text.size(), static_cast<size_t>(kRunnerNoteRoom) - kLineBreak.size()));
  }
  const std::string tail = OutputTail(record_.outputFile, bounds_);
  if (!text.empty() && !tail.empty()) {
    text += kLineBreak;
  }
  return text + tail;
}

std::vector<ProcessSample> StepSession::ScanTree() const {
  return ScanStepTree(getpid(), started() ? pid_ : 0);
}

void StepSession::Signal(int signal) {
  if (started()) {
    SignalTree(pid_, ScanTree(), signal);
  }
}

bool StepSession::WaitForTreeEnd(Clock::duration limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    ReapChildren();
    if (ScanTree().empty()) {
      return true;
    }
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left <= milliseconds::zero()) {
      return false;
    }
    pollfd child{signals_.fd(), POLLIN, 0};
    poll(&child, 1, static_cast<int>(std::min(left, kRescan).count()));
    // The runner is ending already; a request to end changes nothing.
    signals_.Take();
  }
}

}  // namespace k5::runner
