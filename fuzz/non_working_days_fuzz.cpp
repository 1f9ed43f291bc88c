// NonWork.dat made of the input's bytes, read as the scheduler's calendar reads it: every
// date before the first item that is none counts as a non-working day.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates/date_texts.h"
#include "core/files/queue_paths.h"
#include "engine/schedule/holiday_calendar.h"
#include "engine/schedule/non_working_days_file.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_folders.h"
#include "tests/support/file_text.h"

// Reads the same bytes twice, directly as fields and through a file by the calendar, and holds the
// calendar to what the fields say.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace k5;
  using fuzz::Require;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> fields = ReadNonWorkingDayFields(text);
  size_t length = 0;
  for (const std::string& field : fields) length += field.size();
  // Holds for empty input too, as 0 <= 0. A field returned twice or lengthened could break it.
  Require(length <= text.size(), "the fields are parts of the text");

  QueuePaths paths;
  paths.CheckedQueuePath = fuzz::FreshFolder("queue") + "/";
  // FreshFolder leaves the queue folder empty, so this subfolder has to be made before the file is
  // written.
  std::filesystem::create_directories(paths.CheckedQueuePath + "$JobQ");
  test::WriteFileBytes(NonWorkingDaysPath(paths), std::string(text));
  HolidayCalendar calendar{paths};
  calendar.Refresh();
  // With a good date, a bad item and another good date, only the first date is required; the break
  // leaves the calendar free about the last.
  for (const std::string& field : fields) {
    DateTime day;
    try {
      day = ParseDateText(field);
    } catch (const std::exception&) {
      break;
    }
    Require(calendar.IsHoliday(day), "every date before the first bad item is a holiday");
  }
  return 0;
}
