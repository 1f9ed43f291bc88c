#include "core/database/database_files.h"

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
constexpr std::string_view kSwitchMarkerPrefix = "Database.switch-";
// Tokens are this many hexadecimal digits.
constexpr size_t kTokenLength = 16;

[[noreturn]] void Fail(std::string_view what, std::string_view fileName, std::error_code error) {
  throw std::runtime_error(std::string(what) + " " + std::string(fileName) + ": " +
                           error.message());
}

void Check(int code, std::string_view what, std::string_view fileName) {
  if (code != 0) Fail(what, fileName, std::error_code(code, std::generic_category()));
}

std::string FileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

// Unique per save, so a stale marker can never name the files of a later save.
std::string NewToken() {
  std::random_device device;
  const uint64_t value = (uint64_t{device()} << 32) | device();
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  for (int shift = 60; shift >= 0; shift -= 4) token += kDigits[(value >> shift) & 15];
  return token;
}

bool IsToken(std::string_view text) {
  return text.size() == kTokenLength &&
         text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The files that a switch replaces, in the order it renames them.
constexpr std::string_view kSwitchedFiles[] = {kJobsFileName, kStepsFileName, kJournalFileName};

bool IsTemporary(std::string_view name) {
  for (const std::string_view target : kSwitchedFiles) {
    if (name.starts_with(TemporaryFileName(target, ""))) return true;
  }
  return false;
}

// The token of a switch marker's name, or none for any other name.
std::optional<std::string_view> MarkedToken(std::string_view name) {
  if (!name.starts_with(kSwitchMarkerPrefix)) return std::nullopt;
  const std::string_view token = name.substr(kSwitchMarkerPrefix.size());
  if (!IsToken(token)) return std::nullopt;
  return token;
}

bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

void SyncDataFolder(const std::string& dataPath) {
  Check(platform::SyncFolder(dataPath), "Cannot flush", "the data folder");
}

// Moves the marked save's temporary files into place. The marker goes only after the folder
// flush has put the renames on the disk.
void MoveIntoPlace(const std::string& dataPath, std::string_view token) {
  for (const std::string_view target : kSwitchedFiles) {
    const std::string temporary = dataPath + TemporaryFileName(target, token);
    // A temporary file that is gone was moved before the switch was interrupted.
    if (!Exists(temporary)) continue;
    std::error_code error;
    fs::rename(temporary, dataPath + std::string(target), error);
    if (error) Fail("Cannot replace", target, error);
  }
  SyncDataFolder(dataPath);
  const std::string marker = SwitchMarkerName(token);
  std::error_code error;
  if (!fs::remove(dataPath + marker, error) && error) Fail("Cannot remove", marker, error);
}

// The names in the data folder, read once.
std::vector<std::string> DataFolderNames(const std::string& dataPath) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(dataPath, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

void RemoveUnfinishedWrites(const std::string& dataPath) {
  std::error_code error;
  for (const std::string& name : DataFolderNames(dataPath)) {
    if (IsTemporary(name)) fs::remove(dataPath + name, error);
  }
}

}  // namespace

std::string TemporaryFileName(std::string_view target, std::string_view token) {
  return std::string(target) + std::string(kTemporaryMark) + std::string(token);
}

std::string SwitchMarkerName(std::string_view token) {
  return std::string(kSwitchMarkerPrefix) + std::string(token);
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
                          std::string_view steps, std::string_view journal) {
  // What a failed save of this process left must be settled before new files are written.
  CompleteDatabaseSwitch(dataPath);

  const std::string token = NewToken();
  const auto create = [&](const std::string& name, std::string_view content, bool flush,
                          std::string_view what) {
    if (const int code = platform::CreateNewFile(dataPath + name, content, flush)) {
      RemoveUnfinishedWrites(dataPath);
      Check(code, "Cannot write", what);
    }
  };
  create(TemporaryFileName(kJobsFileName, token), jobs, true, kJobsFileName);
  create(TemporaryFileName(kStepsFileName, token), steps, true, kStepsFileName);
  create(TemporaryFileName(kJournalFileName, token), journal, true, kJournalFileName);
  // The marker holds nothing: its name on the disk is the commit, and the folder flush puts it
  // there together with the two temporary files' names.
  const std::string marker = SwitchMarkerName(token);
  create(marker, "", false, marker);
  // Should the flush fail, the marker may yet reach the disk; the next save or load completes it.
  SyncDataFolder(dataPath);
  MoveIntoPlace(dataPath, token);
}

void CompleteDatabaseSwitch(const std::string& dataPath) {
  for (const std::string& name : DataFolderNames(dataPath)) {
    // Only a save makes a marker, and it makes a plain file: a folder or link of that name is
    // none, and could never be removed as one.
    const std::optional<std::string_view> token = MarkedToken(name);
    std::error_code error;
    if (token && fs::symlink_status(dataPath + name, error).type() == fs::file_type::regular) {
      MoveIntoPlace(dataPath, *token);
    }
  }
  RemoveUnfinishedWrites(dataPath);
}

}  // namespace k5
