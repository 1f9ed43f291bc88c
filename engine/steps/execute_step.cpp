#include "engine/steps/execute_step.h"

#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "core/classes/class_table.h"
#include "core/classes/job_slots.h"
#include "core/clock.h"
#include "core/files/active_report.h"
#include "core/files/queue_paths.h"
#include "core/files/run_folder_path.h"
#include "core/folders/run_folders.h"
#include "core/folders/task_info_file.h"
#include "core/folders/task_report.h"
#include "core/log/server_log.h"
#include "core/startup/settings_keys.h"
#include "core/step_runner_link.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/store/task_status.h"
#include "core/text/app_error.h"
#include "core/text/number_text.h"
#include "engine/steps/cpu_priority_text.h"
#include "engine/steps/engine_context.h"
#include "engine/steps/task_status_change.h"
#include "runner/record_codec.h"

namespace k5 {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kErrorSource = "ExecuteStep";
constexpr int kErrTaskIndexTaken = 80;
constexpr int kErrNoTaskIndex = 81;

// The start record and texts of one launch, with the notes of the caps that applied.
struct Launch {
  runner::StartRecord record;
  StepTexts texts;
  std::string notes;
};

// What the start wrote over before the launch: the task's step, and for a new run its
// status and start stamp.
struct StartMarks {
  std::string curStep;
  std::optional<std::string> status;
  std::string start;
};

// What a launch did before it failed, so that it can be undone.
struct PartialStart {
  bool reportOpened = false;
  bool slotTaken = false;
  std::optional<StartMarks> marked;
  bool runnerLaunched = false;
};

template <typename Int>
Int Narrow(int64_t value) {
  if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max()) {
    throw AppError::Overflow();
  }
  return static_cast<Int>(value);
}

void NoteCap(std::string& notes, const std::string& asked, const std::string& maximum) {
  notes.append(kCrLf).append(asked).append("!").append(kCrLf).append(maximum).append(")");
}

// A text longer than its field would reach the runner cut, naming another file or folder.
std::string FittingPath(std::string_view what, std::string path) {
  if (!runner::FitsField(path, runner::kPathWidth)) {
    throw std::runtime_error("The " + std::string(what) + " \"" + path + "\" is longer than " +
                             std::to_string(runner::kPathWidth) + " bytes.");
  }
  return path;
}

std::string UserFolder(const QueuePaths& paths, const std::string& domain,
                       const std::string& userName) {
  if (!IsSafePathPart(domain)) throw std::runtime_error(RefusedNameText("domain name", domain));
  if (!IsSafePathPart(userName)) throw std::runtime_error(RefusedNameText("user name", userName));
  return AddTrailingSlash(paths.QueuePath) + domain + "/" + userName + "/";
}

std::string StepOutputFile(const std::string& runFolder, int32_t stepNo) {
  const auto path = FileInRunFolder(runFolder, "Step" + std::to_string(stepNo) + ".txt");
  if (!path) throw std::runtime_error("The task has no run folder.");
  return *path;
}

class LaunchBuilder final {
 public:
  LaunchBuilder(const EngineContext& context, const std::string& taskKey,
                const std::string& stepKey)
      : context_(context), taskKey_(taskKey), stepKey_(stepKey) {}

  Launch Build(int32_t stepNo) const {
    Launch launch;
    runner::StartRecord& record = launch.record;
    const std::string userName = Task(field::kUserName);
    record.userFolder =
        FittingPath("user folder", UserFolder(context_.paths, Task(field::kDomain), userName));
    record.taskId = Task(field::kID);
    record.outputFile = FittingPath("step output file", StepOutputFile(Task(field::kRF), stepNo));
    record.windowLeft = -1;
    record.windowTop = -1;
    record.windowWidth = -1;
    record.windowHeight = -1;
    record.userName = userName;
    record.reserved.clear();
    // Every step runs as the server's own user, so the task's password stays in the store.
    record.password.clear();
    record.taskName = context_.lists.taskStore().Row(taskKey_).Text();
    record.taskNumber = ParseWhole<int32_t>(record.taskId);
    record.repCnt = ParseWhole<int32_t>(Task(field::kRepCnt));
    record.stepNumber = stepNo;
    record.consoleShowMode = Setting(setting::kConsMode);
    record.submitTime = Task(field::kSubTime);
    record.cpuPriority = CappedCpuPriority(launch.notes);
    record.searchBlockSize = Setting(setting::kSBS);
    record.maxSearchSegment = Narrow<int32_t>(int64_t{Setting(setting::kMSFS)} * 1024);
    record.maxLineSize = Setting(setting::kMLS);
    record.taskMaxRc = ParseWhole<int32_t>(Task(field::kMaxRC));
    record.taskJobRc = ParseWhole<int32_t>(Task(field::kJobRC));
    launch.texts = {Step(field::kCommand), Step(field::kFileRC), Step(field::kEnviron)};
    record.workDir = FittingPath("working directory", Step(field::kWorkDir));
    record.stepMinRc = ParseWhole<int32_t>(Step(field::kMinRC));
    record.stepMaxRc = ParseWhole<int32_t>(Step(field::kMaxRC));
    record.bufferWidth = CappedBufferSize(field::kBuffWidth, setting::kBufW,
                                          "Screen Buffer Size Width = ", launch.notes);
    record.bufferHeight = CappedBufferSize(field::kBuffHeight, setting::kBufH,
                                           "Screen Buffer Size Height = ", launch.notes);
    record.osVersionCode = context_.osVersionCode;
    record.captureDelay =
        Narrow<uint8_t>(Setting(setting::kCSEnabled)) == 1 ? Setting(setting::kCSTimeDelay) : -1;
    return launch;
  }

