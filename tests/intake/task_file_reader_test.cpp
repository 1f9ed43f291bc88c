/*
 * Runs ReadTaskFile on real files in a temporary folder and compares the records, the error text
 * and the facts about the source it hands back. Content comes from fixtures with this computer's
 * name filled in, or from a small valid task file in which a case changes a line or two, so that a
 * failure can be traced to that change. Enciphered cases wrap such text in a container first.
 * Later tests cover the file itself: held open by another process, not a regular file, or owned by
 * another user. Each test has its own folder, which is removed when the test ends.
 */
#include "intake/task_file_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "core/ciphers/cipher_keys.h"
#include "core/ciphers/random_source.h"
#include "core/startup/computer_name.h"
#include "core/text/hex_text.h"
#include "intake/task_file_container.h"
#include "tests/support/file_text.h"

namespace k5 {

// Readable failure messages for the records.
void PrintTo(const TaskFileGeneral& g, std::ostream* out) {
  *out << "{" << g.taskName << "|" << g.user << "|" << g.password << "|" << g.domain << "|"
       << g.server << "|" << g.serverPath << "|" << g.cpuPriority << "|" << g.scheduledTime << "|"
       << g.dependent << "|" << g.queuePriority << "|" << g.maxRc << "|" << g.taskReportFile << "|"
       << g.taskRepeat << "|" << g.numberSteps << "|" << g.numberTaskFiles << "|" << g.numberEnviron
       << "|" << g.maxTime << "|" << g.taskClass << "|" << g.subUser << "|" << g.subDomain << "|"
       << g.subServer << "|" << g.subData << "|" << g.repeatCancel << "|" << g.fontName << "|"
       << g.fontSize << "|" << g.fontColor << "|" << g.fontCharset << "|" << g.fontBold << "|"
       << g.fontItalic << "|" << g.reserved1 << "|" << g.reserved2 << "|" << g.editPpp << "}";
}
// These overloads stay outside the unnamed namespace because GoogleTest finds PrintTo through the
// namespace of the printed type, and that lookup does not enter an unnamed namespace nested in it.
void PrintTo(const TaskFileStep& s, std::ostream* out) {
  *out << "{" << s.stepName << "|" << s.command << "|" << s.fileRc << "|" << s.workingDirectory
       << "|" << s.environment << "|" << s.buffHeight << "|" << s.buffWidth << "|" << s.minRc << "|"
       << s.maxRc << "|" << s.execute << "}";
}
void PrintTo(const TaskFileTransfer& t, std::ostream* out) {
  *out << "{" << t.localPath << "|" << t.serverPath << "|" << t.copy << "}";
}
void PrintTo(const TaskFileEnviron& e, std::ostream* out) {
  *out << "{" << e.step << "|" << e.caption << "|" << e.variable << "|" << e.help << "|" << e.type
       << "|" << e.value << "|" << e.min << "|" << e.max << "|" << e.percent << "|" << e.format
       << "}";
}

namespace {

const LineCipherAlphabets& Alphabets() {
  static const LineCipherAlphabets alphabets = CipherKeys::BuiltIn().lineAlphabets;
  return alphabets;
}

// Owns a new, uniquely named folder for one test and removes it with its content on destruction.
// Copying is disabled, since two owners would both delete the same path.
class TempFolder final {
 public:
  TempFolder() {
    // mkdtemp overwrites the six X characters in place with the name it chose, so it needs this
    // writable string, which afterwards holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "k5taskfile.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    // The overload that takes an error code reports a failed removal there instead of throwing,
    // which in a destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Gathers the output parameters of one ReadTaskFile call. A fresh one is made for each Read, so
// records from an earlier case cannot leak into the next comparison.
struct ReadResult {
  bool ok = false;
  std::string error;
  TaskFileGeneral general;
  std::vector<TaskFileStep> steps;
  std::vector<TaskFileTransfer> transfers;
  std::vector<TaskFileEnviron> environs;
  TaskFileSource source;
};

ReadResult Read(const std::string& path) {
  ReadResult r;
  r.ok = ReadTaskFile(path, Alphabets(), r.general, r.steps, r.transfers, r.environs, r.error,
                      r.source);
  return r;
}

// Builds the whole message, path included, so the tests compare exact text. A description of
// "Overflow" with progress 6 ends in "Overflow", a blank line and "Load Progress Number: 6".
std::string ExpectedError(const std::string& path, const std::string& description, int progress) {
  return "ERROR: Cannot Open \"" + path + "\". \n\n" + description +
         "\n\nLoad Progress Number: " + std::to_string(progress);
}

// Takes the wording from the system's own error table, so that expectations do not depend on how a
// platform phrases an error number.
std::string SystemText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// A fixture with this computer's name put in, as a client on this computer writes it.
std::string FixtureText(const std::string& name) {
  std::string text = test::ReadFileBytes(test::FixturePath("taskfiles/" + name));
  // An empty result is treated as a missing fixture, so a wrong name stops the test here and not
  // as a puzzling parse error later.
  if (text.empty()) throw std::runtime_error("missing fixture " + name);
  const std::string host = GetLocalComputerName();
  // Replaces each mark, six characters long, and goes on searching from the same position, since
  // the text after it has shifted by the difference in length.
  for (size_t at = text.find("@HOST@"); at != std::string::npos; at = text.find("@HOST@", at)) {
    text.replace(at, 6, host);
  }
  return text;
}

std::string Encrypt(const std::string& plain) {
  SeededRandomSource random;
  return EncryptTaskFile(plain, Alphabets(), random);
}

// Expected general record of veltruna.k5f, also used with two changes for the sealed fixture.
// Fields not set here are expected to keep their default values. The server names come from
// GetLocalComputerName, matching what FixtureText puts into the file.
TaskFileGeneral MonthEndGeneral() {
  TaskFileGeneral g;
  g.taskName = "Month End";
  g.user = "ledger";
  g.password = "3A9157954FB7F84C79ABC004CD822F8EEC5B";
  g.domain = "FINANCE";
  g.server = GetLocalComputerName();
  g.dependent = "000041-Nightly Backup";
  g.taskReportFile = "Month End.txt";
  g.maxRc = "0";
  g.queuePriority = "2";
  g.cpuPriority = "1";
  g.scheduledTime = "2024-01-31 18:00:00";
  // 4 characters, 38 blanks and 6 more make 48. The other fixture's value has the same length: 4,
  // 31 and 13. The blanks count, so a shortened run would no longer equal the parsed field.
  g.taskRepeat = "0000" + std::string(38, ' ') + "0000ED";
  g.maxTime = "0";
  g.taskClass = "A";
  g.subUser = "bob";
  g.subDomain = "FINANCE";
  g.subServer = GetLocalComputerName();
  g.repeatCancel = "1";
  // Must agree with the single element that MonthEndSteps returns.
  g.numberSteps = 1;
  return g;
}

std::vector<TaskFileStep> MonthEndSteps() {
  TaskFileStep s;
  s.stepName = "Close ledger";
  s.command = "close-ledger --month";
  s.buffWidth = "80";
  s.buffHeight = "25";
  s.minRc = "0";
  s.maxRc = "0";
  s.execute = "1";
  return {s};
}

// One fixture file with the complete records expected from it. An empty list means that the file
// must yield no record of that kind, not that the list goes unchecked.
struct FixtureCase {
  std::string file;
  TaskFileGeneral general;
  std::vector<TaskFileStep> steps;
  std::vector<TaskFileTransfer> transfers;
  std::vector<TaskFileEnviron> environs;
};

std::vector<FixtureCase> FixtureCases() {
  FixtureCase keldroma{"keldroma.k5f", {}, {}, {}, {}};
  TaskFileGeneral& g = keldroma.general;
  g.taskName = "Nightly Backup";
  g.user = "backup";
  g.password = "9C41B8FF900E8AFD978E9AAC567CED64788E140EB85631FE18A16748562292A012E53397F8AEC0D3";
  g.domain = "OFFICE";
  g.server = GetLocalComputerName();
  g.serverPath = "/srv/keldroma";
  g.cpuPriority = "2";
  g.scheduledTime = "2024-03-01 22:30:00";
  g.queuePriority = "4";
  g.maxRc = "4";
  g.taskReportFile = "Backup Report.txt";
  g.taskRepeat = "0003" + std::string(31, ' ') + " XXXXX 0200WD";
  // These three counts match the lists filled in below: two steps, one transfer and two
  // environment entries.
  g.numberSteps = 2;
  g.numberTaskFiles = 1;
  g.numberEnviron = 2;
  g.maxTime = "3600";
  g.taskClass = "B";
  g.subUser = "alice";
  g.subDomain = "OFFICE";
  g.subServer = GetLocalComputerName();
  // One field holding two lines: the line break inside the value must come back as "\r\n".
  g.subData = "submitted from the desk\r\nsecond line";
  g.repeatCancel = "0";
  g.fontName = "Courier New";
  g.fontSize = "10";
  g.fontColor = "0";
  g.fontCharset = "0";
  g.fontBold = "0";
  g.fontItalic = "0";
  // Values in these braces go to the members by position, so reordering the members of a record
  // shifts the expectations here. In the first step the height, 300, stands before the width, 132.
  keldroma.steps = {
      {"Dump database", "pg_dump -f /var/backups/db.sql office", "", "/var/backups",
       "PGUSER=backup", "300", "132", "0", "2", "1"},
      {"Pack archive", "tar czf week.tgz db.sql", "/var/backups/rc.txt", "", "", "25", "80", "1",
       "1", "3"},
  };
  keldroma.transfers = {{"C:/work/backup.cfg", "/srv/keldroma/backup.cfg", "1"}};
  keldroma.environs = {
      {"1", "Database", "DBNAME", "Name of the database", "0", "office", "", "", "0", ""},
      {"2", "Keep days", "KEEP", "Days to keep", "1", "14", "1", "90", "0", "0"},
  };
  return {keldroma, {"veltruna.k5f", MonthEndGeneral(), MonthEndSteps(), {}, {}}};
}

TEST(TaskFileReaderTest, FixtureOfEachGenerationParsesFieldByField) {
  TempFolder folder;
  for (const FixtureCase& c : FixtureCases()) {
    SCOPED_TRACE(c.file);
    const std::string path = folder.File(c.file);
    test::WriteFileBytes(path, FixtureText(c.file));
    const ReadResult r = Read(path);
    // ASSERT rather than EXPECT: after a failed read the field comparisons below would only add
    // noise to the error text printed here.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.general, c.general);
    EXPECT_EQ(r.steps, c.steps);
    EXPECT_EQ(r.transfers, c.transfers);
    EXPECT_EQ(r.environs, c.environs);
  }
}

TEST(TaskFileReaderTest, EncipheredTaskFileIsUnwrappedAndGivesItsEditField) {
  TempFolder folder;
  const std::string path = folder.File("sealed.k5f");
  // The computer name has to go in before enciphering, because the mark can no longer be found in
  // the container's body.
  test::WriteFileBytes(path, Encrypt(FixtureText("sealed_plain.k5f")));
  TaskFileGeneral expected = MonthEndGeneral();
  expected.taskName = "Sealed Month End";
  // Only an enciphered file carries this field. The failure cases below show both sides: a plain
  // file that has it is refused, and so is a container that lacks it.
  expected.editPpp = "1";

  const ReadResult r = Read(path);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.general, expected);
  EXPECT_EQ(r.steps, MonthEndSteps());
}

// A small whole task file, one line an element, for the cases to change.
std::vector<std::string> TaskLines() {
  std::vector<std::string> lines = {"Keldroma File Version 1.0", "<KELDROMA>", "<GENERAL>"};
  // Each of these tags gets the value "v", even those that hold numbers elsewhere, such as MAXRC.
  // The reader keeps them as text, so only the three counts that follow have to be numeric.
  for (const char* tag :
       {"TASKNAME",    "USER",          "PASSWORD",       "DOMAIN",      "SERVER",
        "SERVERPATH",  "DEPENDENT",     "TASKREPORTFILE", "MAXRC",       "QUEUEPRIORITY",
        "CPUPRIORITY", "SCHEDULEDTIME", "TASKREPEAT",     "MAXTIME",     "TASKCLASS",
        "SUBUSER",     "SUBDOMAIN",     "SUBSERVER",      "SUBDATA",     "REPEATCANCEL",
        "FONTNAME",    "FONTSIZE",      "FONTCOLOR",      "FONTCHARSET", "FONTBOLD",
        "FONTITALIC",  "RESERVED1",     "RESERVED2"}) {
    lines.push_back(std::string("\t<") + tag + ">v</" + tag + ">");
  }
  // Each count is 1 and matches the single block of its kind below. A case that changes a count
  // without adding blocks therefore makes the file inconsistent on purpose.
  const std::vector<std::string> rest = {"\t<NUMBERSTEPS>1</NUMBERSTEPS>",
                                         "\t<NUMBERTASKFILES>1</NUMBERTASKFILES>",
                                         "\t<NUMBERENVIRON>1</NUMBERENVIRON>",
                                         "</GENERAL>",
                                         "<STEP>",
                                         "\t<STEPNAME>s</STEPNAME>",
                                         "\t<COMMAND>run</COMMAND>",
                                         "\t<FILERC></FILERC>",
                                         "\t<WORKINGDIRECTORY></WORKINGDIRECTORY>",
                                         "\t<ENVIRONMENT></ENVIRONMENT>",
                                         "\t<BUFFWIDTH>80</BUFFWIDTH>",
                                         "\t<BUFFHEIGHT>25</BUFFHEIGHT>",
                                         "\t<MINRC>0</MINRC>",
                                         "\t<MAXRC>0</MAXRC>",
                                         "\t<EXECUTE>1</EXECUTE>",
                                         "</STEP>",
                                         "<TASKFILE>",
                                         "\t<LOCALPATH>l</LOCALPATH>",
                                         "\t<SERVERPATH>s</SERVERPATH>",
                                         "\t<COPY>1</COPY>",
                                         "</TASKFILE>",
                                         "<ENVIRON>",
                                         "\t<STEP>1</STEP>",
                                         "\t<CAPTION>c</CAPTION>",
                                         "\t<VARIABLE>V</VARIABLE>",
                                         "\t<TYPE>0</TYPE>",
                                         "\t<VALUE>x</VALUE>",
                                         "\t<HELP>h</HELP>",
                                         "\t<MIN></MIN>",
                                         "\t<MAX></MAX>",
                                         "\t<PERCENT>0</PERCENT>",
                                         "\t<FORMAT></FORMAT>",
                                         "</ENVIRON>"};
  lines.insert(lines.end(), rest.begin(), rest.end());
  return lines;
}

// Ends the last line with "\r\n" too, so the text stops right after a complete line.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The index of the first line that holds `part`.
size_t LineWith(const std::vector<std::string>& lines, const std::string& part) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(part) != std::string::npos) return i;
  }
  // Throwing keeps a misspelled search text from silently turning a case into a test of the
  // unchanged file.
  throw std::runtime_error("no line with " + part);
}

