#pragma once

#include <string>
#include <string_view>

namespace k5::platform {

// Writes the whole file under a temporary name in the same folder and renames it into
// place, so readers see the old or the new content, never a part. 0 or an errno code.
int WriteFileAtomically(const std::string& path, std::string_view content);

// As WriteFileAtomically, but a file that holds these bytes already is left as it is: files
// rewritten on every pass cost a read instead of a new file while nothing changes.
int WriteFileAtomicallyWhenChanged(const std::string& path, std::string_view content);

// As WriteFileAtomically, and the content is on the disk when 0 comes back: the file is
// flushed before the rename and its folder after it, so a crash leaves the old or the new
// file whole. An error from the folder flush comes after the new file is in place.
int WriteFileDurably(const std::string& path, std::string_view content);

// Creates a file that must not exist yet and writes it whole; with `flush`, its content is on
// the disk when 0 comes back. Its name is on the disk only once its folder is flushed. A failed
// write removes the file. 0 or an errno code.
int CreateNewFile(const std::string& path, std::string_view content, bool flush);

// Whether `name` is that of a temporary file that a write of the file named `target` (both
// names without their folder) makes before its rename. The writes above remove theirs, so one
// found later was left by a write that was cut off.
bool IsTemporaryOf(std::string_view name, std::string_view target);

// Puts the folder's entries (files made, renamed or removed in it) on the disk. 0 or an errno code.
int SyncFolder(const std::string& folder);

}  // namespace k5::platform
