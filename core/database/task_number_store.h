#pragma once

#include <cstdint>
#include <string>

namespace k5 {

class SettingsStore;
class TaskCounter;

// The file in the data folder that keeps the last task number beside the JobNumber setting.
inline constexpr const char* kTaskNumberFileName = "TaskNO.dat";

// `save` true: stores LastJobNumber (first set to 0 when it is 999999 or more) in the setting
// JobNumber and in TaskNO.dat, written durably; the result is 0. `save` false: the stored last
// task number, the larger of the setting and the file; the setting alone when the file cannot
// be read.
int32_t TaskNumberStore(bool save, TaskCounter& counter, SettingsStore& settings,
                        const std::string& dataPath);

}  // namespace k5
