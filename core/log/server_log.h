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

  // The data folder, with its trailing slash; the log is unusable (false) until it is set.
  void SetDataPath(std::string dataPath) { dataPath_ = std::move(dataPath); }
  std::string FilePath() const { return dataPath_ + std::string(kServerLogFileName); }

  // Appends: CRLF, "LOG ENTRY - TIME: " and the time, CRLF, 47 hyphens, CRLF, the message,
  // CRLF, 47 hyphens, CRLF.
  bool ServerLog(std::string_view message) const noexcept;

 private:
  const Clock& clock_;
  std::string dataPath_;
};

}  // namespace k5
