/*
 * Tests saving the class table to Classes.dat and loading it back, on real files in a temporary
 * home folder. Saved bytes are compared with stored fixture files, and loading is fed those files
 * with single lines changed or the end cut off. A failed load must return false, write a framed
 * message to the server log and leave the default table; a failed save must leave the old file as
 * it was. The fixture owns the folder, the clock and the log that the tests share.
 */
#include "core/classes/classes_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/classes/class_table.h"
#include "core/log/server_log.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_home.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;

// The line of dashes that stands above and below a logged message.
const std::string kRule(47, '-');
// Both message starts are followed directly by the description of the error, so their closing
// blank lines are part of the expected text.
const std::string kLoadFailure =
    "Error occured while loading classes.\n\nDefault values will be used.\n\n";
const std::string kSaveFailure = "Error occured while saving classes.\n\n";

// Binary mode keeps CR LF as it is on disk. A file that can't be opened reads as an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream closes on return, so the bytes are in the file before the caller goes on to load it.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The folder comes from a macro that the build has to define as a string literal.
std::string Fixture(const std::string& name) {
  return ReadBytes(std::string(KELDROMA_FIXTURES) + "/classes/" + name);
}

// The file's lines without their CR LF.
std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Moving on by 2 skips the CR LF. Text after the last CR LF is not returned, so a file that ends
  // in one gives no empty last line.
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  return lines;
}

// Undoes LinesOf for text that ends in CR LF; an empty list makes an empty file.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// The table that edited_point.dat and edited_comma.dat hold.
ClassTable EditedTable() {
  ClassTable table;
  // The third weight is large on purpose: multiplied by the I/O limit of class 0 it leaves the
  // 32-bit range.
  const std::vector<double> ponders = {0.5, 0.125, 1000000, 12.75, 30, 0.001, 3};
  for (int i = 0; i < ClassTable::kPonderCount; ++i) table.SetPonder(i, ponders[i]);
  table.Class(0) = {'A', 3600, 0, 45, 65536, 2147483647, 7, 0};
  table.Class(1) = {'B', 0, 120, 10, 1024, 500, -3, 0};
  // A line break in a value travels as code 1 and comes back as CR LF, whose first
  // character is the letter again.
  table.Class(12) = {'\r', 60, 1, 22, 0, 0, 0, 0};
  table.Class(25) = {'Q', 86400, 2147483647, 255, 0, 0, 100, 0};
  // Replaces the zeros given as units above. The file has no line for units, so a loaded table can
  // match only if loading derives them in the same way.
  table.ComputeClassMaxUnits();
  return table;
}

// Compares weights and members exactly and carries on after a mismatch, so that one run shows all
// the differences; the trace names the class.
void ExpectSameTable(const ClassTable& actual, const ClassTable& expected) {
  for (int i = 0; i < ClassTable::kPonderCount; ++i) {
    EXPECT_EQ(actual.Ponder(i), expected.Ponder(i)) << "weight " << i;
  }
  for (int i = 0; i < ClassTable::kClassCount; ++i) {
    SCOPED_TRACE("class " + std::to_string(i));
    const QueueClass& a = actual.Class(i);
    const QueueClass& e = expected.Class(i);
    EXPECT_EQ(a.ClassLetter, e.ClassLetter);
    EXPECT_EQ(a.ClassMaxRunTime, e.ClassMaxRunTime);
    EXPECT_EQ(a.ClassMaxCpu, e.ClassMaxCpu);
    EXPECT_EQ(a.ClassCpuPriority, e.ClassCpuPriority);
    EXPECT_EQ(a.ClassMaxMem, e.ClassMaxMem);
    EXPECT_EQ(a.ClassMaxIO, e.ClassMaxIO);
    EXPECT_EQ(a.ClassQueuePriority, e.ClassQueuePriority);
    EXPECT_EQ(a.ClassMaxUnits, e.ClassMaxUnits);
  }
}

class ClassesFileTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared: the path needs home_ and the log needs
  // clock_, so those two must stay ahead of them.
  ClassesFileTest() : dataPath_(home_.root() + "/queue/$Data/"), log_(clock_) {
    fs::create_directories(dataPath_);
    log_.SetDataPath(dataPath_);
  }

  // dataPath_ ends in a slash, so the name can be appended directly.
  std::string FilePath() const { return dataPath_ + "Classes.dat"; }
  std::string LogText() const { return ReadBytes(log_.FilePath()); }
  // The form in which a message ends the log. Tests match it with EndsWith, which leaves open what
  // the log writes before it.
  std::string Framed(const std::string& message) const {
    return kRule + "\r\n" + message + "\r\n" + kRule + "\r\n";
  }
  // Every name in the data folder, to catch temporary files left behind.
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dataPath_)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, so the names are sorted before they are compared
    // with a list.
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempHome home_;
  std::string dataPath_;
  test::FakeClock clock_;
  ServerLogFile log_;
};

TEST_F(ClassesFileTest, NoFileLoadsTheDefaults) {
  // Starting from an edited table shows that loading resets it, not that it was merely left alone.
  ClassTable table = EditedTable();
  // A missing file counts as success: the result is true and no log file appears.
  EXPECT_TRUE(LoadClasses(table, dataPath_, log_));
  ExpectSameTable(table, ClassTable{});
  EXPECT_EQ(table.Class(0).ClassMaxCpu, 0);
  EXPECT_EQ(table.Class(1).ClassMaxCpu, 1);
  EXPECT_EQ(table.Class(25).ClassMaxCpu, 1);
  EXPECT_FALSE(fs::exists(log_.FilePath()));
}

TEST_F(ClassesFileTest, DefaultsSaveByteExact) {
  // The default weights are the whole numbers 0 and 1, so no decimal mark is written and both
  // separators must give the same bytes.
  for (const char separator : {'.', ','}) {
    ASSERT_TRUE(SaveClasses(ClassTable{}, dataPath_, log_, separator));
    const std::string saved = ReadBytes(FilePath());
    EXPECT_EQ(saved, Fixture("defaults.dat")) << separator;
    // 10 lines up to the end of the weights and 26 records of 9 lines make 244; nothing follows
    // the last record.
    EXPECT_EQ(LinesOf(saved).size(), 244u);
  }
  EXPECT_THAT(FolderNames(), ::testing::ElementsAre("Classes.dat"));
}

// A decimal mark to save with, the fixture that this must reproduce, and the fixture written with
// the other mark.
struct RoundTripCase {
  char separator;
  std::string golden;
  std::string otherGolden;
};

TEST_F(ClassesFileTest, EditedTableSavesAndLoadsUnderEitherDecimalPoint) {
  const std::vector<RoundTripCase> cases = {
      {'.', "edited_point.dat", "edited_comma.dat"},
      {',', "edited_comma.dat", "edited_point.dat"},
  };
  const ClassTable edited = EditedTable();
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.golden);
    ASSERT_TRUE(SaveClasses(edited, dataPath_, log_, c.separator));
    EXPECT_EQ(ReadBytes(FilePath()), Fixture(c.golden));

    ClassTable loaded;
    // Loading is not told which decimal mark the file uses; it has to accept both.
    ASSERT_TRUE(LoadClasses(loaded, dataPath_, log_));
    ExpectSameTable(loaded, edited);
    EXPECT_EQ(loaded.Class(0).ClassMaxUnits, 0);  // the I/O limit takes it past the range
    EXPECT_EQ(loaded.Class(1).ClassMaxUnits, 60 + 128 + 500000000);

    // A file written under the other number format loads all the same.
    WriteBytes(FilePath(), Fixture(c.otherGolden));
    ClassTable other;
    ASSERT_TRUE(LoadClasses(other, dataPath_, log_));
    ExpectSameTable(other, edited);
  }
  EXPECT_FALSE(fs::exists(log_.FilePath()));
}

