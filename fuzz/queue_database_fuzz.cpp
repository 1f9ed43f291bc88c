// The queue database load over Jobs.dat and Steps.dat made of the input: the bytes before the
// first separator line are Jobs.dat, those after it Steps.dat (no separator: no Steps.dat). A
// queue that loads must save and load again to the same rows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/database_files.h"
#include "core/database/queue_database.h"
#include "core/store/queue_lists.h"
#include "core/text/tag_lines.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_queue.h"
#include "tests/support/file_text.h"

namespace k5 {
namespace {

using fuzz::Require;

constexpr std::string_view kSeparator = "\n@@ Steps.dat @@\n";

// Every row in store order, each cell as a save and load give it back: every line break
// of a value ends up a CR LF.
std::vector<std::vector<std::string>> Rows(const Store& store) {
  const auto normal = [](const std::string& value) {
    return EscapeLineBreaks(EscapeLineBreaks(value, true), false);
  };
  std::vector<std::vector<std::string>> rows;
  for (int position = 1; position <= store.RowCount(); ++position) {
    const StoreRow& row = store.RowAt(position);
    std::vector<std::string> values{normal(row.Key()), normal(row.Text())};
    for (int cell = 1; cell < store.ColumnCount(); ++cell) values.push_back(normal(row.Cell(cell)));
    rows.push_back(std::move(values));
  }
  return rows;
}

}  // namespace
}  // namespace k5

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace k5;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzz::ScratchQueue queue;
  const size_t split = input.find(kSeparator);
  test::WriteFileBytes(queue.paths.DataPath + std::string(kJobsFileName),
                       std::string(input.substr(0, split)));
  if (split != std::string_view::npos) {
    test::WriteFileBytes(queue.paths.DataPath + std::string(kStepsFileName),
                         std::string(input.substr(split + kSeparator.size())));
  }

  const bool loaded = LoadQueueDatabase(queue.database);
  Require(queue.NothingBesideTheQueue(), "a load writes nothing outside the queue folder");
  if (!loaded) {
    Require(queue.ListsEmpty(), "a failed load leaves the lists empty");
    Require(queue.console.messages.size() == 1, "a failed load is shown once");
    return 0;
  }
  Require(queue.console.messages.empty(), "a load that succeeds shows nothing");
  Require(queue.lists.stepStore().RowCount() >= queue.lists.taskStore().RowCount(),
          "a loaded queue has a step for every task");

  const auto tasks = Rows(queue.lists.taskStore());
  const auto steps = Rows(queue.lists.stepStore());
  Require(SaveQueueDatabase(queue.database), "a loaded queue saves");
  Require(LoadQueueDatabase(queue.database), "a saved queue loads");
  Require(Rows(queue.lists.taskStore()) == tasks, "the tasks load back as they were saved");
  Require(Rows(queue.lists.stepStore()) == steps, "the steps load back as they were saved");
  return 0;
}
