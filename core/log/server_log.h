#pragma once

#include <string>
#include <string_view>

namespace k5 {

class Clock;

inline constexpr std::string_view kServerLogFileName = "SrvLog.txt";

// The server's one error log, SrvLog.txt in the data folder. Entries are appended whole;
// writing never throws and reports failure as false.
class ServerLogFile final {
 public:
  explicit ServerLogFile(const Clock& clock) : clock_(clock) {}
  // Entries that never reached a log file go to standard error, so that a start that ends
  // before it knows its data folder still says why.
  ~ServerLogFile();
  ServerLogFile(const ServerLogFile&) = delete;
  ServerLogFile& operator=(const ServerLogFile&) = delete;

  // The data folder, with its trailing slash. The entries logged before it was known are
  // appended then, in the order they were logged.
  void SetDataPath(std::string dataPath);
  std::string FilePath() const { return dataPath_ + std::string(kServerLogFileName); }

  // Appends: CRLF, "LOG ENTRY - TIME: " and the time, CRLF, 47 hyphens, CRLF, the message,
  // CRLF, 47 hyphens, CRLF. Before the data folder is known the entry is kept for it.
  bool ServerLog(std::string_view message) const noexcept;

 private:
  bool Append(std::string_view entries) const noexcept;

  const Clock& clock_;
  std::string dataPath_;
  // Entries logged before the data folder was known, as they will be written. Logging is
  // const to its callers as writing the file is, and this is the file's part not yet written.
  mutable std::string kept_;
  mutable int keptCount_ = 0;
};

}  // namespace k5