// One damaged file: either a single line is replaced, or the file is cut and the replacement goes
// unused.
struct LoadFailureCase {
  std::string label;
  size_t line;              // index of the line to change
  std::string replacement;  // the new line
  bool cutHere;             // the file ends before this line instead
  // What the log must show after the general load message.
  std::string description;
};

// The lines of one class record, in file order.
enum ClassLineOffset : int { kOpen, kName, kMaxTime, kCpu, kCpuP, kMem, kIO, kQP, kClose };

// Index of a line of class c in the file, whose records start at line 10.
constexpr size_t ClassLine(int classIndex, ClassLineOffset offset) {
  return static_cast<size_t>(10 + 9 * classIndex + offset);
}

TEST_F(ClassesFileTest, LoadFailureLogsAndLeavesTheDefaults) {
  // Most of the damage sits in class 25, the last record, so the weights and 25 classes have been
  // read by then; the defaults expected afterwards show that none of those values stay. The
  // processor priority must fit 0 to 255, while I/O and memory must fit a signed 32-bit number.
  const std::vector<LoadFailureCase> cases = {
      {"root tag", 0, "    <Keldroma Class>", false, "Invalid File Format."},
      {"root tag case", 0, "    <keldroma classes>", false, "Invalid File Format."},
      {"weights close", 9, "    </PONDER>", false, "Invalid File Format."},
      {"class close", ClassLine(25, kClose), "    </CLASS-24>", false, "Invalid File Format."},
      {"missing tag", ClassLine(25, kMem), "        <MEMORY>0</MEMORY>", false,
       "Invalid Data: MEM"},
      {"no closing tag", ClassLine(25, kMaxTime), "        <MAXTIME>5", false,
       "Invalid Data: MAXTIME"},
      {"tags reversed", ClassLine(25, kMem), "        </MEM>7<MEM>", false,
       "Invalid procedure call or argument"},
      {"not a number", ClassLine(25, kMaxTime), "        <MAXTIME>12a</MAXTIME>", false,
       "Type mismatch"},
      {"empty number", ClassLine(25, kQP), "        <QP></QP>", false, "Type mismatch"},
      {"weight not a number", 8, "        <PONDER6>abc</PONDER6>", false, "Type mismatch"},
      {"weight infinite", 8, "        <PONDER6>inf</PONDER6>", false, "Type mismatch"},
      {"weight grouped", 8, "        <PONDER6>1,000.5</PONDER6>", false, "Type mismatch"},
      {"weight too large", 8, "        <PONDER6>1e999</PONDER6>", false, "Overflow"},
      {"CPUP 256", ClassLine(25, kCpuP), "        <CPUP>256</CPUP>", false, "Overflow"},
      {"CPUP negative", ClassLine(25, kCpuP), "        <CPUP>-1</CPUP>", false, "Overflow"},
      {"IO above 32 bits", ClassLine(25, kIO), "        <IO>2147483648</IO>", false, "Overflow"},
      {"IO below 32 bits", ClassLine(25, kIO), "        <IO>-2147483649</IO>", false, "Overflow"},
      {"MEM above 32 bits", ClassLine(25, kMem), "        <MEM>2147483648</MEM>", false,
       "Overflow"},
      {"early end", ClassLine(25, kIO), "", true, "Input past end of file"},
      {"empty file", 0, "", true, "Input past end of file"},
  };
  const std::vector<std::string> lines = LinesOf(Fixture("edited_point.dat"));
  for (const LoadFailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> changed = lines;
    if (c.cutHere) {
      // Drops the named line and those after it; a line of 0 leaves an empty file.
      changed.resize(c.line);
    } else {
      changed[c.line] = c.replacement;
    }
    WriteBytes(FilePath(), JoinLines(changed));
    // Neighbouring cases expect the same message, so an entry left from the previous case would
    // let a silent failure pass.
    fs::remove(log_.FilePath());

    ClassTable table = EditedTable();
    EXPECT_FALSE(LoadClasses(table, dataPath_, log_));
    ExpectSameTable(table, ClassTable{});
    EXPECT_THAT(LogText(), ::testing::EndsWith(Framed(kLoadFailure + c.description)));
  }
}

