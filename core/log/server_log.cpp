/*
 * Frames a message as an entry and appends it to the log file, which is opened and closed for each
 * write. Until SetDataPath gives a folder, ServerLog gathers entries in memory; SetDataPath then
 * appends them in one write, and the destructor sends whatever is still held to standard error.
 */
#include "core/log/server_log.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>

#include "core/clock.h"
#include "core/dates/date_texts.h"

namespace k5 {

namespace {

constexpr std::string_view kRule = "-----------------------------------------------";
// Start-up logs a few entries at most before it knows its folder; more are lost like any
// entry that cannot be written.
constexpr int kKeptEntryLimit = 100;

}  // namespace

ServerLogFile::~ServerLogFile() {
  if (!kept_.empty()) std::fwrite(kept_.data(), 1, kept_.size(), stderr);
}

void ServerLogFile::SetDataPath(std::string dataPath) {
  dataPath_ = std::move(dataPath);
  // When the append fails the text stays kept, for a later call or for the destructor.
  if (!kept_.empty() && Append(kept_)) {
    kept_.clear();
    keptCount_ = 0;
  }
}

bool ServerLogFile::ServerLog(std::string_view message) const noexcept {
  try {
    std::string header = "Log Entry - Time: " + FormatGeneralDate(clock_.Now());
    std::transform(header.begin(), header.end(), header.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::string entry = "\r\n" + header + "\r\n";
    entry.append(kRule).append("\r\n").append(message).append("\r\n").append(kRule);
    entry += "\r\n";
    if (dataPath_.empty()) {
      // The limit counts entries, not bytes; the entry after the hundredth is dropped and reported
      // as false.
      if (keptCount_ >= kKeptEntryLimit) return false;
      kept_ += entry;
      ++keptCount_;
      return true;
    }
    return Append(entry);
  } catch (...) {
    return false;
  }
}

bool ServerLogFile::Append(std::string_view entries) const noexcept {
  try {
    if (dataPath_.empty()) return false;
    std::ofstream file(FilePath(), std::ios::binary | std::ios::app);
    if (!file) return false;
    file.write(entries.data(), static_cast<std::streamsize>(entries.size()));
    // Closing flushes the buffer, so a write that fails only then, as on a full disk, still shows
    // in fail().
    file.close();
    return !file.fail();
  } catch (...) {
    return false;
  }
}

}  // namespace k5
