/*
 * Turns the class table into tagged text and back, in one fixed order of lines that the reading
 * and the writing code must share. A load sets the defaults, takes the whole file into memory,
 * fills the caller's table line by line and then derives the max units, which the file does not
 * hold. A save composes the full text before the platform's durable write gets it. Both report a
 * standard exception as a log entry and a false result, so callers need only test the result.
 */
#include "core/classes/classes_file.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "core/files/queue_paths.h"
#include "core/log/server_log.h"
#include "core/text/app_error.h"
#include "core/text/number_text.h"
#include "core/text/string_reader.h"
#include "core/text/tag_lines.h"
#include "platform/atomic_file.h"
#include "platform/locale_numbers.h"

namespace k5 {

namespace {

constexpr std::string_view kRootTag = "Keldroma Classes";
constexpr const char* kReadSource = "InputV4C";
constexpr int kErrInputPastEnd = 62;
constexpr int kErrPathFileAccess = 75;
constexpr std::string_view kLoadFailure =
    "Error occured while loading classes.\n\nDefault values will be used.\n\n";
constexpr std::string_view kSaveFailure = "Error occured while saving classes.\n\n";

std::string ClassesFilePath(const std::string& dataPath) {
  return AddTrailingSlash(dataPath).append(kClassesFileName);
}

// Runs inside the catch handlers of load and save, where a second exception would escape to their
// callers; hence noexcept and the catch-all.
void LogFailure(const ServerLogFile& log, std::string_view heading,
                std::string_view description) noexcept {
  try {
    std::string message(heading);
    message += description;
    log.ServerLog(message);
  } catch (...) {
    // Out of memory while composing the entry: the failure still shows in the result.
  }
}

// The reader takes exactly one line for each value, so line breaks within a value are escaped
// here; ReadFileTagValue makes the matching call with false.
void PrintTagLine(std::string& file, std::string_view tag, std::string_view value) {
  file.append("        <").append(tag).append(">");
  file.append(EscapeLineBreaks(value, true));
  file.append("</").append(tag).append(">\r\n");
}

// Writes closing lines too: the caller passes the slash as part of the tag, as in "/PONDERS". The
// indent is free to change, since the reader trims these lines before it compares them.
void PrintTagOnly(std::string& file, std::string_view tag) {
  file.append("    <").append(tag).append(">\r\n");
}

// Running out of lines is an error, as reading past the end of a file is.
std::string ReadFileLine(K5StringReader& file) {
  if (file.IsEOF()) throw AppError(kErrInputPastEnd, kReadSource, "Input past end of file");
  return file.ReadNextLine();
}

// The line is used up even when it does not match. After trimming, the whole line must equal the
// tag, case included, so extra text beside it counts as a mismatch.
bool IsFileTagLine(K5StringReader& file, std::string_view tag) {
  std::string expected = "<";
  expected.append(tag).append(">");
  return TrimControlChars(ReadFileLine(file)) == expected;
}

void ExpectFileTagLine(K5StringReader& file, std::string_view tag) {
  if (!IsFileTagLine(file, tag)) throw AppError(kErrOverflow, kReadSource, "Invalid File Format.");
}

// The value between the first "<tag>" and the first "</tag>"; the line is not trimmed, so
// text around the tags is ignored.
std::string ReadFileTagValue(K5StringReader& file, std::string_view tag) {
  const std::string line = EscapeLineBreaks(ReadFileLine(file), false);
  std::string opening = "<";
  opening.append(tag).append(">");
  std::string closing = "</";
  closing.append(tag).append(">");
  const size_t openAt = line.find(opening);
  const size_t closeAt = line.find(closing);
  if (openAt == std::string::npos || closeAt == std::string::npos) {
    throw AppError(kErrInvalidCall, kReadSource, "Invalid Data: " + std::string(tag));
  }
  const size_t valueAt = openAt + opening.size();
  // Without this test the unsigned subtraction below would wrap and substr would return the rest
  // of the line. For the tag CPU with its closing form written first, closeAt is 0, openAt 6 and
  // valueAt 11.
  if (closeAt < valueAt) throw AppError::InvalidCall();
  return line.substr(valueAt, closeAt - valueAt);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A weight as a decimal number with "." or "," as its point, read without the locale so a
// file written under another number format still loads.
double WeightFromText(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  // The sign is taken off by hand because from_chars accepts a minus but no plus. "-0,5" is parsed
  // as 0.5 and negated at the end, while a second sign, as in "+-1", fails the next test.
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Keeps out the signs, "inf" and "nan" that from_chars would take.
  if (text.empty() || !(IsDigit(text.front()) || text.front() == '.' || text.front() == ',')) {
    throw AppError::TypeMismatch();
  }
  // Each comma becomes a point, so "1,5" reads as 1.5. A text with both, such as "1,234.5", turns
  // into "1.234.5" and is refused, because parsing stops at the second point.
  std::string normal(text);
  for (char& c : normal) {
    if (c == ',') c = '.';
  }
  double value = 0;
  const char* const end = normal.data() + normal.size();
  const auto [stop, error] = std::from_chars(normal.data(), end, value);
  // Range is tested first so that "1e999" reports an overflow and not a type mismatch. Comparing
  // stop with end then refuses trailing text, as in "1.5x".
  if (error == std::errc::result_out_of_range) throw AppError::Overflow();
  if (error != std::errc{} || stop != end) throw AppError::TypeMismatch();
  return negative ? -value : value;
}

// The shortest fixed-point text that reads back as the same weight.
std::string WeightText(double weight, char decimalSeparator) {
  // Room for the longest fixed text of a double: the smallest subnormal's 300-odd digits.
  std::array<char, 400> buffer{};
  // Without a precision, to_chars picks the fewest digits that restore the value: 0.1 gives "0.1"
  // and 1 gives "1". It ignores the locale and writes a point, which the loop below swaps for the
  // wanted separator. It adds no terminating zero, so result.ptr marks the end.
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), weight, std::chars_format::fixed);
  std::string text(buffer.data(), result.ptr);
  for (char& c : text) {
    if (c == '.') c = decimalSeparator;
  }
  return text;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw AppError(kErrPathFileAccess, kReadSource, "Path/File access error");
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw AppError(kErrPathFileAccess, kReadSource, "Path/File access error");
  return text;
}

// Values go into the table as they are read; the caller restores the defaults on a fault.
void ReadClasses(K5StringReader& file, ClassTable& table) {
  // The sequence is strict: a missing, extra or reordered line ends the load with an exception.
  // ClassesFileText must change in step with this function.
  ExpectFileTagLine(file, kRootTag);
  ExpectFileTagLine(file, "PONDERS");
  for (int i = 0; i < ClassTable::kPonderCount; ++i) {
    table.SetPonder(i, WeightFromText(ReadFileTagValue(file, "PONDER" + std::to_string(i))));
  }
  ExpectFileTagLine(file, "/PONDERS");
  for (int i = 0; i < ClassTable::kClassCount; ++i) {
    const std::string record = "CLASS-" + std::to_string(i);
    ExpectFileTagLine(file, record);
    QueueClass& queueClass = table.Class(i);
    const std::string name = ReadFileTagValue(file, "CLASSNAME");
    // Calling front() on an empty string is undefined, so an empty name becomes a space. Of a
    // longer name only the first character counts, and its case is kept.
    queueClass.ClassLetter = name.empty() ? ' ' : name.front();
    queueClass.ClassMaxRunTime = ParseWhole<int32_t>(ReadFileTagValue(file, "MAXTIME"));
    queueClass.ClassMaxCpu = ParseWhole<int32_t>(ReadFileTagValue(file, "CPU"));
    queueClass.ClassCpuPriority = ParseWhole<uint8_t>(ReadFileTagValue(file, "CPUP"));
    queueClass.ClassMaxMem = ParseWhole<int32_t>(ReadFileTagValue(file, "MEM"));
    queueClass.ClassMaxIO = ParseWhole<int32_t>(ReadFileTagValue(file, "IO"));
    queueClass.ClassQueuePriority = ParseWhole<int32_t>(ReadFileTagValue(file, "QP"));
    ExpectFileTagLine(file, "/" + record);
  }
}

// Writes the lines in the order ReadClasses expects. ClassMaxUnits is left out because a load
// computes it again from the weights and limits.
std::string ClassesFileText(const ClassTable& table, char decimalSeparator) {
  std::string file;
  file.reserve(8192);
  PrintTagOnly(file, kRootTag);
  PrintTagOnly(file, "PONDERS");
  for (int i = 0; i < ClassTable::kPonderCount; ++i) {
    PrintTagLine(file, "PONDER" + std::to_string(i), WeightText(table.Ponder(i), decimalSeparator));
  }
  PrintTagOnly(file, "/PONDERS");
  for (int i = 0; i < ClassTable::kClassCount; ++i) {
    const std::string record = "CLASS-" + std::to_string(i);
    const QueueClass& queueClass = table.Class(i);
    PrintTagOnly(file, record);
    // Built as a one-character string, since to_string would write the character's number, "65"
    // for 'A'.
    PrintTagLine(file, "CLASSNAME", std::string(1, queueClass.ClassLetter));
    PrintTagLine(file, "MAXTIME", std::to_string(queueClass.ClassMaxRunTime));
    PrintTagLine(file, "CPU", std::to_string(queueClass.ClassMaxCpu));
    PrintTagLine(file, "CPUP", std::to_string(queueClass.ClassCpuPriority));
    PrintTagLine(file, "MEM", std::to_string(queueClass.ClassMaxMem));
    PrintTagLine(file, "IO", std::to_string(queueClass.ClassMaxIO));
    PrintTagLine(file, "QP", std::to_string(queueClass.ClassQueuePriority));
    PrintTagOnly(file, "/" + record);
  }
  return file;
}

// The rename that replaces the file would pass over a read-only file, where an open for
// writing is refused; the mode bits decide, for root as well, so the table can be locked.
bool IsReadOnlyFile(const std::string& path) {
  // With an error code, status reports a missing file by its type and does not throw. Such a file
  // is not a regular one, so the result is false and a first save can create it.
  std::error_code ignored;
  const std::filesystem::file_status status = std::filesystem::status(path, ignored);
  return std::filesystem::is_regular_file(status) &&
         (status.permissions() & std::filesystem::perms::owner_write) ==
             std::filesystem::perms::none;
}

}  // namespace