TEST_F(ClassesFileTest, ValueLinesAreSearchedAndTagLinesTrimmed) {
  std::vector<std::string> lines = LinesOf(Fixture("defaults.dat"));
  lines[ClassLine(3, kOpen)] = "\t <CLASS-3> \t";
  // The value ends at the first closing tag. Read up to the second one, it would hold more than a
  // number and the load would fail.
  lines[ClassLine(3, kMem)] = "x  <MEM>4096</MEM> junk </MEM>";
  lines[ClassLine(3, kClose)] = "</CLASS-3>";
  WriteBytes(FilePath(), JoinLines(lines));

  ClassTable table;
  ASSERT_TRUE(LoadClasses(table, dataPath_, log_));
  EXPECT_EQ(table.Class(3).ClassMaxMem, 4096);
  // With the default weights this is 1 for the processor limit plus 4096 for memory.
  EXPECT_EQ(table.Class(3).ClassMaxUnits, 4097);
}

struct ClassNameCase {
  std::string value;
  char letter;
};

TEST_F(ClassesFileTest, ClassNameGivesItsFirstCharacterAfterTheEscape) {
  // An empty name gives a blank. The escape is resolved before the first character is taken, so
  // code 1 followed by Z gives the CR and not the Z.
  const std::vector<ClassNameCase> cases = {
      {"K", 'K'}, {"xyz", 'x'}, {"", ' '}, {"\x01Z", '\r'},  // code 1 reads back as CR LF
  };
  std::vector<std::string> lines = LinesOf(Fixture("defaults.dat"));
  for (const ClassNameCase& c : cases) {
    // Rewrites the same line on each pass, so the rest of the file stays at its defaults.
    lines[ClassLine(5, kName)] = "        <CLASSNAME>" + c.value + "</CLASSNAME>";
    WriteBytes(FilePath(), JoinLines(lines));
    ClassTable table;
    ASSERT_TRUE(LoadClasses(table, dataPath_, log_)) << c.value;
    EXPECT_EQ(table.Class(5).ClassLetter, c.letter) << c.value;
  }
}

TEST_F(ClassesFileTest, LetterLineBreakIsSavedAsCodeOne) {
  ClassTable table;
  // A line break written as it is would split the name over two lines of a file that is read by
  // line.
  table.Class(2).ClassLetter = '\n';
  ASSERT_TRUE(SaveClasses(table, dataPath_, log_, '.'));
  EXPECT_EQ(LinesOf(ReadBytes(FilePath()))[ClassLine(2, kName)],
            "        <CLASSNAME>\x01</CLASSNAME>");
  ClassTable loaded;
  ASSERT_TRUE(LoadClasses(loaded, dataPath_, log_));
  EXPECT_EQ(loaded.Class(2).ClassLetter, '\r');  // a lone LF comes back as CR LF
}

struct WeightCase {
  std::string text;
  double weight;
};

TEST_F(ClassesFileTest, WeightsReadWithEitherDecimalPoint) {
  // Covers blanks and tabs around the number, a missing leading zero, signs and an exponent. The
  // values have exact binary forms, so they can be compared without a tolerance.
  const std::vector<WeightCase> cases = {
      {"0,5", 0.5},   {"0.5", 0.5}, {" 2.25\t", 2.25}, {",25", 0.25},
      {"-1,5", -1.5}, {"+7", 7},    {"1e3", 1000},     {"0", 0},
  };
  std::vector<std::string> lines = LinesOf(Fixture("defaults.dat"));
  for (const char separator : {'.', ','}) {
    for (const WeightCase& c : cases) {
      // Index 2 holds the first weight, after the root tag and the opening tag of the weights.
      lines[2] = "        <PONDER0>" + c.text + "</PONDER0>";
      WriteBytes(FilePath(), JoinLines(lines));
      ClassTable table;
      ASSERT_TRUE(LoadClasses(table, dataPath_, log_)) << c.text;
      EXPECT_EQ(table.Ponder(0), c.weight) << c.text << " under " << separator;
    }
  }
}

