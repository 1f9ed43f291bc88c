// The members of the programmatic interface called with arbitrary strings over a small queue,
// as a client would call them on the bus. The input is pieces split at NUL bytes, since bus
// strings hold none: a call's piece starts with the member's letter (any other byte picks one
// by its code), its rest is the first argument, and the next pieces are the further ones. The
// letter "F" stands for a client that puts a file into the input queue folder: the name, then
// the content; "L" for a link to a folder outside the queue, planted at the relative path that
// follows among the folders that task names make. In every piece "@Q@" stands for the queue folder,
// so calls can name the scratch folders, and "@HOST@" for this computer's name, which a task file
// must give. At the end the queue database loads as after a restart and holds every task that a
// submission added.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/database/queue_database.h"
#include "core/files/run_folder_path.h"
#include "core/server.h"
#include "core/startup/computer_name.h"
#include "core/store/queue_lists.h"
#include "core/store/store.h"
#include "core/store/store_fields.h"
#include "core/store/store_schema.h"
#include "core/store/task_keys.h"
#include "engine/queue_engine.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_folders.h"
#include "intake/server_task.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/file_text.h"
#include "tests/support/granting_logon_service.h"
#include "tests/support/memory_settings_store.h"
#include "tests/support/posted_closures.h"
#include "tests/support/scripted_random_source.h"
#include "tests/support/scripted_step_runner.h"
#include "tests/support/server_queue.h"
#include "tests/support/task_file_fixture.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using fuzz::Require;

// SubmitTask, RaiseChkIfReq, MkV4Dir, ValidateCredentials, CancelTask, ResumeTask (undo a
// hold), HoldTask, WriteTaskInfo, TaskExist, the three queries, a file put in and a link
// planted.
constexpr std::string_view kMembers = "SRMVCUHWEQFL";
constexpr size_t kMostCalls = 16;
constexpr std::string_view kQueueMark = "@Q@";
constexpr std::string_view kHostMark = "@HOST@";

void ReplaceAll(std::string& text, std::string_view mark, std::string_view by) {
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size())) {
    text.replace(at, mark.size(), by);
  }
}

// Two queued tasks of a step each with their run folders, a task file and a request file in the
// input queue folder. The queue folder lies in a folder of its own beside an empty folder that
// planted links point to, so anything written outside the queue shows.
class SmallQueue final {
 public:
  SmallQueue() {
    fs::create_directory(outside);
    test::PlaceServerQueue(server, around);
    CreateListColumns(server.lists(), server.settings(), console);
    AddTask("000001-Nightly", "000001", "Waiting");
    AddTask("000002-Nightly", "000002", "Waiting - Hold");
    static const std::string taskFile = test::TaskFileFixture("keldroma.k5f");
    test::WriteFileBytes(server.paths().InQueuePath + "keldroma.k5f", taskFile);
    test::WriteFileBytes(server.paths().InQueuePath + "a.urf", "x");
  }

  bool NothingOutsideTheQueue() const {
    for (const auto& entry : fs::directory_iterator(around)) {
      if (entry.path() != QueueFolder() && entry.path() != outside) return false;
    }
    return fs::is_empty(outside);
  }
  std::string QueueFolder() const { return around + "/queue"; }
  int TaskCount() { return server.lists().taskStore().RowCount(); }

  // Plants a link to the outside folder at a path below the queue folder that does not lead
  // out of it already, away from the server's own $ folders.
  void PlantLink(const std::string& relative) {
    const fs::path where = fs::path(relative).lexically_normal();
    if (relative.empty() || relative.front() == '$' || where.is_absolute() ||
        !where.has_filename()) {
      return;
    }
    for (const fs::path& part : where) {
      if (part == "..") return;
    }
    const fs::path link = QueueFolder() / where;
    if (!LiesInsideQueue(server.paths().QueuePath, link.string())) return;
    std::error_code ignored;
    fs::create_directories(link.parent_path(), ignored);
    fs::create_directory_symlink(outside, link, ignored);
  }

  const std::string around = fuzz::FreshFolder("around");
  const std::string outside = around + "/outside";
  Server server{std::make_unique<test::MemorySettingsStore>(), StartupResult{},
                std::make_unique<test::ScriptedStepRunner>(), std::make_unique<test::FakeClock>(),
                std::make_unique<test::ScriptedRandomSource>(std::vector<uint32_t>{7, 1234, 42})};
  test::FakeConsoleView console;
  QueueEngine engine{server, console};

 private:
  void AddTask(const std::string& key, const std::string& id, const std::string& status) {
    QueueLists& lists = server.lists();
    lists.taskStore().AddRow(key, "Nightly");
    const auto runFolder = RunFolderPath(server.paths().QueuePath, "DOM", "ann", "Nightly", id);
    fs::create_directories(*runFolder);
    for (const auto& [field, value] :
         {std::pair{field::kRF, *runFolder}, std::pair{field::kStatus, status},
          std::pair{field::kID, id}, std::pair{field::kDomain, std::string("DOM")},
          std::pair{field::kUserName, std::string("ann")},
          std::pair{field::kJobReport, std::string("Report")},
          std::pair{field::kRepCancel, std::string("1")}}) {
      lists.WIN(kTaskStore, key, field, value);
    }
    const std::string stepKey = StepKey(key, 1);
    lists.stepStore().AddRow(stepKey, StepText(1));
    for (const auto& [field, value] :
         {std::pair{field::kStepStatus, "Pending"}, std::pair{field::kExecute, "Yes"},
          std::pair{field::kCommand, "true"}, std::pair{field::kParent, key.c_str()}}) {
      lists.WIN(kStepStore, stepKey, field, value);
    }
  }
};

