#pragma once

#include <functional>
#include <string>

#include "core/ciphers/cipher_keys.h"
#include "core/database/journal/queue_changes.h"
#include "core/database/queue_database.h"
#include "core/database/requeue_task.h"
#include "core/folders/task_report.h"
#include "engine/control/step_control.h"
#include "engine/queue_commit.h"
#include "engine/schedule/holiday_calendar.h"
#include "engine/schedule/schedule_rules.h"
#include "engine/steps/engine_context.h"
#include "engine/steps/task_hold.h"
#include "engine/ticks/monitor_tick.h"
#include "engine/ticks/scheduler_tick.h"
#include "engine/ticks/task_limits.h"

namespace k5 {

class ConsoleView;
class Server;

// The queue engine over the server's state: the scheduler and monitor ticks, the start and
// stop of the queue, the control of running steps and the save of the queue database. The
// program owns it beside the Server; both must outlive it, and so must the view.
class QueueEngine final {
 public:
  // Told the queue's new state whenever it is started or stopped, so that the console can
  // enable its commands and redraw its status bar.
  using QueueStateHandler = std::function<void(bool started)>;

  QueueEngine(Server& server, ConsoleView& view);
  QueueEngine(const QueueEngine&) = delete;
  QueueEngine& operator=(const QueueEngine&) = delete;

  void SetQueueStateHandler(QueueStateHandler handler) { queueStateHandler_ = std::move(handler); }

  // Loads the queue database, recovering a backup after a failed load (the operator is asked),
  // and makes the next save a checkpoint unless the load read every change whole. True only
  // when the first load succeeded.
  bool LoadQueueDatabase();
  // Puts the queue's changes on disk through the commit, appended to the journal; false
  // (shown and logged) when it could not.
  bool SaveChanges() { return commit_.Save(); }
  // The checkpoint through the commit: the whole queue database, at shutdown and on a change of
  // the queue folder.
  bool SaveQueueDatabase();
  // Every save of the queue, and the wait for one.
  QueueCommit& commit() { return commit_; }
  // What the queue on disk lacks.
  QueueChanges& changes() { return changes_; }

  // Starts or stops the queue: only new starts and releases wait while it is stopped; running
  // tasks go on. Takes effect from the next scheduler tick.
  void QSS(bool start);
  bool QueueStarted() const { return queueStarted_; }

  // The scheduler tick, every 2000 ms; does nothing while the queue is stopped.
  void Timer1_Timer();
  // The monitor tick, every 2000 ms for the life of the server.
  void Timer3_Timer();

  StepControl& control() { return control_; }
  const EngineContext& engine() const { return engine_; }
  const TaskCommandContext& commands() const { return engine_.commands; }
  const DatabaseContext& database() const { return database_; }

 private:
  // The task commands refresh the console's main view and rewrite info files.
  class ViewRefresh final : public TaskViewRefresh {
   public:
    ViewRefresh(ConsoleView& view, const ReportContext& report) : view_(view), report_(report) {}
    void RefreshMainView() override;
    bool WriteTaskInfoFile(const std::string& taskKey) override;

   private:
    ConsoleView& view_;
    const ReportContext& report_;
  };

  // Marks a tick as running for its lifetime; a tick that finds one running returns at once.
  class TickGuard final {
   public:
    explicit TickGuard(bool& running) : running_(running) { running_ = true; }
    TickGuard(const TickGuard&) = delete;
    TickGuard& operator=(const TickGuard&) = delete;
    ~TickGuard() { running_ = false; }

   private:
    bool& running_;
  };

  ConsoleView& view_;
  CipherKeys keys_;
  ReportContext report_;
  HolidayCalendar holidays_;
  TaskLimits limits_;
  ViewRefresh viewRefresh_;
  DatabaseContext database_;
  QueueChanges changes_;
  QueueCommit commit_;
  RequeueContext requeue_;
  // Declared before the engine context, which refers to it as the runs' control.
  StepControl control_;
  EngineContext engine_;
  ScheduleContext schedule_;
  SchedulerTickState schedulerState_;
  MonitorTickState monitorState_;
  bool queueStarted_ = false;
  // One tick at a time: neither tick runs inside the other or itself.
  bool tickRunning_ = false;
  QueueStateHandler queueStateHandler_;
};

}  // namespace k5