// Starts from a new copy of the valid lines on each call, so changes made for one case never reach
// another.
std::string TaskWith(const std::function<void(std::vector<std::string>&)>& change) {
  std::vector<std::string> lines = TaskLines();
  change(lines);
  return Joined(lines);
}

// Swaps the whole line, leading tab included, and only the first match. Searching for "<STEP>"
// therefore hits the line that opens the step block, not the STEP value inside the environment
// block. The angle brackets matter as well: "<SERVER>" does not match SERVERPATH.
std::string Replaced(const std::string& part, const std::string& line) {
  return TaskWith([&](std::vector<std::string>& lines) { lines[LineWith(lines, part)] = line; });
}

// Removes the first matching line entirely, so the reader meets the next tag where the missing one
// was expected.
std::string Without(const std::string& part) {
  return TaskWith([&](std::vector<std::string>& lines) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(LineWith(lines, part)));
  });
}

// Needs a size no smaller than the text, because the subtraction is unsigned and would wrap round
// to a huge length.
std::string Padded(const std::string& text, int64_t size) {
  return text + std::string(static_cast<size_t>(size) - text.size(), 'x');
}

// One broken file and the error expected for it. In these cases the progress number tells how far
// the read got: 2 for the size check, 6 for the opening lines and general block, 7 for steps, 8
// for transfers and 9 for environment entries.
struct FailureCase {
  std::string name;
  std::string content;
  std::string description;
  int progress;
};

