/*
 * Wires the queue's parts together over the server's state and drives them by two timer ticks.
 * Changes made by the ticks and the task operations reach the disk through SaveChanges, whose
 * commit calls changes_.Write. Both ticks share one running flag, while only the scheduler tick
 * obeys the started flag.
 */
#include "engine/queue_engine.h"

#include <optional>
#include <utility>

#include "core/console_view.h"
#include "core/database/database_recovery.h"
#include "core/folders/task_info_file.h"
#include "core/server.h"
#include "core/store/queue_lists.h"

namespace k5 {

void QueueEngine::ViewRefresh::RefreshMainView() { view_.RefreshMainView(); }

bool QueueEngine::ViewRefresh::WriteTaskInfoFile(const std::string& taskKey) {
  // The namespace is needed: the bare name would find this one-argument member instead of the free
  // function.
  return k5::WriteTaskInfoFile(report_, taskKey);
}

// Members are built in declaration order, so control_ receives its reference to engine_ before
// that object is constructed and may only store it at that point.
QueueEngine::QueueEngine(Server& server, ConsoleView& view)
    : view_(view),
      keys_(CipherKeys::FromSettings(server.settings())),
      report_(server.reportContext()),
      holidays_(server.paths()),
      limits_(server.lists(), server.classes(), server.jobSlots(), server.clock(), server.log()),
      viewRefresh_(view, report_),
      database_{server.lists(),
                server.paths(),
                server.settings(),
                server.log(),
                view,
                keys_,
                server.random(),
                report_,
                server.taskCounter(),
                server.databaseBackups()},
      changes_(database_),
      commit_([this] { return changes_.Write(); }),
      requeue_{server.lists(), server.paths(), server.taskCounter(), report_, view},
      control_(engine_, [this] { return SaveChanges(); }),
      engine_{server.lists(),
              server.settings(),
              server.paths(),
              report_,
              server.runner(),
              {server.lists(), control_, viewRefresh_},
              requeue_,
              server.startup().osVersionCode,
              [this] { return SaveChanges(); }},
      schedule_{server.lists(), report_, server.paths(), engine_.commands, holidays_} {}

bool QueueEngine::LoadQueueDatabase() {
  std::optional<PairIdentity> journalPair;
  const bool atFirstAttempt = LoadQueueDatabaseWithRecovery(database_, &journalPair);
  changes_.Loaded(atFirstAttempt ? journalPair : std::nullopt);
  return atFirstAttempt;
}

bool QueueEngine::SaveQueueDatabase() {
  // Must come before the save, whose callback then writes the whole database instead of appending
  // changes.
  changes_.CheckpointNext();
  return commit_.Save();
}

void QueueEngine::QSS(bool start) {
  // Set before the handler runs, so a handler that asks QueueStarted() gets the new state.
  queueStarted_ = start;
  if (queueStateHandler_) queueStateHandler_(start);
}

void QueueEngine::Timer1_Timer() {
  if (!queueStarted_ || tickRunning_) return;
  const TickGuard guard(tickRunning_);
  SchedulerTick({engine_, engine_.lists.taskSets(), schedule_, view_,
                 [this] { return SaveChanges(); }, changes_.taskRows(), schedulerState_});
}

void QueueEngine::Timer3_Timer() {
  // The started flag is not tested, so running tasks stay watched while the queue is stopped.
  if (tickRunning_) return;
  const TickGuard guard(tickRunning_);
  MonitorTick({engine_, engine_.lists.taskSets(), limits_, control_, view_,
               [this] { return SaveChanges(); }, monitorState_});
}

}  // namespace k5