// Makes the next writes beyond `bytes` fail as a full disk would.
class FileSizeLimit final {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // By default this signal ends the process. It has to be ignored before the limit drops, so
    // that an oversized write returns an error instead.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    // Lowers only the soft limit; with the hard limit untouched, the destructor may raise it again
    // without special rights.
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  // Puts the limit back before the signal handler, so the default action can't return while the
  // low limit still holds.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  // A copy would restore the process-wide settings a second time when destroyed.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previousHandler_)(int);
};

TEST_F(ClassesFileTest, FailedSaveKeepsTheOldFile) {
  const std::string old = Fixture("defaults.dat");
  const ClassTable edited = EditedTable();

  WriteBytes(FilePath(), old);
  // Takes away write permission, so the save has to report the refusal and leave the bytes alone.
  fs::permissions(FilePath(), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_FALSE(SaveClasses(edited, dataPath_, log_, '.'));
  EXPECT_EQ(ReadBytes(FilePath()), old);
  EXPECT_THAT(LogText(), ::testing::EndsWith(Framed(kSaveFailure + "Permission denied")));
  // Removing a file needs write permission on its folder, not on the file. It has to go because
  // WriteBytes could not reopen it for writing.
  fs::remove(FilePath());
  // The size limit below covers the log as well, so the log starts again from nothing.
  fs::remove(log_.FilePath());

  WriteBytes(FilePath(), old);
  {
    // Room for the log entry, not for the whole table.
    const FileSizeLimit limit(1024);
    // Runs inside its own block so that the limit is lifted before the checks and the later save.
    EXPECT_FALSE(SaveClasses(edited, dataPath_, log_, '.'));
  }
  EXPECT_EQ(ReadBytes(FilePath()), old);
  EXPECT_THAT(LogText(), ::testing::EndsWith(Framed(kSaveFailure + "File too large")));
  // The list is exact, so a partly written temporary file left in the folder would fail here.
  EXPECT_THAT(FolderNames(), ::testing::ElementsAre("Classes.dat", "SrvLog.txt"));

  // The table in memory is what it was, and a later save goes through.
  ASSERT_TRUE(SaveClasses(edited, dataPath_, log_, '.'));
  EXPECT_EQ(ReadBytes(FilePath()), Fixture("edited_point.dat"));
}

// A folder that can't take the file, and the system's description of why.
struct MissingFolderCase {
  std::string folder;
  std::string description;
};

TEST_F(ClassesFileTest, SaveIntoAMissingFolderFails) {
  const std::vector<MissingFolderCase> cases = {
      {home_.root() + "/queue/missing/", "No such file or directory"},
      {dataPath_ + "SrvLog.txt/", "Not a directory"},  // a file where the folder should be
  };
  // Creates SrvLog.txt, which the second case then uses as if it were a folder. The log stays in
  // the real data folder, so failures can be recorded even though the target folder is unusable.
  ASSERT_TRUE(log_.ServerLog("start"));
  for (const MissingFolderCase& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_FALSE(SaveClasses(ClassTable{}, c.folder, log_, '.'));
    EXPECT_THAT(LogText(), ::testing::EndsWith(Framed(kSaveFailure + c.description)));
  }
  // A save must not create the missing folder on its own.
  EXPECT_FALSE(fs::exists(home_.root() + "/queue/missing"));
  EXPECT_THAT(FolderNames(), ::testing::ElementsAre("SrvLog.txt"));
}

}  // namespace
}  // namespace k5
