#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_entry.h"

namespace k5 {

class ServerLogFile;

// A file handed in through the input queue folder, as the server found it: which file its
// name stood for and, once read, what it held. A client may write another file under the same
// name at any time; only the file that was found is the server's to remove.
struct SubmittedFile {
  std::string path;
  platform::FileIdentity identity;
  // Of the bytes read; none when the file could not be read.
  std::optional<uint64_t> size;
  std::optional<size_t> digest;
};

// The file found under `path`; `bytes` are what was read of it, none when nothing was.
SubmittedFile FoundFile(std::string path, const platform::FileIdentity& identity,
                        const std::optional<std::string_view>& bytes);

// True while the name stands for the file that was found and, when it was read, still holds
// the same bytes: a file rewritten in place is another file.
bool NameHoldsFoundFile(const SubmittedFile& file);

// Removes the entry itself (a link, never its target; a folder only when empty) when its name
// still holds the file that was found. A name that holds another file by now keeps it for its
// own submission; that, and a removal that fails, is logged.
void RemoveFoundFile(const SubmittedFile& file, const ServerLogFile& log);

}  // namespace k5