 private:
  std::string Task(std::string_view field) const {
    return context_.lists.GFL(kTaskStore, taskKey_, field);
  }
  std::string Step(std::string_view field) const {
    return context_.lists.GFL(kStepStore, stepKey_, field);
  }
  int32_t Setting(const SettingKey& key) const {
    return Narrow<int32_t>(ReadWholeSetting(context_.settings, key));
  }

  // The server's maximum wins over the class's: only one of them is noted.
  uint8_t CappedCpuPriority(std::string& notes) const {
    const auto cpu = ParseWhole<uint8_t>(Task(field::kCPU));
    const std::string qwp = ReadSetting(context_.settings, setting::kQWP);
    const auto serverMax = ParseWhole<uint8_t>(std::string_view(qwp).substr(qwp.empty() ? 0 : 1));
    const ClassTable& classes = context_.report.classes;
    const uint8_t classMax =
        classes.Class(classes.ClassIndex(Task(field::kClass))).ClassCpuPriority;
    const std::string asked = "CPU Priority = " + CpuPriorityText(cpu);
    if (cpu > serverMax) {
      NoteCap(notes, asked, "Setting To Maximum CPU Priority (" + CpuPriorityText(serverMax));
      return serverMax;
    }
    if (cpu > classMax) {
      NoteCap(notes, asked, "Setting To Maximum Class CPU Priority (" + CpuPriorityText(classMax));
      return classMax;
    }
    return cpu;
  }

  int32_t CappedBufferSize(std::string_view stepField, const SettingKey& maximumKey,
                           std::string_view label, std::string& notes) const {
    const auto size = ParseWhole<int32_t>(Step(stepField));
    const int32_t maximum = Setting(maximumKey);
    if (size <= maximum) return size;
    NoteCap(notes, std::string(label) + std::to_string(size),
            "Setting To Maximum Screen Buffer Size (" + std::to_string(maximum));
    return maximum;
  }

  const EngineContext& context_;
  const std::string& taskKey_;
  const std::string& stepKey_;
};

// The run's working copy of its report, filled from the report file and kept open in the slot.
void OpenActiveReport(const EngineContext& context, const std::string& taskKey, uint8_t slot) {
  const std::string runFolder = context.lists.GFL(kTaskStore, taskKey, field::kRF);
  const std::string jobReport = context.lists.GFL(kTaskStore, taskKey, field::kJobReport);
  const auto reportPath = TaskReportPath(runFolder, jobReport);
  const auto activePath = ActiveReportPath(runFolder, jobReport);
  if (!reportPath || !activePath) {
    throw std::runtime_error(RefusedNameText("report name", jobReport));
  }
  // Made afresh, so that a link planted at its name is replaced, never written through.
  std::filesystem::remove(*activePath);
  std::filesystem::copy_file(*reportPath, *activePath);
  ActiveReport& active = context.report.slots.ActiveReportFile(slot);
  if (!active.Open(*activePath)) throw std::runtime_error(active.LastError().message());
}

// Best effort: the failure that led here is logged already.
template <typename Action>
void Attempt(Action action) noexcept {
  try {
    action();
  } catch (...) {
  }
}

