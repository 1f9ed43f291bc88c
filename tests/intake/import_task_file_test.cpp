#include "intake/import_task_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/ciphers/cipher_keys.h"
#include "core/ciphers/random_source.h"
#include "core/database/task_counter.h"
#include "core/folders/task_report.h"
#include "core/log/server_log.h"
#include "core/startup/computer_name.h"
#include "core/startup/settings_keys.h"
#include "core/store/store.h"
#include "core/store/store_fields.h"
#include "engine/queue_commit.h"
#include "intake/submit_user_file.h"
#include "intake/task_file_container.h"
#include "tests/support/bound_socket.h"
#include "tests/support/fake_clock.h"
#include "tests/support/file_text.h"
#include "tests/support/queue_fixture.h"
#include "tests/support/task_file_fixture.h"
#include "tests/support/temp_home.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Built on first use and kept for the whole run, so the reference handed out stays valid for each
// context and for the enciphering test, which must use the same alphabets as the import that
// deciphers its text.
const LineCipherAlphabets& Alphabets() {
  static const LineCipherAlphabets alphabets = CipherKeys::BuiltIn().lineAlphabets;
  return alphabets;
}

// Sets the value of the tag's occurrence (0 = the first) in a task file's text.
struct TagEdit {
  // The bare name, without angle brackets; ApplyEdit adds them.
  std::string tag;
  // Counted from the top of the file across all sections. MAXRC 0 is the task's own and MAXRC 2
  // belongs to step 2, while step 2's MINRC is number 1, since the task section has no MINRC
  // before it.
  int occurrence = 0;
  std::string value;
};

// Finds the opening tag by plain text search and replaces what stands before the next closing tag.
// The value goes in raw, so a test can put in slashes, NUL bytes or 100000 digits.
void ApplyEdit(std::string& text, const TagEdit& edit) {
  const std::string open = "<" + edit.tag + ">";
  size_t at = text.find(open);
  // Searching from at + 1 steps past the tag just found. The npos check matters: npos + 1 is 0, so
  // without it a missing occurrence would start again at the top and edit the wrong tag.
  for (int i = 0; i < edit.occurrence && at != std::string::npos; ++i) {
    at = text.find(open, at + 1);
  }
  // A tag the fixture lacks stops the test here; otherwise the file would be imported unedited and
  // the case would check nothing.
  if (at == std::string::npos) throw std::runtime_error("no tag " + edit.tag);
  const size_t start = at + open.size();
  text.replace(start, text.find("</" + edit.tag + ">", start) - start, edit.value);
}

// A fixture as a client on this computer writes it, with the edits made.
std::string TaskFileText(const std::string& name, const std::vector<TagEdit>& edits = {}) {
  std::string text = test::TaskFileFixture(name);
  // Edits apply in order, each to the text the previous one left, so occurrences are counted in
  // the text as it stands by then.
  for (const TagEdit& edit : edits) ApplyEdit(text, edit);
  return text;
}

// The row text followed by every cell, in column order.
std::vector<std::string> RowValues(const Store& store, const std::string& key) {
  const StoreRow& row = store.Row(key);
  std::vector<std::string> values{row.Text()};
  // ColumnCount includes the row text as the first column, so the cells run from 1 to ColumnCount
  // - 1 and the result has exactly ColumnCount entries, the same length as ExpectedRow gives.
  for (int cell = 1; cell < store.ColumnCount(); ++cell) values.push_back(row.Cell(cell));
  return values;
}

// A row of that text whose named fields hold the values and every other field is empty.
std::vector<std::string> ExpectedRow(const Store& store, const std::string& text,
                                     const test::QueueFixture::Fields& fields) {
  // Starts with every column empty, so a comparison with RowValues also fails when the import
  // fills a column the test did not name.
  std::vector<std::string> values(static_cast<size_t>(store.ColumnCount()));
  values[0] = text;
  for (const auto& [key, value] : fields) {
    // ColumnPosition counts from 1 with the row text at 1, hence the - 1: the column at position 2
    // lands in values[1]. The at call throws when a position lies outside the row.
    values.at(static_cast<size_t>(store.ColumnPosition(key) - 1)) = value;
  }
  return values;
}

// Looks at the entry itself and does not follow a link. The mask keeps the set-id and sticky bits
// as well, so a comparison with owner_all means exactly 0700.
fs::perms Permissions(const std::string& path) {
  return fs::symlink_status(path).permissions() & fs::perms::all;
}

// An input queue with the counter at 41 and classes A and B capped at 1000 and 250; the
// client's wait is a single probe.
class ImportTaskFileTest : public test::QueueFixture {
 protected:
  ImportTaskFileTest() {
    paths.InQueuePath = paths.QueuePath + "$InQ/";
    fs::create_directories(paths.InQueuePath);
    // create_directories leaves the mode to the umask of the test process; this makes it 0700
    // whatever that umask is.
    fs::permissions(paths.InQueuePath, fs::perms::owner_all);
    // The next number given out is 42, which is why the keys below begin with 000042.
    counter.SetLastJobNumber(41);
    classes.Class(0).ClassQueuePriority = 1000;
    classes.Class(1).ClassQueuePriority = 250;
  }