bool SaveClasses(const ClassTable& table, const std::string& dataPath, const ServerLogFile& log) {
  return SaveClasses(table, dataPath, log, platform::DecimalSeparator());
}

bool LoadClasses(ClassTable& table, const std::string& dataPath, const ServerLogFile& log) {
  // Done before anything is read, so an absent file leaves a complete table.
  table.SetDefaults();
  try {
    const std::string path = ClassesFilePath(dataPath);
    std::error_code ignored;
    // Only a file known to be absent is skipped. When the status cannot be determined, the read is
    // still tried, and its failure is logged instead of passing as a missing file.
    if (std::filesystem::status(path, ignored).type() != std::filesystem::file_type::not_found) {
      K5StringReader file;
      file.SetText(ReadWholeFile(path));
      ReadClasses(file, table);
    }
    // Must follow the read, because the units depend on both the weights and the limits.
    table.ComputeClassMaxUnits();
    return true;
  } catch (const std::exception& error) {
    // A fault in CLASS-7 leaves classes 0 to 6 and the weights already overwritten, so the whole
    // table is reset.
    table.SetDefaults();
    LogFailure(log, kLoadFailure, error.what());
    return false;
  }
}

bool SaveClasses(const ClassTable& table, const std::string& dataPath, const ServerLogFile& log,
                 char decimalSeparator) {
  try {
    const std::string path = ClassesFilePath(dataPath);
    // Zero means success and other codes are errno values. A read-only file gets EACCES without a
    // write being tried, so both refusals share the logging below.
    const int code = IsReadOnlyFile(path) ? EACCES
                                          : platform::WriteFileDurably(
                                                path, ClassesFileText(table, decimalSeparator));
    if (code == 0) return true;
    LogFailure(log, kSaveFailure, std::generic_category().message(code));
  } catch (const std::exception& error) {
    LogFailure(log, kSaveFailure, error.what());
  }
  return false;
}

}  // namespace k5