void UndoPartialStart(const EngineContext& context, const PartialStart& done,
                      const std::string& taskKey, const std::string& stepKey, uint8_t slot) {
  JobSlots& slots = context.report.slots;
  if (done.runnerLaunched) Attempt([&] { context.runner.CloseStepRunner(slot); });
  if (done.reportOpened) Attempt([&] { slots.ActiveReportFile(slot).Close(); });
  if (done.slotTaken) {
    slots.FreeJobIndex(slot);
    Attempt([&] { context.lists.WIN(kTaskStore, taskKey, field::kJobIndex, ""); });
  }
  if (done.marked || done.slotTaken) {
    Attempt(
        [&] { context.lists.WIN(kStepStore, stepKey, field::kStepStatus, step_status::kPending); });
  }
  if (const std::optional<StartMarks>& marks = done.marked) {
    Attempt([&] { context.lists.WIN(kTaskStore, taskKey, field::kCurStep, marks->curStep); });
    if (marks->status) {
      Attempt([&] { context.lists.WIN(kTaskStore, taskKey, field::kStatus, *marks->status); });
      Attempt([&] { context.lists.WIN(kTaskStore, taskKey, field::kStart, marks->start); });
      Attempt([&] { WriteTaskInfoFile(context.report, taskKey); });
    }
    // The start went to disk before the launch; so does its undoing, or a restart would end a
    // run that never began.
    if (context.putOnDisk) Attempt([&] { context.putOnDisk(); });
  }
}

// Writes the step's start into the stores and puts it on disk. A start that could not be put
// on disk still runs: the failure is shown and logged, and the next save is a checkpoint.
void MarkStart(const EngineContext& context, const std::string& taskKey,
               const std::string& stepKey, int32_t stepNo, bool newRun, uint8_t slot,
               PartialStart& done) {
  QueueLists& lists = context.lists;
  StartMarks marks{lists.GFL(kTaskStore, taskKey, field::kCurStep), std::nullopt, ""};
  if (newRun) {
    marks.status = lists.GFL(kTaskStore, taskKey, field::kStatus);
    marks.start = lists.GFL(kTaskStore, taskKey, field::kStart);
  }
  done.marked = std::move(marks);
  lists.WIN(kTaskStore, taskKey, field::kCurStep, PadNumber(stepNo, 4));
  lists.WIN(kStepStore, stepKey, field::kStepStatus, step_status::kRunning);
  if (newRun) {
    lists.WIN(kTaskStore, taskKey, field::kJobIndex, slot);
    ChangeTaskStatus(lists, context.report, taskKey, *done.marked->status, status::kRunning);
  }
  if (context.putOnDisk) context.putOnDisk();
}

}  // namespace

bool ExecuteStep(const EngineContext& context, const std::string& taskKey, uint8_t slot,
                 int32_t stepNo, bool newRun) {
  const std::string stepKey = StepKey(taskKey, stepNo);
  PartialStart done;
  try {
    const ReportContext& report = context.report;
    JobSlots& slots = report.slots;
    if (newRun && !slots.FindFreeJobIndex(slot)) {
      throw AppError(kErrNoTaskIndex, std::string(kErrorSource), "No Task Index Available.");
    }
    const Launch launch = LaunchBuilder(context, taskKey, stepKey).Build(stepNo);

    // The run's files come before the slot, so that a failure here holds no slot.
    if (!EnsureTaskFolders(report, context.paths, taskKey)) {
      throw std::runtime_error("The task's folders could not be made ready.");
    }
    if (newRun) {
      done.reportOpened = true;
      OpenActiveReport(context, taskKey, slot);
      if (!slots.TakeJobIndex(slot)) {
        throw AppError(kErrTaskIndexTaken, std::string(kErrorSource), "Task Index Already Taken.");
      }
      done.slotTaken = true;
    }

    // On disk before the launch: a crash after it finds the run unfinished, never to be run
    // again from its first step.
    MarkStart(context, taskKey, stepKey, stepNo, newRun, slot, done);
    done.runnerLaunched = true;
    if (!context.runner.LaunchStepRunner(slot, launch.record, launch.texts)) {
      throw std::runtime_error("The step runner could not be started.");
    }
    if (newRun) slots.JobInfo(slot) = {false, report.clock.Now(), 0};

    WriteTaskReport(report, taskKey, step_status::kRunning, true, std::to_string(stepNo), slot,
                    kReportEnd);
    if (!launch.notes.empty()) {
      WriteTaskReport(report, taskKey, "Data", true, launch.notes, slot, kReportEnd);
    }
    CopyTaskReport(report, slot, taskKey);
    return true;
  } catch (const std::exception& error) {
    UndoPartialStart(context, done, taskKey, stepKey, slot);
    context.report.log.ServerLog("Error occurred while executing the step (" + stepKey + ")!\n" +
                                 error.what());
    return false;
  }
}

}  // namespace k5