  std::string InputPath(const std::string& name) const { return paths.InQueuePath + name; }
  // Remembers the path for the save, which checks whether that file is still there. After several
  // calls the last one counts.
  std::string Submit(const std::string& name, const std::string& text) {
    test::WriteFileBytes(InputPath(name), text);
    submitted = InputPath(name);
    return submitted;
  }
  bool Import(std::string_view name) { return ImportTaskFile(import, name); }
  // Tests look for this as a substring of the log, so a detail may stop early: "Error #: 0 - "
  // matches whatever explanation follows it.
  std::string InvalidFileLog(const std::string& path, const std::string& detail) const {
    return LogEntry("File \"" + path + "\" is invalid and it will be deleted.\r\n" + detail);
  }
  std::string TaskNumberFile() const { return test::ReadFileBytes(paths.DataPath + "TaskNO.dat"); }

  // Nothing of a refused file stays: no rows, no folders, the counter as it was unless the
  // file was refused only after it took a number.
  void ExpectNothingQueued(bool numberUsed = false) const {
    EXPECT_EQ(lists.taskStore().RowCount(), 0);
    EXPECT_EQ(lists.stepStore().RowCount(), 0);
    // A number once taken is not handed back. It is used in memory alone, though: nothing has
    // written it to TaskNO.dat, so that file is expected empty even where the counter stands at
    // 42.
    EXPECT_EQ(counter.LastJobNumber(), numberUsed ? 42 : 41);
    EXPECT_THAT(TaskNumberFile(), IsEmpty());
    EXPECT_EQ(saves, 0);
    // Domain folders sit directly in the queue folder, so a run folder made for a refused task
    // would show up here as a name such as OFFICE. The names that may be there, $InQ for one,
    // begin with a dollar sign.
    for (const auto& entry : fs::directory_iterator(paths.QueuePath)) {
      EXPECT_THAT(entry.path().filename().string(), ::testing::StartsWith("$"));
    }
  }

  TaskCounter counter;
  std::string submitted;
  int saves = 0;
  // Taken inside the save, the one moment that shows the order: true means the submitted file had
  // not been deleted before the task was saved.
  bool inputThereAtSave = false;
  // Read at each save, so a test can set it at any time before the import.
  bool saveFails = false;
  // The lambda holds this and reads the members when a save happens, so it sees the path from the
  // latest Submit.
  QueueCommit commit{[this] {
    ++saves;
    inputThereAtSave = fs::exists(submitted);
    return !saveFails;
  }};
  // Must stay below counter and commit, since members are initialised in the order they are
  // declared and this one is built from both.
  ImportContext import{lists, paths, counter, settings, context, console, Alphabets(), commit};
};

