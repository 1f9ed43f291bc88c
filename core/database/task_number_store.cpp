#include "core/database/task_number_store.h"

#include <algorithm>
#include <exception>
#include <string_view>

#include "core/database/database_files.h"
#include "core/database/task_counter.h"
#include "core/startup/settings_keys.h"
#include "core/text/number_text.h"
#include "platform/atomic_file.h"

namespace k5 {

namespace {

// One short line is all the file ever holds.
constexpr std::uintmax_t kTaskNumberFileLimit = 4096;

// The number as it has always been printed: a blank in the sign position, a trailing blank.
std::string TaskNumberLine(int32_t number) {
  const std::string digits = std::to_string(number);
  return (number < 0 ? digits : " " + digits) + " \r\n";
}

int32_t StoredSetting(const SettingsStore& settings) {
  return static_cast<int32_t>(ReadWholeSetting(settings, setting::kJobNumber));
}

// The file's text, or "" when it cannot be read.
std::string StoredFileText(const std::string& dataPath) {
  try {
    return ReadWholeFile(dataPath + kTaskNumberFileName, kTaskNumberFileLimit);
  } catch (const std::exception&) {
    return {};
  }
}

int32_t LoadTaskNumber(const SettingsStore& settings, const std::string& dataPath) {
  const int32_t fromSetting = StoredSetting(settings);
  try {
    const std::string text = StoredFileText(dataPath);
    const std::string_view firstLine = std::string_view(text).substr(0, text.find("\r\n"));
    return std::max(fromSetting, ParseWhole<int32_t>(firstLine));
  } catch (const std::exception&) {
    return fromSetting;
  }
}

void SaveTaskNumber(int32_t number, SettingsStore& settings, const std::string& dataPath) {
  // Every database save comes here; a number stored in both places already costs no write.
  if (StoredSetting(settings) == number && StoredFileText(dataPath) == TaskNumberLine(number)) {
    return;
  }
  const std::string text = std::to_string(number);
  const bool stored =
      WriteSetting(settings, setting::kJobNumber, text) == 0 &&
      platform::WriteFileDurably(dataPath + kTaskNumberFileName, TaskNumberLine(number)) == 0;
  if (!stored) WriteSetting(settings, setting::kJobNumber, text);
}

}  // namespace

int32_t TaskNumberStore(bool save, TaskCounter& counter, SettingsStore& settings,
                        const std::string& dataPath) {
  if (counter.LastJobNumber() >= TaskCounter::kHighestTaskNumber) counter.SetLastJobNumber(0);
  if (!save) return LoadTaskNumber(settings, dataPath);
  SaveTaskNumber(counter.LastJobNumber(), settings, dataPath);
  return 0;
}

}  // namespace k5
