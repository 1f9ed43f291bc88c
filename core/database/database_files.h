#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace k5 {

// The queue database: two files in the data folder that only ever change together, and the
// journal of the changes since they were written, which a switch of the pair starts anew.
inline constexpr std::string_view kJobsFileName = "Jobs.dat";
inline constexpr std::string_view kStepsFileName = "Steps.dat";
inline constexpr std::string_view kJournalFileName = "Queue.jnl";

// The temporary file of one file of the pair or of the journal in the save marked by `token`.
std::string TemporaryFileName(std::string_view target, std::string_view token);
// While the pair is switched, an empty file of this name in the data folder says that the three
// temporary files of the save marked by `token` are finished and on the disk.
std::string SwitchMarkerName(std::string_view token);

// No queue comes near this; a bigger file is damage or a mistake, not something to read.
inline constexpr std::uintmax_t kDatabaseFileLimit = std::uintmax_t{1} << 30;

// The whole file as bytes. A file that cannot be read, or holds more than `limit` bytes,
// raises an error whose text names the file.
std::string ReadWholeFile(const std::string& path, std::uintmax_t limit);

// Gives Jobs.dat, Steps.dat and Queue.jnl their new contents as one change. The three are
// written to temporary files and flushed; the switch marker is made and the folder flushed,
// which commits them; then they are renamed into place, the folder is flushed again and the
// marker removed. A crash at any moment leaves the old pair with its journal or the new pair
// with the new journal once CompleteDatabaseSwitch has run. A failure raises an error whose
// text names the file; a switch it leaves marked is completed later.
void ReplaceDatabaseFiles(const std::string& dataPath, std::string_view jobs,
                          std::string_view steps, std::string_view journal);

// Completes a switch whose marker is on disk, then removes the temporary files that no marker
// names (an unfinished save: the old pair and journal stand). Raises an error when a switch
// cannot be completed.
void CompleteDatabaseSwitch(const std::string& dataPath);

}  // namespace k5