TEST(TaskFileReaderTest, FailuresGiveTheirDescriptionAndProgressNumber) {
  std::string junk;
  // A fixed pattern rather than random bytes, so a failure can be repeated. As 37 is odd, every
  // run of 256 bytes holds each byte value once, starting 11, 48, 85.
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 37 + 11) % 256);
  // Made from lines without EDITPPP: it deciphers correctly and is then refused for that missing
  // field. The same container, cut before its end marker, is not unwrapped and fails on its
  // version line instead.
  const std::string container = Encrypt(Joined(TaskLines()));
  const std::string endMarkerLine = FromHexString(kTaskFileEndMarkerHex) + "\r\n";
  // The counts are tried at their edges: 4294967296 is one more than 32 bits can hold and
  // overflows, while 2147483647 still fits and must fail like a count of 2, at the second step
  // block, which does not exist.
  const std::vector<FailureCase> cases = {
      {"empty file", "", "Invalid File Version.", 6},
      {"only the version line", "Keldroma File Version 1.0\r\n", "Invalid File Format.", 6},
      {"unknown version", Replaced("Version", "Keldroma File Version 2.0"), "Invalid File Version.",
       6},
      {"unknown root", Replaced("<KELDROMA>", "<KELDROMAX>"), "Invalid File Format.", 6},
      {"no general line", Replaced("<GENERAL>", "<GENERL>"), "Invalid File Format.", 6},
      {"missing value line", Without("<USER>"), "Invalid Data: USER", 6},
      {"wrong tag", Replaced("<SERVER>", "\t<SERVR>x</SERVR>"), "Invalid Data: SERVER", 6},
      {"closing tag before the opening tag", Replaced("<TASKNAME>", "\t</TASKNAME>x<TASKNAME>"),
       "Invalid procedure call or argument", 6},
      {"edit field in a plain file", TaskWith([](std::vector<std::string>& lines) {
         // Placed directly before NUMBERSTEPS, so the reader finds the extra tag where it wants
         // the count and names the count in its error.
         lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(LineWith(lines, "NUMBERSTEPS")),
                      "\t<EDITPPP>1</EDITPPP>");
       }),
       "Invalid Data: NUMBERSTEPS", 6},
      {"count not a number", Replaced("<NUMBERSTEPS>", "\t<NUMBERSTEPS>two</NUMBERSTEPS>"),
       "Type mismatch", 6},
      {"count beyond 32 bits",
       Replaced("<NUMBERTASKFILES>", "\t<NUMBERTASKFILES>4294967296</NUMBERTASKFILES>"), "Overflow",
       6},
      {"no steps", Replaced("<NUMBERSTEPS>", "\t<NUMBERSTEPS>0</NUMBERSTEPS>"),
       "Invalid File Format.", 7},
      {"step block without its line", Replaced("<STEP>", "<STPE>"), "Invalid File Format.", 7},
      {"step value missing", Without("<COMMAND>"), "Invalid Data: COMMAND", 7},
      {"fewer step blocks than counted",
       Replaced("<NUMBERSTEPS>", "\t<NUMBERSTEPS>2</NUMBERSTEPS>"), "Invalid File Format.", 7},
      {"huge step count", Replaced("<NUMBERSTEPS>", "\t<NUMBERSTEPS>2147483647</NUMBERSTEPS>"),
       "Invalid File Format.", 7},
      {"transfer block without its line", Replaced("<TASKFILE>", "<TASK FILE>"),
       "Invalid File Format.", 8},
      {"environment block without its line", Replaced("<ENVIRON>", "<ENV>"), "Invalid File Format.",
       9},
      {"environment value missing", Without("<FORMAT>"), "Invalid Data: FORMAT", 9},
      {"binary junk", junk, "Invalid File Version.", 6},
      {"container without its end marker",
       container.substr(0, container.find(endMarkerLine)) + "</keldromafile>\r\n",
       "Invalid File Version.", 6},
      {"container without body lines", Encrypt(""), "Invalid File Version.", 6},
      {"container without the edit field", container, "Invalid Data: EDITPPP", 6},
      {"one byte over the cap", Padded(Joined(TaskLines()), kTaskFileMaxBytes + 1), "File too big.",
       2},
  };
  TempFolder folder;
  // All cases share this path, and each write replaces the content of the one before.
  const std::string path = folder.File("task.k5f");
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFileBytes(path, c.content);
    const ReadResult r = Read(path);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, ExpectedError(path, c.description, c.progress));
  }
}

