// The task-file reader over a file of the input's bytes, once as they are and once wrapped in
// the enciphered container, whose unwrapping must give the bytes back unchanged.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ciphers/cipher_keys.h"
#include "core/text/string_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_folders.h"
#include "intake/task_file_container.h"
#include "intake/task_file_reader.h"
#include "tests/support/file_text.h"
#include "tests/support/scripted_random_source.h"

namespace k5 {
namespace {

using fuzz::Require;

// A negative count announces no blocks: -3 gives 0, where a bare cast would wrap to a huge limit
// that no check could fail.
size_t Announced(int32_t count) { return static_cast<size_t>(std::max(count, 0)); }

// Reads the file once and holds the outcome against rules that apply to failed reads as well as
// whole ones. `written` must be the exact bytes at `path`, since the kept bytes are compared with
// them.
void ReadAndCheck(const std::string& path, const std::string& written,
                  const LineCipherAlphabets& alphabets) {
  TaskFileGeneral general;
  std::vector<TaskFileStep> steps;
  std::vector<TaskFileTransfer> transfers;
  std::vector<TaskFileEnviron> environs;
  std::string error;
  TaskFileSource source;
  const bool read =
      ReadTaskFile(path, alphabets, general, steps, transfers, environs, error, source);
  Require(!read || source.readWhole, "a whole read keeps the bytes it read");
  Require(!source.readWhole || source.bytes == written, "the bytes kept are the file's");
  Require(read == error.empty(), "a read fails exactly when it says why");
  Require(read || error.find("Load Progress Number: ") != std::string::npos,
          "a failure says how far the read got");
  // This holds after a failure too, when the reader may have stopped partway and left fewer blocks
  // than the counts say.
  Require(steps.size() <= Announced(general.numberSteps) &&
              transfers.size() <= Announced(general.numberTaskFiles) &&
              environs.size() <= Announced(general.numberEnviron),
          "no more blocks than the counts announce");
  // Only a successful read must fill every count, so the exact comparisons wait until failures
  // have left.
  if (!read) return;
  Require(general.numberSteps >= 1, "a whole task file has a step");
  Require(steps.size() == Announced(general.numberSteps) &&
              transfers.size() == Announced(general.numberTaskFiles) &&
              environs.size() == Announced(general.numberEnviron),
          "a whole read holds every announced block");
}

}  // namespace
}  // namespace k5

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace k5;
  // Static, so the keys are built for the first input and shared by the later ones.
  static const CipherKeys keys = CipherKeys::BuiltIn();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzz::ProcessHome().root() + "/task.k5f";

  test::WriteFileBytes(path, bytes);
  ReadAndCheck(path, bytes, keys.lineAlphabets);

  // The source starts afresh with the same numbers for each input, so the same bytes give the same
  // sealed file and a failure can be repeated.
  test::ScriptedRandomSource random{{7, 1234, 42, 3, 19, 5000, 63, 11, 250, 9999, 0, 31}};
  const std::string sealed = EncryptTaskFile(bytes, keys.lineAlphabets, random);
  K5StringReader reader;
  reader.SetText(sealed);
  // Unwrapping works on the reader itself, which afterwards holds the plain text compared below.
  Require(DecryptTaskFile(reader, keys.lineAlphabets), "a sealed file unwraps");
  Require(reader.toString() == bytes, "unwrapping gives the plain text back");
  test::WriteFileBytes(path, sealed);
  // The sealed text is passed as `written`, because the kept bytes are those on disk and not the
  // unwrapped ones.
  ReadAndCheck(path, sealed, keys.lineAlphabets);
  return 0;
}
