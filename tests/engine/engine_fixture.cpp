/*
 * Fills a test queue with a task row and step rows that an engine can work on. Each row starts as
 * a list of default fields, which the caller's overrides change before the row is stored. Add the
 * task before its steps, because the step count is written into the task's row.
 */
#include "tests/engine/engine_fixture.h"

#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/text/number_text.h"

namespace k5::test {
namespace {

// Edits its own copy of the defaults and keeps their order. If the overrides hold a key twice, the
// later value wins, because its pass finds the field that the earlier one set or appended.
QueueFixture::Fields WithOverrides(QueueFixture::Fields fields,
                                   const QueueFixture::Fields& overrides) {
  for (const auto& [key, value] : overrides) {
    bool replaced = false;
    for (auto& field : fields) {
      if (field.first == key) {
        field.second = value;
        replaced = true;
      }
    }
    if (!replaced) fields.emplace_back(key, value);
  }
  return fields;
}

}  // namespace

// Members are built in declaration order, so runner, control, refresh and requeue must stay above
// engine in the class, since it is handed them here.
EngineFixture::EngineFixture(RunningStepControl* ownControl)
    : engine{lists,   settings, paths,
             context, runner,   {lists, ownControl ? *ownControl : control, refresh},
             requeue, 7} {}

void EngineFixture::AddRunnableTask(std::string_view taskKey, std::string_view taskName,
                                    const Fields& overrides) {
  // The run folder is fixed text. Overriding the ID, user or domain, or passing another task name,
  // does not change it, so a test that needs them to agree must override kRF too.
  AddTask(taskKey, taskName,
          WithOverrides({{field::kID, "000042"},
                         {field::kStatus, "Ready"},
                         {field::kClass, "B"},
                         {field::kUserName, "ann"},
                         {field::kDomain, "DOM"},
                         {field::kJobReport, "Report"},
                         {field::kCPU, "22"},
                         {field::kSchTime, "2026-03-05 08:00:00"},
                         {field::kAllR, "0001"},
                         {field::kCurRepeat, "0"},
                         {field::kSubTime, "2026-03-04 17:30:00"},
                         {field::kCurStep, "0000"},
                         {field::kAllSteps, "0000"},
                         {field::kJobRC, "01"},
                         {field::kMaxRC, "04"},
                         {field::kRepCnt, "0"},
                         {field::kNIzv, "0"},
                         {field::kRF, paths.QueuePath + "DOM/ann/Backup/000042"},
                         {field::kPeakMem, "000000000"},
                         {field::kIO, "00000000000000"},
                         {field::kTCPU, "0:00:00:00:000"},
                         {field::kUnits, "000000000"}},
                        overrides));
}

void EngineFixture::AddSteps(std::string_view taskKey, const std::vector<StepSpec>& specs,
                             const Fields& overrides) {
  // Numbering restarts at 1 on each call, so a task's steps belong in one call.
  int32_t step = 0;
  for (const StepSpec& entry : specs) {
    ++step;
    // Overrides also win over the spec: one for kMaxRC gives every step the same upper limit.
    AddStep(taskKey, step,
            WithOverrides({{field::kStepStatus, "Pending"},
                           {field::kExecute, entry.execute},
                           {field::kMinRC, entry.minRc},
                           {field::kMaxRC, entry.maxRc},
                           {field::kCommand, "step" + std::to_string(step)},
                           {field::kWorkDir, "%K5S%"},
                           {field::kBuffWidth, "0080"},
                           {field::kBuffHeight, "0300"},
                           {field::kSPeakMem, "0"},
                           {field::kSIO, "0"},
                           {field::kSTCPU, "0:00:00:00:000"},
                           {field::kSUnits, "0"}},
                          overrides));
  }
  // Three specs give 0003 here.
  lists.WIN(kTaskStore, taskKey, field::kAllSteps, PadNumber(step, 4));
}

}  // namespace k5::test
