// The load of the queue journal, Queue.jnl, beside the golden pair of the database tests. The
// first byte picks how the rest makes the journal: 'J' the whole file as it stands; 'B' a
// journal of the pair whose batches are the parts between separator lines, each one record;
// anything else one batch of such records. A load that succeeds leaves the journal ready: it
// loads again to the same rows without a word and takes an append.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/database_files.h"
#include "core/database/journal/journal_format.h"
#include "core/database/journal/journal_records.h"
#include "core/database/journal/queue_journal.h"
#include "core/database/queue_database.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_queue.h"
#include "tests/support/file_text.h"
#include "tests/support/store_rows.h"

namespace k5 {
namespace {

using fuzz::Require;

constexpr std::string_view kSeparator = "\n@@\n";

std::vector<std::string> Parts(std::string_view input) {
  std::vector<std::string> parts;
  for (size_t at = 0;;) {
    const size_t end = input.find(kSeparator, at);
    parts.emplace_back(input.substr(at, end - at));
    if (end == std::string_view::npos) return parts;
    at = end + kSeparator.size();
  }
}

std::string JournalOf(std::string_view input, const std::string& jobs, const std::string& steps) {
  if (input.empty()) return "";
  const char mode = input[0];
  input.remove_prefix(1);
  if (mode == 'J') return std::string(input);
  std::string journal = JournalHeader(IdentityOfPair(jobs, steps));
  const std::vector<std::string> records = Parts(input);
  if (mode == 'B') {
    for (const std::string& record : records) {
      journal += EncodeBatch(journal, journal.size(), {&record, 1});
    }
  } else {
    journal += EncodeBatch(journal, journal.size(), records);
  }
  return journal;
}

}  // namespace
}  // namespace k5

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace k5;
  static const std::string jobs = test::ReadFileBytes(test::FixturePath("database/Jobs.dat"));
  static const std::string steps = test::ReadFileBytes(test::FixturePath("database/Steps.dat"));
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzz::ScratchQueue queue;
  const std::string& dataPath = queue.paths.DataPath;
  test::WriteFileBytes(dataPath + std::string(kJobsFileName), jobs);
  test::WriteFileBytes(dataPath + std::string(kStepsFileName), steps);
  const std::string journal = JournalOf(input, jobs, steps);
  test::WriteFileBytes(dataPath + std::string(kJournalFileName), journal);
  // A file beside the input folder that no submitted file's name may reach.
  test::WriteFileBytes(queue.paths.QueuePath + "kept.k5f", "kept");

  const bool loaded = LoadQueueDatabase(queue.database);
  Require(queue.NothingBesideTheQueue(), "a load writes nothing outside the queue folder");
  Require(test::ReadFileBytes(queue.paths.QueuePath + "kept.k5f") == "kept",
          "a load removes no file outside the input folder");
  if (!loaded) {
    Require(queue.ListsEmpty(), "a failed load leaves the lists empty");
    Require(queue.console.messages.size() == 1, "a failed load is shown once");
    Require(test::ReadFileBytes(dataPath + std::string(kJournalFileName)) == journal,
            "a failed load leaves the journal for the recovery to set aside");
    return 0;
  }
  Require(queue.console.messages.empty(), "a load that succeeds shows nothing");

  const std::string settled = test::ReadFileBytes(dataPath + std::string(kJournalFileName));
  const JournalScan scan = ScanJournal(settled);
  Require(scan.pair == IdentityOfPair(jobs, steps), "the loaded journal follows the pair");
  Require(scan.goodEnd == settled.size(), "the loaded journal holds whole batches only");
  const auto tasks = test::Rows(queue.lists.taskStore());
  const auto stepRows = test::Rows(queue.lists.stepStore());
  const std::string log = test::ReadFileBytes(queue.log.FilePath());
  Require(LoadQueueDatabase(queue.database), "a loaded journal loads again");
  Require(test::Rows(queue.lists.taskStore()) == tasks, "the tasks load again the same");
  Require(test::Rows(queue.lists.stepStore()) == stepRows, "the steps load again the same");
  Require(
      test::ReadFileBytes(queue.log.FilePath()).find(std::string(kJournalFileName), log.size()) ==
          std::string::npos,
      "a loaded journal loads again without a word");

  QueueJournal writer(queue.paths);
  std::string error;
  Require(writer.Append({{RemovalRecord("000001-Backup")}}, error),
          "a loaded journal takes appends");
  Require(LoadQueueDatabase(queue.database), "an appended journal loads");
  Require(!queue.lists.ListItemExists(kTaskStore, "000001-Backup"), "the append is applied");
  return 0;
}
