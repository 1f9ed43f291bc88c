/*
 * Loads a task file from disk into records for its general block, steps, transfers and environs.
 * It looks at the entry, probes whether another program has it open, reads it under a size cap,
 * deciphers it if needed and then parses the blocks in a fixed order through one shared reader. A
 * progress number is set before each stage, and failures from all stages end in a single handler
 * that combines it with the description. What was learned about the file is stored in the source
 * as it becomes known, so it remains available after a failure.
 */
#include "intake/task_file_reader.h"

#include <cerrno>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/text/number_text.h"
#include "core/text/string_reader.h"
#include "core/text/tag_lines.h"
#include "intake/task_file_container.h"
#include "platform/exclusive_open.h"
#include "platform/inbound_file.h"

namespace k5 {

namespace {

// How far a read got, reported with every failure.
enum Progress : int {
  // These values appear in the error text, so renumbering changes what users see. They are labels,
  // not a rising count: 907 is reported for a stage between two that use 1.
  kProbing = 907,
  kOpening = 1,
  kCheckingSize = 2,
  kReading = 3,
  kClosing = 4,
  kUnwrapping = 5,
  kReadingGeneral = 6,
  kReadingSteps = 7,
  kReadingTransfers = 8,
  kReadingEnvirons = 9,
};

constexpr const char* kTooBig = "File too big.";
constexpr const char* kBadVersion = "Invalid File Version.";
constexpr const char* kBadFormat = "Invalid File Format.";

// Carries a failure's description to the one handler.
class ReadFailure final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws rather than returns, so the parsing helpers need no error paths of their own.
void FailUnless(bool condition, const char* description) {
  if (!condition) throw ReadFailure(description);
}

void ExpectBlockStart(K5StringReader& reader, std::string_view tag) {
  FailUnless(IsTagLine(reader, tag), kBadFormat);
}

void ReadVersionAndRoot(K5StringReader& reader) {
  // Both lines are compared exactly after trimming, letter case included.
  const std::string version = ReadTrimmedLine(reader);
  FailUnless(version == "Keldroma File Version 1.0" || version == "Veltruna File Version 1.0",
             kBadVersion);
  // Either root goes with either version line.
  const std::string root = ReadTrimmedLine(reader);
  FailUnless(root == "<KELDROMA>" || root == "<VELTRUNA>", kBadFormat);
}

// Tags are read in the order in which they stand in the file, each read moving the reader on, so
// these lines cannot be rearranged freely. Most values stay text here; only the three counts are
// converted, because the loops that follow need them.
void ReadGeneral(K5StringReader& reader, bool enciphered, TaskFileGeneral& g) {
  ExpectBlockStart(reader, "GENERAL");
  g.taskName = ReadTagValue(reader, "TASKNAME");
  g.user = ReadTagValue(reader, "USER");
  g.password = ReadTagValue(reader, "PASSWORD");
  g.domain = ReadTagValue(reader, "DOMAIN");
  g.server = ReadTagValue(reader, "SERVER");
  g.serverPath = ReadTagValue(reader, "SERVERPATH");
  g.dependent = ReadTagValue(reader, "DEPENDENT");
  g.taskReportFile = ReadTagValue(reader, "TASKREPORTFILE");
  g.maxRc = ReadTagValue(reader, "MAXRC");
  g.queuePriority = ReadTagValue(reader, "QUEUEPRIORITY");
  g.cpuPriority = ReadTagValue(reader, "CPUPRIORITY");
  g.scheduledTime = ReadTagValue(reader, "SCHEDULEDTIME");
  g.taskRepeat = ReadTagValue(reader, "TASKREPEAT");
  g.maxTime = ReadTagValue(reader, "MAXTIME");
  g.taskClass = ReadTagValue(reader, "TASKCLASS");
  g.subUser = ReadTagValue(reader, "SUBUSER");
  g.subDomain = ReadTagValue(reader, "SUBDOMAIN");
  g.subServer = ReadTagValue(reader, "SUBSERVER");
  g.subData = ReadTagValue(reader, "SUBDATA");
  g.repeatCancel = ReadTagValue(reader, "REPEATCANCEL");
  g.fontName = ReadTagValue(reader, "FONTNAME");
  g.fontSize = ReadTagValue(reader, "FONTSIZE");
  g.fontColor = ReadTagValue(reader, "FONTCOLOR");
  g.fontCharset = ReadTagValue(reader, "FONTCHARSET");
  g.fontBold = ReadTagValue(reader, "FONTBOLD");
  g.fontItalic = ReadTagValue(reader, "FONTITALIC");
  g.reserved1 = ReadTagValue(reader, "RESERVED1");
  g.reserved2 = ReadTagValue(reader, "RESERVED2");
  // This tag is expected only in enciphered files. Reading it for a plain file would put the
  // reader out of step with the tags after it.
  if (enciphered) g.editPpp = ReadTagValue(reader, "EDITPPP");
  g.numberSteps = ParseWhole<int32_t>(ReadTagValue(reader, "NUMBERSTEPS"));
  g.numberTaskFiles = ParseWhole<int32_t>(ReadTagValue(reader, "NUMBERTASKFILES"));
  g.numberEnviron = ParseWhole<int32_t>(ReadTagValue(reader, "NUMBERENVIRON"));
  // Moves past what follows the last value, so that the next block's start tag is what
  // ExpectBlockStart meets.
  reader.SkipOneForward();
}

// Each block is appended only when it was read whole.
TaskFileStep ReadStep(K5StringReader& reader) {
  // Checked before any value is read, so a count larger than the number of blocks present fails
  // here instead of filling a record from other lines.
  ExpectBlockStart(reader, "STEP");
  TaskFileStep s;
  s.stepName = ReadTagValue(reader, "STEPNAME");
  s.command = ReadTagValue(reader, "COMMAND");
  s.fileRc = ReadTagValue(reader, "FILERC");
  s.workingDirectory = ReadTagValue(reader, "WORKINGDIRECTORY");
  s.environment = ReadTagValue(reader, "ENVIRONMENT");
  s.buffWidth = ReadTagValue(reader, "BUFFWIDTH");
  s.buffHeight = ReadTagValue(reader, "BUFFHEIGHT");
  s.minRc = ReadTagValue(reader, "MINRC");
  s.maxRc = ReadTagValue(reader, "MAXRC");
  s.execute = ReadTagValue(reader, "EXECUTE");
  reader.SkipOneForward();
  return s;
}

TaskFileTransfer ReadTransfer(K5StringReader& reader) {
  ExpectBlockStart(reader, "TASKFILE");
  TaskFileTransfer t;
  t.localPath = ReadTagValue(reader, "LOCALPATH");
  t.serverPath = ReadTagValue(reader, "SERVERPATH");
  t.copy = ReadTagValue(reader, "COPY");
  reader.SkipOneForward();
  return t;
}

TaskFileEnviron ReadEnviron(K5StringReader& reader) {
  ExpectBlockStart(reader, "ENVIRON");
  TaskFileEnviron e;
  e.step = ReadTagValue(reader, "STEP");
  e.caption = ReadTagValue(reader, "CAPTION");
  e.variable = ReadTagValue(reader, "VARIABLE");
  e.type = ReadTagValue(reader, "TYPE");
  e.value = ReadTagValue(reader, "VALUE");
  e.help = ReadTagValue(reader, "HELP");
  e.min = ReadTagValue(reader, "MIN");
  e.max = ReadTagValue(reader, "MAX");
  e.percent = ReadTagValue(reader, "PERCENT");
  e.format = ReadTagValue(reader, "FORMAT");
  reader.SkipOneForward();
  return e;
}

// Anything but a regular file is no task file, and says what it is instead.
void CheckIsRegularFile(const platform::EntryFacts& entry) {
  switch (entry.kind) {
    case platform::EntryKind::kRegular:
      return;
    case platform::EntryKind::kLink:
      throw ReadFailure("Not a regular file but a symbolic link.");
    case platform::EntryKind::kFolder:
      throw ReadFailure("Not a regular file but a folder.");
    case platform::EntryKind::kFifo:
      throw ReadFailure("Not a regular file but a FIFO.");
    case platform::EntryKind::kSocket:
      throw ReadFailure("Not a regular file but a socket.");
    case platform::EntryKind::kDevice:
      throw ReadFailure("Not a regular file but a device.");
    case platform::EntryKind::kMissing:
    case platform::EntryKind::kUnreadable:
      break;
  }
  // Here the system's own error text is the description, such as "No such file or directory" for
  // ENOENT.
  throw ReadFailure(std::error_code(entry.error, std::generic_category()).message());
}

// Path "a.txt", "File too big." and progress 2 give: ERROR: Cannot Open "a.txt", then the
// description, then "Load Progress Number: 2", with blank lines between.
std::string FailureText(const std::string& path, std::string_view description, int progress) {
  std::string text = "ERROR: Cannot Open \"";
  text += path;
  text += "\". \n\n";
  text += description;
  text += "\n\nLoad Progress Number: ";
  text += std::to_string(progress);
  return text;
}

}  // namespace

// On false the records may be partly filled: if the third of four steps is malformed, steps holds
// two. Callers must go by the result before using them.
bool ReadTaskFile(const std::string& path, const LineCipherAlphabets& alphabets,
                  TaskFileGeneral& general, std::vector<TaskFileStep>& steps,
                  std::vector<TaskFileTransfer>& transfers, std::vector<TaskFileEnviron>& environs,
                  std::string& readError, TaskFileSource& source) {
  // Everything is emptied first, so nothing from an earlier file survives when the same objects
  // are passed again.
  general = {};
  steps.clear();
  transfers.clear();
  environs.clear();
  readError.clear();
  source = {};
  int progress = kOpening;
  try {
    const platform::EntryFacts entry = platform::LookAtEntry(path);
    // Stored before the kind is checked, so a refused link or folder can still be identified by
    // the caller.
    source.identity = entry.identity;
    CheckIsRegularFile(entry);

    // Only a lease conflict says that another program has the file open; whatever else keeps
    // the probe from a lease, the open below meets and reports.
    progress = kProbing;
    if (platform::ProbeExclusiveOpen(path) == EAGAIN) {
      // Lets the caller tell a file that is still being written from one that is wrong, without
      // parsing the error text.
      source.stillOpen = true;
      throw ReadFailure(std::error_code(EAGAIN, std::generic_category()).message());
    }

    progress = kOpening;
    platform::InboundFile file;
    if (std::string refused = file.Open(path); !refused.empty()) throw ReadFailure(refused);
    // The name may have come to stand for another file since the first look; from here on the
    // identity is that of the file actually opened and read.
    source.identity = file.Identity();
    source.state = file.State();
    progress = kCheckingSize;
    // Refuses an oversized file before any of it is loaded into memory.
    FailUnless(file.Size() <= kTaskFileMaxBytes, kTooBig);
    progress = kReading;
    // One byte over the cap tells a file that grew since it was measured.
    std::string content;
    if (std::string failed = file.ReadAtMost(kTaskFileMaxBytes + 1, content); !failed.empty()) {
      throw ReadFailure(failed);
    }
    // The content can hold cap + 1 bytes at most, and exactly that length means the file has
    // outgrown the cap.
    FailUnless(static_cast<int64_t>(content.size()) <= kTaskFileMaxBytes, kTooBig);
    progress = kClosing;
    file.Close();
    // The bytes are kept as they stood on disk, still enciphered if they were. This has to come
    // before the content is moved into the reader.
    source.bytes = content;
    source.readWhole = true;

    progress = kUnwrapping;
    K5StringReader reader;
    reader.SetText(std::move(content));
    // A plain file gives false and is parsed as it is; a damaged container does too, and then
    // fails at the version line.
    const bool enciphered = DecryptTaskFile(reader, alphabets);

    progress = kReadingGeneral;
    ReadVersionAndRoot(reader);
    ReadGeneral(reader, enciphered, general);

    progress = kReadingSteps;
    // A task needs at least one step, so a count of 0 or less is a format error under progress 7.
    FailUnless(general.numberSteps >= 1, kBadFormat);
    // The counts come from outside: blocks are added as they are read, never reserved.
    for (int32_t i = 0; i < general.numberSteps; ++i) steps.push_back(ReadStep(reader));

    progress = kReadingTransfers;
    // Unlike steps, transfers and environs may be absent: a count of 0, or a negative one, gives
    // no passes.
    for (int32_t i = 0; i < general.numberTaskFiles; ++i) {
      transfers.push_back(ReadTransfer(reader));
    }
    progress = kReadingEnvirons;
    for (int32_t i = 0; i < general.numberEnviron; ++i) environs.push_back(ReadEnviron(reader));
    return true;
  } catch (const std::exception& failure) {
    // The progress variable still holds the stage that threw, which is why it is declared outside
    // the try block.
    readError = FailureText(path, failure.what(), progress);
    return false;
  }
}

}  // namespace k5
