#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ciphers/line_cipher.h"
#include "intake/task_file_records.h"
#include "platform/file_entry.h"

namespace k5 {

// The most a task file may hold.
inline constexpr int64_t kTaskFileMaxBytes = 10'485'760;

// The file a read took its bytes from, as the read found it.
struct TaskFileSource {
  // The entry the name stood for; the file that was opened, once one was.
  platform::FileIdentity identity;
  // The file that was opened as it was then, once one was.
  platform::FileState state;
  // Every byte of the file as it came, plain or enciphered, once it was read whole.
  std::string bytes;
  bool readWhole = false;
  // The read failed only because another program still has the file open.
  bool stillOpen = false;
};

// Reads a task file, plain or enciphered, into its general record and its step, transfer
// and environment blocks in file order. The file is probed once for a client that still has
// it open; waiting for one is the caller's business. Only a regular file of the server's user
// is read, and never through a link. True when the whole file was read; on false `readError`
// says why and how far the read got, and the outputs hold what was read before. `source`
// tells which file was read and what it held. Never throws.
bool ReadTaskFile(const std::string& path, const LineCipherAlphabets& alphabets,
                  TaskFileGeneral& general, std::vector<TaskFileStep>& steps,
                  std::vector<TaskFileTransfer>& transfers, std::vector<TaskFileEnviron>& environs,
                  std::string& readError, TaskFileSource& source);

}  // namespace k5
