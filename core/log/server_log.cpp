#include "core/log/server_log.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "core/clock.h"
#include "core/dates/date_texts.h"

namespace k5 {

namespace {
constexpr std::string_view kRule = "-----------------------------------------------";
}

bool ServerLogFile::ServerLog(std::string_view message) const noexcept {
  try {
    if (dataPath_.empty()) return false;
    std::string header = "Log Entry - Time: " + FormatGeneralDate(clock_.Now());
    std::transform(header.begin(), header.end(), header.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::string entry = "\r\n" + header + "\r\n";
    entry.append(kRule).append("\r\n").append(message).append("\r\n").append(kRule);
    entry += "\r\n";
    std::ofstream file(FilePath(), std::ios::binary | std::ios::app);
    if (!file) return false;
    file.write(entry.data(), static_cast<std::streamsize>(entry.size()));
    file.close();
    return !file.fail();
  } catch (...) {
    return false;
  }
}

}  // namespace k5
