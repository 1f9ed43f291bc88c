// The server's side of the records: the input is what a runner answers, a status reply, then
// a start reply, then three class weights and a flag byte (missing bytes read as zero). The
// replies must encode back to their bytes, and the usage they carry goes into a small queue
// as the monitor tick takes it, a few replies in a row.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/classes/class_table.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/store_schema.h"
#include "core/store/task_keys.h"
#include "core/text/number_text.h"
#include "engine/control/step_control_helpers.h"
#include "engine/steps/usage_accounting.h"
#include "fuzz/fuzz_check.h"
#include "runner/record_codec.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/memory_settings_store.h"

namespace k5 {
namespace {

using fuzz::Require;

// Each offset is the end of the part before it, so a changed record size moves everything behind
// it. The weights take three doubles, and the flag byte comes last.
constexpr size_t kStartReplyAt = runner::kStatusReplySize;
constexpr size_t kWeightsAt = kStartReplyAt + runner::kStartReplySize;
constexpr size_t kWeightCount = 3;
constexpr size_t kFlagsAt = kWeightsAt + kWeightCount * sizeof(double);
constexpr size_t kInputSize = kFlagsAt + 1;

const std::string kTaskKey = "000001-Nightly";
// The fields that must stay whole numbers. The CPU times are left out here and below because they
// are durations with colons.
const std::vector<std::string_view> kStepNumbers = {field::kSPeakMem, field::kSSMem, field::kSUnits,
                                                    field::kSIO};
const std::vector<std::string_view> kTaskNumbers = {field::kPeakMem, field::kIO, field::kUnits};

// The caller must have N readable bytes at the pointer; the array's size alone sets how many are
// compared.
template <size_t N>
bool EncodesBack(const std::array<uint8_t, N>& encoded, const uint8_t* bytes) {
  return std::equal(encoded.begin(), encoded.end(), bytes);
}

// One task with one step, its usage fields as an import leaves them.
void AddTask(QueueLists& lists) {
  lists.taskStore().AddRow(kTaskKey, "Nightly");
  for (const auto& [key, value] :
       {std::pair{field::kPeakMem, "000000000"}, std::pair{field::kIO, "00000000000000"},
        std::pair{field::kUnits, "000000000"}, std::pair{field::kTCPU, "0:00:00:00:000"}}) {
    lists.WIN(kTaskStore, kTaskKey, key, value);
  }
  // Step 1 is also the step that the updates below name, so they find this row.
  const std::string stepKey = StepKey(kTaskKey, 1);
  lists.stepStore().AddRow(stepKey, StepText(1));
  for (const auto& [key, value] :
       {std::pair{field::kSPeakMem, "000000000"}, std::pair{field::kSSMem, "0"},
        std::pair{field::kSUnits, "000000000"}, std::pair{field::kSIO, "00000000000000"},
        std::pair{field::kSTCPU, "0:00:00:00:000"}}) {
    lists.WIN(kStepStore, stepKey, key, value);
  }
}

// The range is all of int64_t, so any size or sign passes; what is tested is that the text is a
// whole number that fits.
bool AllWhole(const QueueLists& lists, int16_t list, const std::string& row,
              const std::vector<std::string_view>& fields) {
  return std::all_of(fields.begin(), fields.end(), [&](std::string_view fieldKey) {
    return IsWholeNumberText(lists.GFL(list, row, fieldKey), std::numeric_limits<int64_t>::min(),
                             std::numeric_limits<int64_t>::max());
  });
}

}  // namespace
}  // namespace k5

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace k5;
  // Zeroed first, so that a short input leaves the rest as zero; bytes beyond the array's size are
  // ignored.
  std::array<uint8_t, kInputSize> bytes{};
  std::copy_n(data, std::min(size, bytes.size()), bytes.begin());

  const runner::StatusReply status =
      runner::DecodeStatusReply(std::span(bytes).first<runner::kStatusReplySize>());
  // Fails if decoding drops or changes any bit, in fields that the usage update does not use as
  // well.
  Require(EncodesBack(runner::EncodeStatusReply(status), bytes.data()),
          "a status reply encodes back to its bytes");
  // The start reply is only checked for its round trip; the queue below takes its usage from the
  // status reply.
  const runner::StartReply start =
      runner::DecodeStartReply(std::span(bytes).subspan<kStartReplyAt, runner::kStartReplySize>());
  Require(EncodesBack(runner::EncodeStartReply(start), bytes.data() + kStartReplyAt),
          "a start reply encodes back to its bytes");

  ClassTable classes;
  for (size_t i = 0; i < kWeightCount; ++i) {
    double weight = 0;
    // Copied bytewise because the offset need not be aligned for a double. Any bit pattern gets
    // through, so a weight can be negative, infinite or not a number.
    std::memcpy(&weight, bytes.data() + kWeightsAt + i * sizeof weight, sizeof weight);
    classes.SetPonder(static_cast<int>(i), weight);
  }
  const uint8_t flags = bytes[kFlagsAt];
  // Bit 0 is the final flag and the next two bits choose one to four replies. A flag byte of 5
  // gives final and 1 + 2 % 4 = 3 replies; 0 gives a single reply that is not final.
  const bool final = (flags & 1) != 0;
  const int replies = 1 + (flags >> 1) % 4;

  test::MemorySettingsStore settings;
  test::FakeConsoleView console;
  QueueLists lists;
  // The columns come first, because AddTask writes its values into fields of these lists.
  CreateListColumns(lists, settings, console);
  AddTask(lists);
  const std::string stepKey = StepKey(kTaskKey, 1);
  int64_t peak = 0;
  for (int reply = 0; reply < replies; ++reply) {
    // The same status is applied on every round, and so is the final flag, so a final update can
    // be followed by another.
    UpdateStepUsage(lists, classes, kTaskKey, 1, final, control::UsageOf(status));
    // Tested before the peak is parsed below, so that a spoilt field is reported as this broken
    // invariant and not as a parse error.
    Require(AllWhole(lists, kStepStore, stepKey, kStepNumbers) &&
                AllWhole(lists, kTaskStore, kTaskKey, kTaskNumbers),
            "usage fields stay whole numbers");
    const int64_t stepPeak = ParseWhole<int64_t>(lists.GFL(kStepStore, stepKey, field::kSPeakMem));
    // Starting from 0, this also rejects a negative peak after the first reply.
    Require(stepPeak >= peak, "the peak memory never falls");
    peak = stepPeak;
  }
  return 0;
}
