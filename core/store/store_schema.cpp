/*
 * Holds the two column tables and turns them into store columns. CreateListColumns walks a table
 * in order, and MarkOf decides for each entry whether its mark is fixed, read from the settings or
 * left out. Once a store has its columns, the console builds its visible set from them, before the
 * other store is handled. The tables are constants that live as long as the program, so the spans
 * handed out stay valid.
 */
#include "core/store/store_schema.h"

#include <array>
#include <optional>
#include <string>

#include "core/console_view.h"
#include "core/startup/settings_keys.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "platform/settings_store.h"

namespace k5 {

namespace {

constexpr auto kLeft = ColumnAlignment::kLeft;
constexpr auto kRight = ColumnAlignment::kRight;
constexpr auto kAlways = ColumnShown::kAlways;
constexpr auto kBySetting = ColumnShown::kBySetting;
constexpr auto kNever = ColumnShown::kNever;

// Table order becomes column order, so a new entry goes where its column should stand. The size
// needs care: an entry too many does not compile, but an entry removed without lowering 33 leaves
// a last column with an empty key, and that one would be kAlways, the enumerator with value 0.
constexpr std::array<ColumnDefinition, 33> kTaskColumns{{
    {field::kJobName, "Task Name", kAlways, kLeft},
    {field::kID, "ID Number", kAlways, kLeft},
    {field::kStatus, "Task Status", kAlways, kLeft},
    {field::kClass, "Class", kBySetting, kLeft},
    {field::kUserName, "User Name", kBySetting, kLeft},
    {field::kPassword, "Password", kNever, kLeft},
    {field::kDomain, "Domain", kBySetting, kLeft},
    {field::kServer, "Computer", kBySetting, kLeft},
    {field::kJobReport, "Task Report File", kNever, kLeft},
    {field::kDependency, "Dependent Task", kBySetting, kLeft},
    {field::kQueuePriority, "Queue Priority", kBySetting, kLeft},
    {field::kCPU, "CPU Priority", kBySetting, kLeft},
    {field::kSchTime, "Scheduled Time", kBySetting, kLeft},
    {field::kRepeat, "Task Repeat", kNever, kLeft},
    {field::kAllR, "Repetition", kBySetting, kLeft},
    {field::kCurRepeat, "Next Run Time", kBySetting, kLeft},
    {field::kSubTime, "Submit Time", kBySetting, kLeft},
    {field::kJobIndex, "Task Index", kNever, kLeft},
    {field::kCurStep, "Current Step", kBySetting, kLeft},
    {field::kAllSteps, "All Steps", kBySetting, kLeft},
    {field::kJobRC, "Task RC", kBySetting, kLeft},
    {field::kMaxRC, "Max RC", kBySetting, kLeft},
    {field::kNIzv, "NIzv", kNever, kLeft},
    {field::kRepCnt, "RepCnt", kNever, kLeft},
    {field::kRF, "Root Folder", kNever, kLeft},
    {field::kMaxRunTime, "Max Running Time", kBySetting, kLeft},
    {field::kPeakMem, "Peak Mem Usage", kBySetting, kRight},
    {field::kIO, "I/O Count", kBySetting, kRight},
    {field::kTCPU, "CPU Time", kBySetting, kRight},
    {field::kUnits, "System Units", kBySetting, kRight},
    {field::kRepCancel, "RepCancel", kNever, kLeft},
    {field::kStart, "Start", kNever, kLeft},
    {field::kEnd, "End", kNever, kLeft},
}};

// No entry here is shown by setting, so the step columns come out the same whatever the settings
// hold. MaxRC has the same key as in the task table, which is no clash because each table fills
// its own store.
constexpr std::array<ColumnDefinition, 18> kStepColumns{{
    {field::kSteps, "Steps", kAlways, kLeft},
    {field::kStepStatus, "Step Status", kAlways, kLeft},
    {field::kExecute, "Execute", kAlways, kLeft},
    {field::kStepRC, "Step RC", kAlways, kLeft},
    {field::kSPeakMem, "Peak Mem Usage", kAlways, kRight},
    {field::kSSMem, "Mem Usage In System Units ", kNever, kLeft},
    {field::kSIO, "I/O Count", kAlways, kRight},
    {field::kSTCPU, "CPU Time", kAlways, kRight},
    {field::kSUnits, "System Units", kAlways, kRight},
    {field::kMinRC, "Min RC", kAlways, kLeft},
    {field::kMaxRC, "Max RC", kAlways, kLeft},
    {field::kCommand, "Command", kNever, kLeft},
    {field::kFileRC, "FileRC", kNever, kLeft},
    {field::kWorkDir, "Working Directory", kNever, kLeft},
    {field::kEnviron, "Environment", kNever, kLeft},
    {field::kBuffHeight, "Buffer Height", kNever, kLeft},
    {field::kBuffWidth, "Buffer Widht", kNever, kLeft},
    {field::kParent, "Parent", kNever, kLeft},
}};

// No mark at all is different from a mark with some text: a kNever column gets the former, while a
// kBySetting column passes on the setting's text unjudged, whatever it is.
std::optional<std::string> MarkOf(const ColumnDefinition& column, const SettingsStore& settings) {
  switch (column.shown) {
    case ColumnShown::kAlways:
      return "1";
    case ColumnShown::kBySetting:
      // For the Class column this reads "Show-Class" in the settings section, with the common
      // fallback given for a setting that has no value.
      return settings.GetRegSetting(
          section::kSettings, std::string(setting::kShowColumnPrefix) + std::string(column.key),
          setting::kShowColumnFallback);
    case ColumnShown::kNever:
      break;
  }
  return std::nullopt;
}

void AddColumns(Store& store, std::span<const ColumnDefinition> columns,
                const SettingsStore& settings) {
  for (const ColumnDefinition& column : columns) {
    // The keys and captions are views into the constant tables; the store is given strings of its
    // own.
    store.AddColumn({.key = std::string(column.key),
                     .caption = std::string(column.caption),
                     .mark = MarkOf(column, settings),
                     .alignment = column.alignment});
  }
}

}  // namespace

std::span<const ColumnDefinition> TaskStoreColumns() { return kTaskColumns; }

std::span<const ColumnDefinition> StepStoreColumns() { return kStepColumns; }

// The settings are read here only, so a "Show-" setting changed later does not alter the marks
// already given.
void CreateListColumns(QueueLists& lists, const SettingsStore& settings, ConsoleView& view) {
  AddColumns(lists.taskStore(), kTaskColumns, settings);
  // Must follow the task columns' creation, since it builds on them; the same holds for the step
  // pair below.
  view.BuildVisibleTaskColumns();
  AddColumns(lists.stepStore(), kStepColumns, settings);
  view.BuildVisibleStepColumns();
}

}  // namespace k5
