#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/benchmark_runs.h"
#include "bench/support/queue_generator.h"
#include "bench/support/queue_on_disk.h"
#include "bench/support/served_queue.h"
#include "bench/support/shared_queue.h"
#include "core/folders/task_report.h"
#include "core/startup/settings_keys.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_sets.h"
#include "platform/ini_settings_store.h"

namespace k5::bench {
namespace {

constexpr int kCalls = 200;
// Apart from the ticks' 2 s, so that the calls meet every moment of a tick.
constexpr std::chrono::milliseconds kCallSpacing{37};
constexpr std::chrono::seconds kRunStartLimit{120};
// Past the save of the queue that follows a run's start, and the first ticks with it running.
constexpr std::chrono::seconds kSettle{6};
constexpr int kCallTimeoutMs = 60 * 1000;
constexpr const char* kConnectionName = "bus-answer";

double Milliseconds(std::chrono::nanoseconds time) {
  return std::chrono::duration<double, std::milli>(time).count();
}

// The active reports of the queue's Ready tasks that are there: a run that starts opens one.
std::set<std::string> ActiveReports(QueueOnDisk& queue) {
  const QueueLists& lists = queue.lists();
  std::set<std::string> reports;
  for (const StoreRow* row : lists.taskSets().Ready()) {
    const std::string& key = row->Key();
    const auto path = ActiveReportPath(lists.GFL(kTaskStore, key, field::kRF),
                                       lists.GFL(kTaskStore, key, field::kJobReport));
    if (path && std::filesystem::exists(*path)) reports.insert(*path);
  }
  return reports;
}

// The answer time of TaskExist over the bus, asked again and again while K5Serv serves the
// realistic queue with its queue started and a run going, so that both ticks run over the
// whole queue every two seconds. The time is the median answer; the worst goes beside it.
void TaskExistWhileTheTicksRun(benchmark::State& state, QueueOnDisk& queue) {
  platform::IniSettingsStore settings(queue.home().settingsFile());
  if (WriteSetting(settings, setting::kStartQ, "1") != 0) {
    throw std::runtime_error("the settings file was not written");
  }
  // A run of an earlier server over the same queue may have left its report.
  const std::set<std::string> before = ActiveReports(queue);
  const ServedQueue served(queue);
  const auto waitStart = std::chrono::steady_clock::now();
  const auto aRunGoes = [&] {
    const std::set<std::string> now = ActiveReports(queue);
    return std::any_of(now.begin(), now.end(),
                       [&](const std::string& report) { return !before.contains(report); });
  };
  while (!aRunGoes()) {
    if (std::chrono::steady_clock::now() - waitStart > kRunStartLimit) {
      throw std::runtime_error("no run started");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::this_thread::sleep_for(kSettle);
  const QDBusConnection bus = QDBusConnection::connectToBus(
      QString::fromStdString(served.busAddress()), QString::fromLatin1(kConnectionName));
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(ServedQueue::kService), QString::fromLatin1(ServedQueue::kObject),
      QString::fromLatin1(ServedQueue::kInterface), QStringLiteral("TaskExist"));
  call << QStringLiteral("000001-None");
  for (auto _ : state) {
    std::vector<std::chrono::nanoseconds> answers;
    for (int n = 0; n < kCalls; ++n) {
      const auto asked = std::chrono::steady_clock::now();
      const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
      answers.push_back(std::chrono::steady_clock::now() - asked);
      if (reply.type() != QDBusMessage::ReplyMessage) {
        throw std::runtime_error("TaskExist failed: " + reply.errorMessage().toStdString());
      }
      std::this_thread::sleep_for(kCallSpacing);
    }
    std::sort(answers.begin(), answers.end());
    const std::chrono::nanoseconds median = answers[answers.size() / 2];
    state.SetIterationTime(std::chrono::duration<double>(median).count());
    state.counters["median_ms"] = Milliseconds(median);
    state.counters["worst_ms"] = Milliseconds(answers.back());
  }
  QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnectionName));
}

}  // namespace
}  // namespace k5::bench

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  k5::bench::SharedQueue shared;
  k5::bench::RegisterPerQueueSize(
      "TaskExistWhileTheTicksRun", {1000, 10000, 100000},
      [&shared](benchmark::State& state, int32_t tasks) {
        k5::bench::TaskExistWhileTheTicksRun(
            state, shared.Get(tasks, k5::bench::QueueShape::kRealistic));
      });
  return k5::bench::RunChosenBenchmarks(argc, argv);
}