// Compares whole rows, so it also pins the fields the import fills by itself, such as the run
// totals at zero, the padded numbers and the current step 0000.
TEST_F(ImportTaskFileTest, QueuesTheTaskWithItsRunFolder) {
  const std::string text = TaskFileText("keldroma.k5f");
  const std::string path = Submit("nightly.k5f", text);
  const std::string host = GetLocalComputerName();
  const std::string key = "000042-Nightly Backup";
  const std::string runFolder = home.root() + "/queue/OFFICE/backup/Nightly Backup/000042";

  // An ASSERT, because the row lookups below need the rows this call creates.
  ASSERT_TRUE(Import("nightly.k5f"));

  const Store& tasks = lists.taskStore();
  const Store& steps = lists.stepStore();
  ASSERT_EQ(tasks.RowCount(), 1);
  EXPECT_EQ(RowValues(tasks, key),
            ExpectedRow(tasks, "Nightly Backup",
                        {
                            {field::kStatus, "Waiting"},
                            {field::kUserName, "backup"},
                            {field::kPassword,
                             "9C41D07E5B2AF3681E0B7C94D2A56F3318E7C0B4A9D2563F70E18BC43A9F5D2E61B0"
                             "7C8A3F4E9D25"},
                            {field::kDomain, "OFFICE"},
                            {field::kServer, host},
                            {field::kJobReport, "Backup Report.txt"},
                            {field::kDependency, ""},
                            // Priority code 4 is JQPH, 300 by default, over class B's cap.
                            {field::kQueuePriority, "000250"},
                            {field::kCPU, "02"},
                            {field::kMaxRC, "04"},
                            {field::kSchTime, "2024-03-01 22:30:00"},
                            {field::kMaxRunTime, "000003600"},
                            {field::kClass, "B"},
                            {field::kRepeat, "0003                                XXXXX 0200WD"},
                            {field::kCurRepeat, "0"},
                            {field::kSubTime, "2026-03-05 19:08:09"},
                            {field::kCurStep, "0000"},
                            {field::kTCPU, "0:00:00:00:000"},
                            {field::kAllR, "0001"},
                            {field::kIO, "00000000000000"},
                            {field::kPeakMem, "000000000"},
                            {field::kUnits, "000000000"},
                            {field::kRF, runFolder},
                            {field::kJobRC, "01"},
                            {field::kRepCancel, "0"},
                            {field::kID, "000042"},
                            {field::kAllSteps, "0002"},
                        }));
  // The fields that hold the same values in both step rows of a freshly queued task; kParent ties
  // each step to its task's key.
  const test::QueueFixture::Fields stepTotals = {
      {field::kStepStatus, "Pending"},   {field::kStepRC, "00"},
      {field::kSTCPU, "0:00:00:00:000"}, {field::kParent, key},
      {field::kSIO, "00000000000000"},   {field::kSPeakMem, "000000000"},
      {field::kSUnits, "000000000"},     {field::kSSMem, "0"},
  };
  // Takes the fields by value, so the shared totals are appended to a copy and stepTotals serves
  // both steps unchanged.
  const auto stepRow = [&](test::QueueFixture::Fields fields) {
    fields.insert(fields.end(), stepTotals.begin(), stepTotals.end());
    return fields;
  };
  ASSERT_EQ(steps.RowCount(), 2);
  EXPECT_EQ(RowValues(steps, key + "-Step1"),
            ExpectedRow(steps, "Step 0001",
                        stepRow({
                            {field::kCommand, "pg_dump -f /var/backups/db.sql office"},
                            {field::kFileRC, ""},
                            {field::kExecute, "Yes"},
                            {field::kWorkDir, "/var/backups"},
                            {field::kEnviron, "PGUSER=backup"},
                            {field::kBuffHeight, "0300"},
                            {field::kBuffWidth, "0132"},
                            // MINRC 0 becomes 1.
                            {field::kMinRC, "1"},
                            {field::kMaxRC, "2"},
                        })));
  EXPECT_EQ(RowValues(steps, key + "-Step2"),
            ExpectedRow(steps, "Step 0002",
                        stepRow({
                            {field::kCommand, "tar czf week.tgz db.sql"},
                            {field::kFileRC, "/var/backups/rc.txt"},
                            {field::kExecute, "Yes"},
                            {field::kWorkDir, "%K5S%"},
                            {field::kEnviron, ""},
                            {field::kBuffHeight, "0025"},
                            {field::kBuffWidth, "0080"},
                            {field::kMinRC, "1"},
                            {field::kMaxRC, "1"},
                        })));

  const std::string original = runFolder + "/Original Task File.k5f";
  const std::string submitUser = runFolder + "/K5SubmitUser$.$$$";
  // Byte for byte what was submitted, not a text rebuilt from the parsed fields.
  EXPECT_EQ(test::ReadFileBytes(original), text);
  // The submitter, alice, is kept apart from the user in the task row, backup. The line holds
  // computer, domain and user, in that order.
  EXPECT_EQ(test::ReadFileBytes(submitUser), host + "/OFFICE/alice\r\n");
  EXPECT_EQ(Permissions(runFolder), fs::perms::owner_all);
  EXPECT_EQ(Permissions(original), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Permissions(submitUser), fs::perms::owner_read | fs::perms::owner_write);
  // The report gets .txt added to its name even when the name already ends in it: "Backup
  // Report.txt" becomes "Backup Report.txt.txt".
  for (const char* name : {"Info.v4i", "ACTIVE.ACT", "Backup Report.txt.txt"}) {
    EXPECT_TRUE(fs::exists(runFolder + "/" + name)) << name;
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(counter.LastJobNumber(), 42);
  // Saved while the input was still there.
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(inputThereAtSave);
  EXPECT_EQ(console.treeLoads, 1);
  EXPECT_THAT(LogText(), IsEmpty());
}

// An enciphered file must queue like a plain one, with its values readable in the stores.
TEST_F(ImportTaskFileTest, QueuesAnEncipheredTaskFile) {
  SeededRandomSource random;
  const std::string text = EncryptTaskFile(TaskFileText("sealed_plain.k5f"), Alphabets(), random);
  Submit("month.k5f", text);

  ASSERT_TRUE(Import("month.k5f")) << LogText();

  const std::string key = "000042-Sealed Month End";
  ASSERT_TRUE(lists.ListItemExists(kTaskStore, key));
  // The dependency is stored as the file gives it, although no task 000041 is in the queue here.
  EXPECT_EQ(lists.GFL(kTaskStore, key, field::kDependency), "000041-Nightly Backup");
  EXPECT_EQ(lists.GFL(kTaskStore, key, field::kRepCancel), "1");
  // The copy in the run folder stays enciphered: it is compared with the text submitted, not with
  // the plain text it was made from.
  EXPECT_EQ(
      test::ReadFileBytes(home.root() +
                          "/queue/FINANCE/ledger/Sealed Month End/000042/Original Task File.k5f"),
      text);
  EXPECT_THAT(LogText(), IsEmpty());
}

// One field as the import writes it from an edited fixture.
struct FieldCase {
  // Becomes the end of the test's name, which GoogleTest allows to hold letters, digits and
  // underscores.
  std::string name;
  std::vector<TagEdit> edits;
  std::vector<std::pair<SettingKey, std::string>> settings;
  // Replaces the fixture's cap of 250 for class B, the class of the example task; 1000 leaves the
  // priorities of these cases uncapped.
  int32_t classBCap;
  int32_t step;  // 0: the task row
  // A view, so it must refer to text that outlives the parameter list, as the field constants do.
  std::string_view field;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on a failure
// instead of the raw bytes of the struct.
void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }

class ImportFieldTest : public ImportTaskFileTest,
                        public ::testing::WithParamInterface<FieldCase> {};

// Imports the edited example file and reads back a single cell, from the task row or from the row
// of the step the case names.
TEST_P(ImportFieldTest, WritesTheField) {
  const FieldCase& c = GetParam();
  // Settings and the class cap come before the import, which works out the priority while it
  // queues the task and stores the finished number.
  for (const auto& [key, value] : c.settings) WriteSetting(settings, key, value);
  classes.Class(1).ClassQueuePriority = c.classBCap;
  Submit("task.k5f", TaskFileText("keldroma.k5f", c.edits));

  ASSERT_TRUE(Import("task.k5f")) << LogText();

  const std::string key = "000042-Nightly Backup";
  if (c.step == 0) {
    EXPECT_EQ(lists.GFL(kTaskStore, key, c.field), c.expected);
  } else {
    EXPECT_EQ(lists.GFL(kStepStore, key + "-Step" + std::to_string(c.step), c.field), c.expected);
  }
}

TagEdit Priority(const std::string& code) { return {"QUEUEPRIORITY", 0, code}; }

// The priority code picks a value and class B's cap limits it: code 4 means 300, so a cap of 250
// gives 000250 and a cap of 300 gives 000300. Code 7 is unknown and gives 000000. An empty or zero
// MAXRC of the task becomes 08. In a step, a zero MINRC and MAXRC both become 1, and a MAXRC below
// MINRC is raised to it, so 5 and 3 end as 5 and 5. A short date is padded and given seconds:
// 2024-3-1 7:05 is stored as 2024-03-01 07:05:00.
INSTANTIATE_TEST_SUITE_P(
    Fields, ImportFieldTest,
    ::testing::Values(
        FieldCase{"Code0", {Priority("0")}, {}, 1000, 0, field::kQueuePriority, "000000"},
        FieldCase{"Code1", {Priority("1")}, {}, 1000, 0, field::kQueuePriority, "000001"},
        FieldCase{"Code2", {Priority("2")}, {}, 1000, 0, field::kQueuePriority, "000100"},
        FieldCase{"Code3Set",
                  {Priority("3")},
                  {{setting::kJQPN, "222"}},
                  1000,
                  0,
                  field::kQueuePriority,
                  "000222"},
        FieldCase{"Code4UnderCap", {Priority("4")}, {}, 250, 0, field::kQueuePriority, "000250"},
        FieldCase{"Code4AtCap", {Priority("4")}, {}, 300, 0, field::kQueuePriority, "000300"},
        FieldCase{"Code5", {Priority("5")}, {}, 1000, 0, field::kQueuePriority, "000500"},
        FieldCase{"OtherCode", {Priority("7")}, {}, 1000, 0, field::kQueuePriority, "000000"},
        FieldCase{"EmptyMaxRc", {{"MAXRC", 0, ""}}, {}, 250, 0, field::kMaxRC, "08"},
        FieldCase{"ZeroMaxRc", {{"MAXRC", 0, "0"}}, {}, 250, 0, field::kMaxRC, "08"},
        FieldCase{"DateWithoutSeconds",
                  {{"SCHEDULEDTIME", 0, "2024-3-1 7:05"}},
                  {},
                  250,
                  0,
                  field::kSchTime,
                  "2024-03-01 07:05:00"},
        FieldCase{"ExecuteBitClear", {{"EXECUTE", 1, "2"}}, {}, 250, 2, field::kExecute, "No"},
        FieldCase{"ZeroWindowMin",
                  {{"MINRC", 1, "0"}, {"MAXRC", 2, "0"}},
                  {},
                  250,
                  2,
                  field::kMinRC,
                  "1"},
        FieldCase{"ZeroWindowMax",
                  {{"MINRC", 1, "0"}, {"MAXRC", 2, "0"}},
                  {},
                  250,
                  2,
                  field::kMaxRC,
                  "1"},
        FieldCase{
            "MaxBelowMin", {{"MINRC", 1, "5"}, {"MAXRC", 2, "3"}}, {}, 250, 2, field::kMaxRC, "5"}),
    [](const ::testing::TestParamInfo<FieldCase>& param) { return param.param.name; });

TEST_F(ImportTaskFileTest, ComputerNamesIgnoreLetterCase) {
  std::string host = GetLocalComputerName();
  // Swaps the case of each letter, so the file's server name matches this computer's only when
  // case is ignored.
  for (char& c : host) c = static_cast<char>(std::isupper(c) ? std::tolower(c) : std::toupper(c));
  Submit("task.k5f", TaskFileText("keldroma.k5f", {{"SERVER", 0, host}, {"SUBSERVER", 0, host}}));

  ASSERT_TRUE(Import("task.k5f")) << LogText();

  // The row keeps the spelling from the file, not the computer's own.
  EXPECT_EQ(lists.GFL(kTaskStore, "000042-Nightly Backup", field::kServer), host);
}

// A file that may not be queued, and the error its log entry names.
struct RefusalCase {
  std::string name;
  std::vector<TagEdit> edits;
  // The part after "Error #: ", or just its beginning.
  std::string error;
  // Refused only after the task number was taken, which stays used.
  bool numberUsed = false;
  // Each case writes one setting. The default does no harm: priority code 2 gives 000100 without
  // any setting, so writing 100 repeats the value already in force.
  std::pair<SettingKey, std::string> setting = {setting::kJQPL, "100"};
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class ImportRefusalTest : public ImportTaskFileTest,
                          public ::testing::WithParamInterface<RefusalCase> {};

// A refused file is answered false, deleted and logged, and the console's tree is not loaded
// again.
TEST_P(ImportRefusalTest, LeavesNothingBehind) {
  const RefusalCase& c = GetParam();
  WriteSetting(settings, c.setting.first, c.setting.second);
  const std::string path = Submit("task.k5f", TaskFileText("keldroma.k5f", c.edits));

  EXPECT_FALSE(Import("task.k5f"));

  ExpectNothingQueued(c.numberUsed);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(console.treeLoads, 0);
  EXPECT_THAT(LogText(), HasSubstr(InvalidFileLog(path, "Error #: " + c.error)));
}

// Built from a count and a character, because a std::string made from the literal "\0" would stop
// at the NUL and be empty.
const std::string kNul(1, '\0');

// Cases without true fail the checks on computer names, path parts, report names and NUL bytes,
// before a number is taken. Those with true fail later, while the rows' values are worked out, so
// 42 is used up. There, text that is no number gives error 13, and a number too large gives error
// 6, as with CPUPRIORITY 300. For the repeat rule "never" the log quotes "neve", since the count
// is its first four characters. The JQPL case also sets code 2, the one that reads that setting.
INSTANTIATE_TEST_SUITE_P(
    Refusals, ImportRefusalTest,
    ::testing::Values(
        RefusalCase{"OtherServer", {{"SERVER", 0, "elsewhere"}}, "0 - "},
        RefusalCase{"OtherSubServer", {{"SUBSERVER", 0, "elsewhere"}}, "0 - "},
        RefusalCase{"TaskNameWithSlash", {{"TASKNAME", 0, "a/b"}}, "0 - "},
        RefusalCase{"TaskNameWithBackslash", {{"TASKNAME", 0, "a\\b"}}, "0 - "},
        RefusalCase{"UserUp", {{"USER", 0, ".."}}, "0 - "},
        RefusalCase{"DomainWithColon", {{"DOMAIN", 0, "c:"}}, "0 - "},
        RefusalCase{"EmptyDomain", {{"DOMAIN", 0, ""}}, "0 - "},
        RefusalCase{"DomainOfTheDataFolder", {{"DOMAIN", 0, "$Data"}}, "0 - "},
        RefusalCase{"DomainOfTheInputFolderInOtherLetters", {{"DOMAIN", 0, "$inq"}}, "0 - "},
        RefusalCase{"ReportNameWithSlash", {{"TASKREPORTFILE", 0, "../x"}}, "0 - "},
        // Report names that would land on another file of the run folder.
        RefusalCase{"ReportOnStepOutput", {{"TASKREPORTFILE", 0, "Step1"}}, "0 - "},
        RefusalCase{"ReportOnLaterStepOutput", {{"TASKREPORTFILE", 0, "step12"}}, "0 - "},
        RefusalCase{"ReportOnDiagnostic", {{"TASKREPORTFILE", 0, "Diag1"}}, "0 - "},
        RefusalCase{"ReportLikeInfoFile", {{"TASKREPORTFILE", 0, "Info"}}, "0 - "},
        RefusalCase{"ReportLikeActiveMarker", {{"TASKREPORTFILE", 0, "ACTIVE"}}, "0 - "},
        RefusalCase{
            "ReportLikeTaskFileCopy", {{"TASKREPORTFILE", 0, "Original Task File"}}, "0 - "},
        RefusalCase{"ReportLikeSubmitUserFile", {{"TASKREPORTFILE", 0, "K5SubmitUser$"}}, "0 - "},
        // A NUL would end the text early for the step while the queue shows all of it.
        RefusalCase{"NulInCommand", {{"COMMAND", 0, "true" + kNul + "; rm -rf x"}}, "0 - "},
        RefusalCase{"NulInWorkingFolder", {{"WORKINGDIRECTORY", 1, "/tmp" + kNul + "x"}}, "0 - "},
        RefusalCase{"NulInEnvironment", {{"ENVIRONMENT", 0, "A=1" + kNul + "B=2"}}, "0 - "},
        RefusalCase{"NulInReturnCodeFile", {{"FILERC", 1, "rc" + kNul + ".txt"}}, "0 - "},
        RefusalCase{"PasswordOf16", {{"PASSWORD", 0, "0123456789ABCDEF"}}, "0 - ", true},
        RefusalCase{
            "PasswordInSmallLetters", {{"PASSWORD", 0, "abcdefabcdefabcdefab"}}, "0 - ", true},
        RefusalCase{"PriorityNoNumber",
                    {{"QUEUEPRIORITY", 0, "high"}},
                    "13 - Type mismatch (QUEUEPRIORITY \"high\")",
                    true},
        RefusalCase{"PrioritySettingNoNumber",
                    {{"QUEUEPRIORITY", 0, "2"}},
                    "13 - Type mismatch (setting JQPL \"lots\")",
                    true,
                    {setting::kJQPL, "lots"}},
        RefusalCase{
            "CpuTooHigh", {{"CPUPRIORITY", 0, "300"}}, "6 - Overflow (CPUPRIORITY \"300\")", true},
        RefusalCase{"MaxRcNoNumber", {{"MAXRC", 0, "x"}}, "13 - Type mismatch (MAXRC \"x\")", true},
        RefusalCase{"DateNoDate",
                    {{"SCHEDULEDTIME", 0, "tomorrow"}},
                    "13 - Type mismatch (SCHEDULEDTIME \"tomorrow\")",
                    true},
        RefusalCase{
            "MaxTimeNoNumber", {{"MAXTIME", 0, "1h"}}, "13 - Type mismatch (MAXTIME \"1h\")", true},
        RefusalCase{"RepeatNoRule",
                    {{"TASKREPEAT", 0, "never"}},
                    "13 - Type mismatch (the repeat count \"neve\" of Repeat \"never\")",
                    true},
        RefusalCase{"BufferNoNumber",
                    {{"BUFFWIDTH", 1, "wide"}},
                    "13 - Type mismatch (BUFFWIDTH of step 2 \"wide\")",
                    true},
        RefusalCase{"ExecuteNoNumber",
                    {{"EXECUTE", 0, "yes"}},
                    "13 - Type mismatch (EXECUTE of step 1 \"yes\")",
                    true},
        RefusalCase{"MinRcTooLarge",
                    {{"MINRC", 1, "99999999999"}},
                    "6 - Overflow (MINRC of step 2 \"99999999999\")",
                    true}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return param.param.name; });

// A long value from a file must not flood the log, yet the entry still names the field and the
// full length.
TEST_F(ImportTaskFileTest, AValueOfAnyLengthIsLoggedClipped) {
  const std::string value(100000, '7');
  const std::string path = Submit("task.k5f", TaskFileText("keldroma.k5f", {{"MINRC", 1, value}}));

  EXPECT_FALSE(Import("task.k5f"));

  const std::string logged = LogText();
  EXPECT_THAT(logged, HasSubstr("6 - Overflow (MINRC of step 2 \"7777"));
  // The length covers the message without its number: 27 bytes for Overflow (MINRC of step 2 and
  // the opening quote, 100000 sevens, and 2 bytes for the closing quote and bracket, 100029
  // together.
  EXPECT_THAT(logged, HasSubstr("... (cut, 100029 bytes in all)"));
  EXPECT_LT(logged.size(), 1000u);
}

TEST_F(ImportTaskFileTest, TakesTheNameLiterally) {
  // None of these is a task file, so if one were opened after all, the log would show it as
  // invalid and the empty-log check at the end would fail.
  for (const char* name : {"a:b.k5f", "a\\b.k5f", "*.k5f"}) Submit(name, "not read");
  const std::string other = Submit("job.k5f", TaskFileText("keldroma.k5f"));

  // The last name leads to job.k5f, which exists and could be queued. Its refusal therefore comes
  // from the form of the name, not from a missing file.
  for (const std::string_view refused : {"..", ".", "", "a:b.k5f", "a\\b.k5f", "../$InQ/job.k5f"}) {
    EXPECT_FALSE(Import(refused)) << refused;
  }
  // With this file gone, a "*" taken as a pattern would still match the other three, and one of
  // them would be queued or deleted.
  fs::remove(InputPath("*.k5f"));
  // No file of that exact name: "*" matches only itself.
  EXPECT_TRUE(Import("*.k5f"));
  // A name with no file behind it is answered true and logs nothing: there is nothing left to
  // import.
  EXPECT_TRUE(Import("missing.k5f"));

  EXPECT_TRUE(fs::exists(InputPath("a:b.k5f")));
  EXPECT_TRUE(fs::exists(InputPath("a\\b.k5f")));
  EXPECT_TRUE(fs::exists(other));
  ExpectNothingQueued();
  EXPECT_THAT(LogText(), IsEmpty());
}

TEST_F(ImportTaskFileTest, UnreadableFileIsLoggedAndDeleted) {
  const std::string path = Submit("bad.k5f", "Some Other File\r\n");

  // True although nothing was queued. A file that cannot be read as a task file is answered this
  // way, while one that reads well but is refused for its values is answered false; both are
  // deleted.
  EXPECT_TRUE(Import("bad.k5f"));

  ExpectNothingQueued();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_THAT(LogText(), HasSubstr(InvalidFileLog(path, "ERROR: Cannot Open \"" + path +
                                                            "\". \n\nInvalid File Version.\n\n"
                                                            "Load Progress Number: 6")));
}

TEST_F(ImportTaskFileTest, FileStillBeingWrittenIsLeftInPlace) {
  const std::string path = Submit("busy.k5f", TaskFileText("keldroma.k5f"));
  // Nothing is written through this descriptor. Holding the file open for writing is enough for
  // the import to treat it as unfinished, and it must stay open until Import has returned.
  const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);

  // False with the file still in place, so the same name can be submitted again later.
  EXPECT_FALSE(Import("busy.k5f"));
  ::close(writer);

  ExpectNothingQueued();
  EXPECT_TRUE(fs::exists(path));
  const std::string logged = LogText();
  EXPECT_THAT(logged, HasSubstr("File \"" + path +
                                "\" is still open in another program and it is left in place.\r\n"
                                "ERROR: Cannot Open \""));
  EXPECT_THAT(logged, HasSubstr("Load Progress Number: 907"));
  EXPECT_THAT(logged, Not(HasSubstr("will be deleted")));
}

// Once the rows are stored, trouble with the run folder is logged but no longer refuses the task.
TEST_F(ImportTaskFileTest, LaterFailuresKeepTheTaskQueued) {
  // A file where the domain folder belongs: no run folder can be made.
  test::WriteFileBytes(paths.QueuePath + "OFFICE", "");
  const std::string path = Submit("task.k5f", TaskFileText("keldroma.k5f"));
  const std::string key = "000042-Nightly Backup";
  const std::string runFolder = home.root() + "/queue/OFFICE/backup/Nightly Backup/000042";

  // True, and the submitted file is gone, because the save succeeded even though its copy could
  // not be written.
  EXPECT_TRUE(Import("task.k5f"));

  EXPECT_TRUE(lists.ListItemExists(kTaskStore, key));
  EXPECT_EQ(lists.stepStore().RowCount(), 2);
  EXPECT_EQ(counter.LastJobNumber(), 42);
  EXPECT_FALSE(fs::exists(path));
  const std::string logged = LogText();
  const std::string failed = "Error occurred while queuing the task file! (" + key + ")\n";
  EXPECT_THAT(logged, HasSubstr("Error occurred while checking the task's folders!"));
  EXPECT_THAT(logged, HasSubstr(LogEntry(failed + "The file \"" + runFolder +
                                         "/Original Task File.k5f\" cannot be written: Not a "
                                         "directory")));
  EXPECT_THAT(logged, HasSubstr(LogEntry("Error occurred while writing submit user data file.\n\n"
                                         "Path: " +
                                         runFolder + "/K5SubmitUser$.$$$")));
  // The entry for refused files must not appear: it would announce as rejected a task that is in
  // the queue.
  EXPECT_THAT(logged, Not(HasSubstr("is invalid")));
}

TEST_F(ImportTaskFileTest, AFailedSaveKeepsTheSubmittedFile) {
  saveFails = true;
  const std::string path = Submit("task.k5f", TaskFileText("keldroma.k5f"));

  // False here does not mean that nothing was queued. It tells the caller that the task is not on
  // disk yet.
  EXPECT_FALSE(Import("task.k5f"));

  // The task is in the stores, not on disk: the file stays until a save holds the task.
  EXPECT_TRUE(lists.ListItemExists(kTaskStore, "000042-Nightly Backup"));
  // The import tries the save once and does not repeat it on failure.
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(fs::exists(path));
}

// A clock whose first reading puts another task file in place of the submitted one, as a
// client could between the server's read and its copy of the file.
class SwappingClock final : public Clock {
 public:
  // Takes the path to overwrite and the text to put there; nothing is written until the first call
  // of Now.
  SwappingClock(std::string path, std::string text)
      : path_(std::move(path)), text_(std::move(text)) {}
  DateTime Now() const override {
    // Works because the import reads the clock after it has read the file. If the clock came
    // first, the task would be queued as "Other" and no copy would be found under "Nightly
    // Backup".
    if (!swapped_) test::WriteFileBytes(path_, text_);
    swapped_ = true;
    return clock_.Now();
  }

 private:
  std::string path_;
  std::string text_;
  // Mutable because Now is const in the Clock interface, yet the swap must happen just once.
  mutable bool swapped_ = false;
  test::FakeClock clock_;
};

TEST_F(ImportTaskFileTest, TheCopyIsTheFileAsItWasRead) {
  const std::string text = TaskFileText("keldroma.k5f");
  const std::string path = Submit("task.k5f", text);
  const SwappingClock swapping(path, TaskFileText("keldroma.k5f", {{"TASKNAME", 0, "Other"}}));
  // Differs from the fixture's context in its clock; stores, classes, slots and log are shared, so
  // the usual checks still apply.
  const ReportContext swappingContext{lists, classes, slots, log, swapping, ","};
  const ImportContext reading{lists,           paths,   counter,     settings,
                              swappingContext, console, Alphabets(), commit};

  ASSERT_TRUE(ImportTaskFile(reading, "task.k5f"));

  // Holds the first text although the path already held the second, so the copy comes from the
  // bytes that were read and not from opening the path again.
  EXPECT_EQ(test::ReadFileBytes(
                home.root() + "/queue/OFFICE/backup/Nightly Backup/000042/Original Task File.k5f"),
            text);
  // What came after the read is another file, left for its own submission.
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(ImportTaskFileTest, AnEntryThatIsNoFileIsLoggedAsWhatItIsAndRemoved) {
  const std::string outside = home.root() + "/outside.k5f";
  // A valid task file, so following the link would queue a task and the check at the end would
  // notice.
  test::WriteFileBytes(outside, TaskFileText("keldroma.k5f"));
  fs::create_symlink(outside, InputPath("link.k5f"));
  // Opening a FIFO for reading normally blocks until a writer comes. The import has to recognise
  // it without waiting, or this test would hang.
  ASSERT_EQ(::mkfifo(InputPath("fifo.k5f").c_str(), 0600), 0);
  fs::create_directory(InputPath("empty.k5f"));
  fs::create_directory(InputPath("full.k5f"));
  // One file inside is enough to make a plain folder removal fail, which separates this case from
  // the empty folder.
  test::WriteFileBytes(InputPath("full.k5f") + "/kept", "kept");
  const test::BoundSocket socket(InputPath("socket.k5f"));

  struct Case {
    std::string name;
    std::string kind;
    bool removed;
  };
  const std::vector<Case> cases = {{"link.k5f", "a symbolic link", true},
                                   {"fifo.k5f", "a FIFO", true},
                                   {"empty.k5f", "a folder", true},
                                   {"full.k5f", "a folder", false},
                                   {"socket.k5f", "a socket", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = InputPath(c.name);
    // An unreadable file is answered true, as the import always answered it.
    EXPECT_TRUE(Import(c.name));
    // The log grows from case to case, so each entry is searched for by its own path.
    EXPECT_THAT(LogText(),
                HasSubstr(InvalidFileLog(path, "ERROR: Cannot Open \"" + path +
                                                   "\". \n\nNot a regular file but " + c.kind +
                                                   ".\n\nLoad Progress Number: 1")));
    std::error_code error;
    // symlink_status looks at the link itself, so link.k5f counts as gone once the link is
    // removed, while its target remains. The error_code overload returns a status instead of
    // throwing.
    EXPECT_EQ(fs::exists(fs::symlink_status(path, error)), !c.removed);
  }
  // Never what a link leads to, nor what a folder holds.
  EXPECT_EQ(test::ReadFileBytes(outside), TaskFileText("keldroma.k5f"));
  EXPECT_EQ(test::ReadFileBytes(InputPath("full.k5f") + "/kept"), "kept");
  // The folder is reported twice: first as no regular file, then because it could not be deleted.
  // Its contents are not removed to make way.
  EXPECT_THAT(LogText(),
              HasSubstr("Error occurred while deleting \"" + InputPath("full.k5f") + "\"!"));
  ExpectNothingQueued();
}

// Numbers have six digits. The first task takes 999999; the second wraps to 1, finds it taken by
// the folder made here, and gets 2.
TEST_F(ImportTaskFileTest, NumbersWrapPastThoseInUse) {
  counter.SetLastJobNumber(999998);
  // An unpruned run of number 1 keeps that number taken.
  fs::create_directories(home.root() + "/queue/OFFICE/backup/Nightly Backup/000001");
  const std::string text = TaskFileText("keldroma.k5f");

  Submit("first.k5f", text);
  ASSERT_TRUE(Import("first.k5f"));
  Submit("second.k5f", text);
  ASSERT_TRUE(Import("second.k5f"));

  EXPECT_TRUE(lists.ListItemExists(kTaskStore, "999999-Nightly Backup"));
  EXPECT_TRUE(lists.ListItemExists(kTaskStore, "000002-Nightly Backup"));
  // The counter ends on the number actually given, not on the one that was skipped.
  EXPECT_EQ(counter.LastJobNumber(), 2);
}

TEST(WriteSubmitUserFileTest, WritesOneLineOrLogsThePath) {
  test::TempHome home;
  test::FakeClock clock;
  ServerLogFile log{clock};
  // The log needs its folder before anything is logged, and the path must end in a slash.
  log.SetDataPath(home.root() + "/");

  // The folder may come with or without a closing slash. Both rounds write the same file, so the
  // single line after the second shows that it is replaced, not added to.
  for (const std::string& folder : {home.root(), home.root() + "/"}) {
    ASSERT_TRUE(WriteSubmitUserFile("ann", "DOM", "HOST", folder, log));
    EXPECT_EQ(test::ReadFileBytes(home.root() + "/K5SubmitUser$.$$$"), "HOST/DOM/ann\r\n");
  }
  // The function does not create a missing folder; it returns false and logs the full path it
  // tried.
  EXPECT_FALSE(WriteSubmitUserFile("ann", "DOM", "HOST", home.root() + "/gone", log));
  EXPECT_THAT(test::ReadFileBytes(log.FilePath()),
              HasSubstr(test::QueueFixture::LogEntry(
                  "Error occurred while writing submit user data file.\n\nPath: " + home.root() +
                  "/gone/K5SubmitUser$.$$$")));
}

}  // namespace
}  // namespace k5
