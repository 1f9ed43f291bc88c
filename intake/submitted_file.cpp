#include "intake/submitted_file.h"

#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>

#include "core/log/server_log.h"
#include "platform/inbound_file.h"
#include "platform/rename_no_replace.h"

namespace k5 {

namespace {

size_t Digest(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

void LogRemovalError(const std::string& path, const std::error_code& error,
                     const ServerLogFile& log) {
  log.ServerLog("Error occurred while deleting \"" + path + "\"!\r\n" + error.message());
}

// The bytes the name holds now, when it still opens as the same file.
bool HoldsSameBytes(const SubmittedFile& file) {
  platform::InboundFile now;
  if (!now.Open(file.path).empty() || now.Identity() != file.identity ||
      static_cast<uint64_t>(now.Size()) != file.size) {
    return false;
  }
  std::string bytes;
  // One byte more tells a file that grew since it was measured.
  if (!now.ReadAtMost(static_cast<size_t>(*file.size) + 1, bytes).empty()) return false;
  return bytes.size() == *file.size && Digest(bytes) == file.digest;
}

}  // namespace

SubmittedFile FoundFile(std::string path, const platform::FileIdentity& identity,
                        const std::optional<std::string_view>& bytes) {
  SubmittedFile file{std::move(path), identity, std::nullopt, std::nullopt};
  if (bytes) {
    file.size = bytes->size();
    file.digest = Digest(*bytes);
  }
  return file;
}

bool NameHoldsFoundFile(const SubmittedFile& file) {
  const platform::EntryFacts entry = platform::LookAtEntry(file.path);
  if (entry.kind == platform::EntryKind::kMissing || entry.identity != file.identity) return false;
  return !file.digest || HoldsSameBytes(file);
}

void RemoveFoundFile(const SubmittedFile& file, const ServerLogFile& log) {
  if (platform::LookAtEntry(file.path).kind == platform::EntryKind::kMissing) return;
  const std::string keptText = "File \"" + file.path +
                               "\" was written anew after it was read; it is left in place for "
                               "its own submission.";
  if (!NameHoldsFoundFile(file)) {
    log.ServerLog(keptText);
    return;
  }
  // Put aside under a name of the server's own first, so that a client who writes under the
  // name now makes a file of its own; only what was put aside is looked at again and removed.
  SubmittedFile aside = file;
  aside.path = (std::filesystem::path(file.path).parent_path() /
                ("." + std::to_string(file.identity.inode) + ".k5-removing"))
                   .string();
  if (const int error = platform::RenameNoReplace(file.path, aside.path); error != 0) {
    LogRemovalError(file.path, std::error_code(error, std::generic_category()), log);
    return;
  }
  std::error_code error;
  if (NameHoldsFoundFile(aside) && std::filesystem::remove(aside.path, error)) return;
  // Written to meanwhile, or a folder that is not empty: back under its name.
  if (error) LogRemovalError(file.path, error, log);
  if (const int back = platform::RenameNoReplace(aside.path, file.path); back != 0) {
    LogRemovalError(aside.path, std::error_code(back, std::generic_category()), log);
  } else if (!error) {
    log.ServerLog(keptText);
  }
}

}  // namespace k5
