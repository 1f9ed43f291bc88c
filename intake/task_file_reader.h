#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ciphers/line_cipher.h"
#include "intake/file_probe.h"
#include "intake/task_file_records.h"

namespace k5 {

// The most a task file may hold.
inline constexpr int64_t kTaskFileMaxBytes = 10'485'760;

// Reads a task file, plain or enciphered, into its general record and its step, transfer
// and environment blocks in file order. Waits first, as `wait` says, for a client that still
// has the file open. Only a regular file of the server's user is read, and never through a
// link. True when the whole file was read; on false `readError` says why and how far the
// read got, and the outputs hold what was read before. Never throws.
bool ReadTaskFile(const std::string& path, const LineCipherAlphabets& alphabets,
                  TaskFileGeneral& general, std::vector<TaskFileStep>& steps,
                  std::vector<TaskFileTransfer>& transfers, std::vector<TaskFileEnviron>& environs,
                  std::string& readError, const FileProbeWait& wait = {});

}  // namespace k5