// One unusual but valid file. The check function looks at the field the case is about, and is
// empty where a successful read is all that matters.
struct AcceptedCase {
  std::string name;
  std::string content;
  std::function<void(const ReadResult&)> check;
};

TEST(TaskFileReaderTest, LenientLinesAreAccepted) {
  const std::vector<AcceptedCase> cases = {
      {"old version line with the new root", Replaced("Version", "Veltruna File Version 1.0"),
       [](const ReadResult&) {}},
      {"blanks around block lines", TaskWith([](std::vector<std::string>& lines) {
         lines[LineWith(lines, "<GENERAL>")] = " \t<GENERAL>";
         lines[LineWith(lines, "<STEP>")] = "\t <STEP> ";
         // The version line is padded on both sides as well, which shows that blanks are tolerated
         // there and not only on block lines.
         lines[0] = "  " + lines[0] + "\t";
       }),
       [](const ReadResult&) {}},
      {"text after the closing tag", Replaced("<TASKNAME>", "\t<TASKNAME>Job</TASKNAME> note"),
       [](const ReadResult& r) { EXPECT_EQ(r.general.taskName, "Job"); }},
      {"line break mark in a value", Replaced("<COMMAND>", "\t<COMMAND>a\x01z</COMMAND>"),
       [](const ReadResult& r) { EXPECT_EQ(r.steps.at(0).command, "a\r\nz"); }},
      {"exactly the cap, the rest ignored", Padded(Joined(TaskLines()), kTaskFileMaxBytes),
       [](const ReadResult& r) { EXPECT_EQ(r.environs.size(), 1u); }},
  };
  TempFolder folder;
  const std::string path = folder.File("task.k5f");
  for (const AcceptedCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFileBytes(path, c.content);
    const ReadResult r = Read(path);
    // Stops before the check runs, since a check may reach into lists that a failed read leaves
    // empty.
    ASSERT_TRUE(r.ok) << r.error;
    c.check(r);
  }
}

