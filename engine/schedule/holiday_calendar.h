#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "core/dates/date_time.h"

namespace k5 {

struct QueuePaths;

// The site's non-working days from NonWork.dat, of any year. The file is read again whenever
// Refresh finds it created, changed or removed since the last read. Reading stops at the first
// item that is no date: the days before it count, the rest do not, until the file changes.
class HolidayCalendar final {
 public:
  // The paths must outlive the calendar; the queue folder may change between refreshes.
  explicit HolidayCalendar(const QueuePaths& paths) : paths_(paths) {}

  void Refresh();
  bool IsHoliday(DateTime date) const;

 private:
  struct FileStamp {
    std::string path;
    bool exists = false;
    std::filesystem::file_time_type modified;
    std::uintmax_t size = 0;

    bool operator==(const FileStamp&) const = default;
  };

  static FileStamp StampOf(const std::string& path);

  const QueuePaths& paths_;
  std::optional<FileStamp> loaded_;
  std::set<DateTime> days_;  // midnight of each day
};

}  // namespace k5
