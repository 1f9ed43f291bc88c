#include "core/database_files.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/atomic_file.h"

namespace k5 {

namespace {

namespace fs = std::filesystem;

// Temporary files are the target's name, this, and a token unique to the save.
constexpr std::string_view kTemporaryMark = ".new-";
// The temporary name of a file being written whole ends in "." and six characters.
constexpr std::size_t kWriteSuffixLength = 7;
// The record holds two short names.
constexpr std::uintmax_t kSwitchRecordLimit = 4096;

struct PendingSwitch {
  std::string jobsTemporary;
  std::string stepsTemporary;
};

[[noreturn]] void Fail(std::string_view what, std::string_view fileName, std::error_code error) {
  throw std::runtime_error(std::string(what) + " " + std::string(fileName) + ": " +
                           error.message());
}

void Check(int code, std::string_view what, std::string_view fileName) {
  if (code != 0) Fail(what, fileName, std::error_code(code, std::generic_category()));
}

std::string FileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

// Unique per save, so a stale record can never name the files of a later save.
std::string NewToken() {
  std::random_device device;
  const uint64_t value = (uint64_t{device()} << 32) | device();
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  for (int shift = 60; shift >= 0; shift -= 4) token += kDigits[(value >> shift) & 15];
  return token;
}

std::string TemporaryPrefix(std::string_view target) { return TemporaryFileName(target, ""); }

bool IsTemporaryOf(std::string_view name, std::string_view target) {
  const std::string prefix = TemporaryPrefix(target);
  return name.size() > prefix.size() && name.starts_with(prefix) &&
         name.find('/') == std::string_view::npos;
}

// The record's two lines, or none when it is empty (a switch already done) or was not
// written by ReplaceDatabaseFiles.
std::optional<PendingSwitch> ParseRecord(std::string_view text) {
  const size_t first = text.find("\r\n");
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = text.find("\r\n", first + 2);
  if (second == std::string_view::npos || second + 2 != text.size()) return std::nullopt;
  PendingSwitch pending{std::string(text.substr(0, first)),
                        std::string(text.substr(first + 2, second - first - 2))};
  if (!IsTemporaryOf(pending.jobsTemporary, kJobsFileName) ||
      !IsTemporaryOf(pending.stepsTemporary, kStepsFileName)) {
    return std::nullopt;
  }
  return pending;
}

bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// Rewriting the record durably flushes the folder, which puts the renames before it on the
// disk; only then may the record go.
void FlushRenamesAndDropRecord(const std::string& dataPath) {
  const std::string record = dataPath + std::string(kSwitchRecordName);
  Check(platform::WriteFileDurably(record, ""), "Cannot write", kSwitchRecordName);
  std::error_code error;
  if (!fs::remove(record, error) && error) Fail("Cannot remove", kSwitchRecordName, error);
}

void MoveIntoPlace(const std::string& dataPath, const PendingSwitch& pending) {
  const std::pair<const std::string&, std::string_view> moves[] = {
      {pending.jobsTemporary, kJobsFileName}, {pending.stepsTemporary, kStepsFileName}};
  for (const auto& [temporary, target] : moves) {
    // A temporary file that is gone was moved before the switch was interrupted.
    if (!Exists(dataPath + temporary)) continue;
    std::error_code error;
    fs::rename(dataPath + temporary, dataPath + std::string(target), error);
    if (error) Fail("Cannot replace", target, error);
  }
  FlushRenamesAndDropRecord(dataPath);
}

bool IsUnfinishedWrite(std::string_view name) {
  if (IsTemporaryOf(name, kJobsFileName) || IsTemporaryOf(name, kStepsFileName)) return true;
  // What an interrupted durable write of the record leaves.
  return name.size() == kSwitchRecordName.size() + kWriteSuffixLength &&
         name.starts_with(kSwitchRecordName) && name[kSwitchRecordName.size()] == '.';
}

void RemoveUnfinishedWrites(const std::string& dataPath) {
  std::error_code error;
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(dataPath, error), end; !error && it != end; it.increment(error)) {
    if (IsUnfinishedWrite(it->path().filename().string())) leftovers.push_back(it->path());
  }
  for (const fs::path& leftover : leftovers) fs::remove(leftover, error);
}

}  // namespace

std::string TemporaryFileName(std::string_view target, std::string_view token) {
  return std::string(target) + std::string(kTemporaryMark) + std::string(token);
}

std::string ReadWholeFile(const std::string& path, std::uintmax_t limit) {
  const std::string name = FileNameOf(path);
  const auto tooLarge = [&] {
    throw std::runtime_error("The file " + name + " is larger than " + std::to_string(limit) +
                             " bytes.");
  };
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) Fail("Cannot read", name, error);
  if (size > limit) tooLarge();

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) Fail("Cannot read", name, std::error_code(errno, std::generic_category()));
  std::string bytes;
  bytes.reserve(static_cast<size_t>(size));
  char buffer[65536];
  size_t got = 0;
  // The size is checked again while reading, since the file may grow after the first look.
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    bytes.append(buffer, got);
    if (bytes.size() > limit) tooLarge();
  }
  if (std::ferror(file.get())) {
    Fail("Cannot read", name, std::error_code(errno, std::generic_category()));
  }
  return bytes;
}

void ReplaceDatabaseFiles(const std::string& dataPath, std::string_view jobs,
                          std::string_view steps) {
  // What a failed save of this process left must be settled before new files are written.
  CompleteDatabaseSwitch(dataPath);

  const std::string token = NewToken();
  const PendingSwitch pending{TemporaryFileName(kJobsFileName, token),
                              TemporaryFileName(kStepsFileName, token)};
  const auto writeTemporary = [&](const std::string& temporary, std::string_view content,
                                  std::string_view target) {
    if (const int code = platform::WriteFileDurably(dataPath + temporary, content)) {
      RemoveUnfinishedWrites(dataPath);
      Check(code, "Cannot write", target);
    }
  };
  writeTemporary(pending.jobsTemporary, jobs, kJobsFileName);
  writeTemporary(pending.stepsTemporary, steps, kStepsFileName);

  const std::string record = pending.jobsTemporary + "\r\n" + pending.stepsTemporary + "\r\n";
  const int code = platform::WriteFileDurably(dataPath + std::string(kSwitchRecordName), record);
  // A record that did not reach its name leaves the old pair; one that did but whose folder
  // flush failed is completed by the next save or load.
  if (code != 0 && !Exists(dataPath + std::string(kSwitchRecordName))) {
    RemoveUnfinishedWrites(dataPath);
  }
  Check(code, "Cannot write", kSwitchRecordName);
  MoveIntoPlace(dataPath, pending);
}

void CompleteDatabaseSwitch(const std::string& dataPath) {
  const std::string record = dataPath + std::string(kSwitchRecordName);
  if (Exists(record)) {
    const std::optional<PendingSwitch> pending =
        ParseRecord(ReadWholeFile(record, kSwitchRecordLimit));
    if (pending) {
      MoveIntoPlace(dataPath, *pending);
    } else {
      // Nothing to complete: the switch it named is done, or it is no record of ours.
      std::error_code error;
      if (!fs::remove(record, error) && error) Fail("Cannot remove", kSwitchRecordName, error);
    }
  }
  RemoveUnfinishedWrites(dataPath);
}

}  // namespace k5