// A child process that keeps the file open for writing until released.
class FileHolder final {
 public:
  // Returns only once the child has the file open. Two pipes do the signalling: the first carries
  // one byte, 'y' or 'n', from the child; the second never carries data, and its closing tells the
  // child to stop.
  explicit FileHolder(const std::string& path) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // The child first closes the pipe ends it does not use. If it kept its own copy of the release
    // pipe's write end, its read would never see the end of the pipe and it would wait forever.
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      // Opened for appending and without truncation, so the content stays intact for the read
      // after the release.
      const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
      char answer = fd >= 0 ? 'y' : 'n';
      // _exit ends the child without exit handlers or flushing of stdio buffers, which it
      // inherited as copies from the test program.
      if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
      // Returns when the parent closes its end.
      while (::read(release[0], &answer, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char answer = 'n';
    // Blocks until the child answers. Should the child die first, read returns 0, because the
    // parent has closed its own copy of the write end, and the constructor throws instead of
    // hanging.
    const bool told = ::read(ready[0], &answer, 1) == 1;
    ::close(ready[0]);
    if (!told || answer != 'y') throw std::runtime_error("child could not open the file");
  }
  ~FileHolder() { Release(); }
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;

  // Lets the child close the file and end, and waits until it has.
  void Release() {
    // Makes a second call harmless: the destructor calls Release again after a test has already
    // done so.
    if (release_ < 0) return;
    ::close(release_);
    release_ = -1;
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  // Write end of the release pipe; -1 once released.
  int release_ = -1;
};

TEST(TaskFileReaderTest, FileHeldOpenFailsAtTheProbeWithoutWaiting) {
  TempFolder folder;
  const std::string path = folder.File("task.k5f");
  test::WriteFileBytes(path, FixtureText("veltruna.k5f"));
  FileHolder writer(path);

  const ReadResult r = Read(path);
  EXPECT_FALSE(r.ok);
  // Marks the failure as a file still in use, which sets it apart from a file with bad content.
  EXPECT_TRUE(r.source.stillOpen);
  EXPECT_FALSE(r.source.readWhole);
  EXPECT_EQ(r.error, ExpectedError(path, SystemText(EAGAIN), 907));
  // The records must still be at their defaults, showing that nothing was parsed.
  EXPECT_EQ(r.general, TaskFileGeneral{});
  writer.Release();
  // The same unchanged file now reads, so the open writer was the only cause of the failure above.
  EXPECT_TRUE(Read(path).ok);
}

TEST(TaskFileReaderTest, TheBytesReadAndTheirFileComeBack) {
  TempFolder folder;
  const std::string path = folder.File("sealed.k5f");
  const std::string bytes = Encrypt(FixtureText("sealed_plain.k5f"));
  test::WriteFileBytes(path, bytes);
  // Taken after the write, so that device and inode number are those of the file that Read will
  // open.
  struct stat facts {};
  ASSERT_EQ(::stat(path.c_str(), &facts), 0);

  const ReadResult r = Read(path);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.source.readWhole);
  EXPECT_FALSE(r.source.stillOpen);
  // As they came, still enciphered.
  EXPECT_EQ(r.source.bytes, bytes);
  EXPECT_EQ(r.source.identity, (platform::FileIdentity{facts.st_dev, facts.st_ino}));
}

// Only a regular file is read; anything else fails at once, says what it is, and is never
// taken for a file that another program holds.
TEST(TaskFileReaderTest, OnlyARegularFileUnderItsOwnNameIsRead) {
  TempFolder folder;
  const std::string real = folder.File("task1.k5f");
  test::WriteFileBytes(real, FixtureText("veltruna.k5f"));
  const std::string link = folder.File("link.k5f");
  std::filesystem::create_symlink(real, link);
  const std::string fifo = folder.File("fifo.k5f");
  // No process has the other end open, so an ordinary blocking open for reading would wait here;
  // the read is expected to return with an error instead.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string subfolder = folder.File("folder.k5f");
  std::filesystem::create_directory(subfolder);
  // As a wildcard this would match task1.k5f. The name must be taken literally, and as no file is
  // called that, the system's "not found" error is expected.
  const std::string pattern = folder.File("task?.k5f");

  const std::vector<std::pair<std::string, std::string>> cases = {
      {link, "Not a regular file but a symbolic link."},
      {fifo, "Not a regular file but a FIFO."},
      {subfolder, "Not a regular file but a folder."},
      {pattern, SystemText(ENOENT)}};
  for (const auto& [path, description] : cases) {
    SCOPED_TRACE(path);
    const ReadResult r = Read(path);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.source.stillOpen);
    // Progress 1 in each case: these names are refused before the size check, which reports 2.
    EXPECT_EQ(r.error, ExpectedError(path, description, 1));
  }
}

TEST(TaskFileReaderTest, FileOfAnotherUserIsRefused) {
  TempFolder folder;
  const std::string path = folder.File("task.k5f");
  test::WriteFileBytes(path, FixtureText("veltruna.k5f"));
  // Only a privileged test run can give a file away.
  if (::chown(path.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) != 0) {
    GTEST_SKIP() << "cannot change the file's owner";
  }
  // The owner is now the effective user's number plus one, for example 1 when run as 0. The group
  // is unchanged, because an id of -1 tells chown to leave it.
  const ReadResult r = Read(path);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, ExpectedError(path, "Not owned by the server's user.", 1));
}

}  // namespace
}  // namespace k5
