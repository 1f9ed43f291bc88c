#pragma once

#include <memory>

#include "core/job_slots.h"
#include "core/process_startup.h"
#include "core/queue_lists.h"
#include "platform/settings_store.h"

namespace k5 {

// The whole running state of the server; it lives as long as the main window.
class Server final {
 public:
  Server(std::unique_ptr<SettingsStore> settings, StartupResult startup);
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  SettingsStore& settings() { return *settings_; }
  QueueLists& lists() { return lists_; }
  JobSlots& jobSlots() { return jobSlots_; }
  const StartupResult& startup() const { return startup_; }

 private:
  std::unique_ptr<SettingsStore> settings_;
  StartupResult startup_;
  QueueLists lists_;
  JobSlots jobSlots_;
};

}  // namespace k5
