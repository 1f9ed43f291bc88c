// Several clients flood the real server with pipelined calls while another client calls it
// one call at a time: how long that client waits for an answer, beside its wait on the idle
// server in the same run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QString>
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/queue_on_disk.h"
#include "bench/support/served_queue.h"

namespace k5::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kQueueTasks = 1000;
// With kCallsEach this makes 8 * 5000 = 40000 calls pending at once at the most.
constexpr int kFloodClients = 8;
constexpr int kCallsEach = 5000;
constexpr int kIdleCalls = 200;
// Ten minutes, so that a call queued behind the flood counts as a slow answer and not as a
// timeout.
constexpr int kCallTimeoutMs = 10 * 60 * 1000;

QDBusMessage TaskExist() {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(ServedQueue::kService), QString::fromLatin1(ServedQueue::kObject),
      QString::fromLatin1(ServedQueue::kInterface), QStringLiteral("TaskExist"));
  call << QStringLiteral("000001-None");
  return call;
}

// One call waited for; its time in seconds.
double TimedCall(const QDBusConnection& connection) {
  // The time covers building the message as well as the round trip; an error reply throws, so it
  // never enters the figures as a fast answer.
  const auto start = Clock::now();
  const QDBusMessage reply = connection.call(TaskExist(), QDBus::Block, kCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    throw std::runtime_error("no answer: " + reply.errorMessage().toStdString());
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sorts its own copy, so the caller's order stays. For an even count it takes the upper middle: of
// 200 values, index 100, the 101st smallest. The values must not be empty.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool AllFinished(const std::vector<QDBusPendingCall>& calls) {
  return std::all_of(calls.begin(), calls.end(),
                     [](const QDBusPendingCall& call) { return call.isFinished(); });
}

void BusFlood(benchmark::State& state) {
  const QueueOnDisk queue(kQueueTasks);
  const ServedQueue served(queue);
  const QString address = QString::fromStdString(served.busAddress());
  const auto connect = [&address](int client) {
    return QDBusConnection::connectToBus(address, QStringLiteral("flood-%1").arg(client));
  };
  // The flood clients are numbered 0 to 7, so 8 is free. A name already in use would give back the
  // existing connection instead of a new one.
  const QDBusConnection other = connect(kFloodClients);
  for (auto _ : state) {
    std::vector<double> idle;
    for (int n = 0; n < kIdleCalls; ++n) idle.push_back(TimedCall(other));

    // Each flood client is a connection of its own, as each client program is.
    std::vector<QDBusPendingCall> flood;
    // Started before the clients connect, so flood_s includes their connecting and sending.
    const auto floodStart = Clock::now();
    for (int client = 0; client < kFloodClients; ++client) {
      // The connection outlives this local object: Qt keeps it under its name until
      // disconnectFromBus.
      const QDBusConnection connection = connect(client);
      for (int n = 0; n < kCallsEach; ++n) {
        flood.push_back(connection.asyncCall(TaskExist(), kCallTimeoutMs));
      }
    }
    std::vector<double> during;
    while (!AllFinished(flood)) during.push_back(TimedCall(other));
    // Read after the last timed call returns, so it can run past the flood's end by up to that one
    // wait.
    const double floodSeconds = std::chrono::duration<double>(Clock::now() - floodStart).count();
    for (QDBusPendingCall& call : flood) {
      if (call.reply().type() != QDBusMessage::ReplyMessage) {
        state.SkipWithError("a flood call went unanswered");
      }
    }
    // Frees the names, so that a further iteration would open new connections.
    for (int client = 0; client < kFloodClients; ++client) {
      QDBusConnection::disconnectFromBus(QStringLiteral("flood-%1").arg(client));
    }

    const double worst = *std::max_element(during.begin(), during.end());
    // The benchmark's reported time is the worst single wait, not the length of the iteration.
    state.SetIterationTime(worst);
    state.counters["other_worst_s"] = worst;
    state.counters["other_median_ms"] = Median(during) * 1e3;
    state.counters["idle_median_ms"] = Median(idle) * 1e3;
    state.counters["flood_s"] = floodSeconds;
    // The whole-number product is 40000; a flood of 20 s would give 2000 calls per second.
    state.counters["flood_calls_per_s"] = kFloodClients * kCallsEach / floodSeconds;
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("flood-%1").arg(kFloodClients));
}

}  // namespace
}  // namespace k5::bench

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  // Manual time makes the library take the value set by SetIterationTime, and one iteration means
  // one flood per run.
  benchmark::RegisterBenchmark("BM_BusFlood", k5::bench::BusFlood)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