// The input's pieces, with the marks replaced.
class Arguments final {
 public:
  Arguments(std::string_view input, std::string queueFolder)
      : queueFolder_(std::move(queueFolder)), hostName_(GetLocalComputerName()) {
    for (size_t start = 0; start <= input.size();) {
      const size_t end = std::min(input.find('\0', start), input.size());
      pieces_.emplace_back(input.substr(start, end - start));
      start = end + 1;
    }
  }
  bool Empty() const { return next_ >= pieces_.size(); }
  std::string Next() {
    std::string piece = Empty() ? std::string() : std::string(pieces_[next_++]);
    ReplaceAll(piece, kQueueMark, queueFolder_);
    ReplaceAll(piece, kHostMark, hostName_);
    return piece;
  }

 private:
  std::string queueFolder_;
  std::string hostName_;
  std::vector<std::string_view> pieces_;
  size_t next_ = 0;
};

std::set<std::string> Keys(const Store& store) {
  std::set<std::string> keys;
  for (int position = 1; position <= store.RowCount(); ++position) {
    keys.insert(store.RowAt(position).Key());
  }
  return keys;
}

}  // namespace
}  // namespace k5

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace k5;
  SmallQueue queue;
  test::GrantingLogonService logon;
  test::PostedClosures posted;
  auto task =
      std::make_unique<ServerTask>(queue.server, queue.engine, queue.console, logon, posted.Post());
  Arguments arguments(std::string_view(reinterpret_cast<const char*>(data), size),
                      queue.QueueFolder());
  std::vector<std::string> submitted;
  int submissions = 0;
  int submitAnswers = 0;
  int credentialChecks = 0;
  int credentialAnswers = 0;
  int changes = 0;
  int changeAnswers = 0;
  for (size_t call = 0; call < kMostCalls && !arguments.Empty(); ++call) {
    std::string first = arguments.Next();
    if (first.empty()) continue;
    const size_t found = kMembers.find(first.front());
    const char member = kMembers[found != std::string_view::npos
                                     ? found
                                     : static_cast<unsigned char>(first.front()) % kMembers.size()];
    first.erase(0, 1);
    switch (member) {
      case 'S': {
        const std::set<std::string> before = Keys(queue.server.lists().taskStore());
        ++submissions;
        task->SubmitTask(first, [&submitAnswers](bool) { ++submitAnswers; });
        for (const std::string& key : Keys(queue.server.lists().taskStore())) {
          if (!before.contains(key)) submitted.push_back(key);
        }
        break;
      }
      case 'F': {
        const std::string content = arguments.Next();
        if (IsSafePathPart(first)) {
          test::WriteFileBytes(queue.server.paths().InQueuePath + first, content);
        }
        break;
      }
      case 'L':
        queue.PlantLink(first);
        break;
      case 'R':
        task->RaiseChkIfReq(first);
        break;
      case 'M': {
        // Each argument in turn: the order of a call's arguments is not fixed.
        const std::string domain = arguments.Next();
        const std::string path = arguments.Next();
        const std::string securityLevel = arguments.Next();
        task->MkV4Dir(first, domain, path, securityLevel);
        break;
      }
      case 'V': {
        const std::string password = arguments.Next();
        const std::string domain = arguments.Next();
        const std::string userId = arguments.Next();
        ++credentialChecks;
        task->ValidateCredentials(first, password, domain, userId,
                                  [&credentialAnswers](std::string) { ++credentialAnswers; });
        break;
      }
      case 'C':
        task->CancelTask(first);
        break;
      case 'U':
        ++changes;
        task->ResumeTask(first, [&changeAnswers](bool) { ++changeAnswers; });
        break;
      case 'H':
        ++changes;
        task->HoldTask(first, [&changeAnswers](bool) { ++changeAnswers; });
        break;
      case 'W':
        task->WriteTaskInfo(first);
        break;
      case 'E':
        task->TaskExist(first);
        break;
      default:
        Require(task->ServerType() == ServerTask::kServerType && !task->ServerVersion().empty() &&
                    task->QueueLocation() == queue.server.paths().QueuePath,
                "the queries answer what the server is");
        break;
    }
    Require(queue.NothingOutsideTheQueue(), "a call writes nothing outside the queue folder");
    Require(queue.TaskCount() >= 2, "no call takes a task out of the queue");
  }
  task.reset();
  posted.RunAll();
  Require(submitAnswers == submissions, "every submission is answered once");
  Require(credentialAnswers == credentialChecks, "every credential check is answered once");
  Require(changeAnswers == changes, "every hold and resume is answered once");
  Require(LoadQueueDatabase(queue.engine.database()), "the saved queue loads");
  for (const std::string& key : submitted) {
    Require(queue.server.lists().taskStore().HasRow(key), "a submitted task is in the saved queue");
  }
  return 0;
}
