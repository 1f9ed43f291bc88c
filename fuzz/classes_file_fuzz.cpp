// Classes.dat made of the input's bytes. A file that does not load leaves the defaults; one
// that loads saves with either decimal point and loads back to the same table.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/classes/class_table.h"
#include "core/classes/classes_file.h"
#include "core/log/server_log.h"
#include "core/text/tag_lines.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_folders.h"
#include "tests/support/fake_clock.h"
#include "tests/support/file_text.h"

namespace k5 {
namespace {

using fuzz::Require;

// The file keeps a letter on its line as any value: a letter that is a line break or code 26
// comes back as the CR of a CR LF.
char StoredLetter(char letter) {
  return EscapeLineBreaks(EscapeLineBreaks(std::string(1, letter), true), false).front();
}

bool SameClass(const QueueClass& a, const QueueClass& b) {
  return StoredLetter(a.ClassLetter) == StoredLetter(b.ClassLetter) &&
         a.ClassMaxRunTime == b.ClassMaxRunTime && a.ClassMaxCpu == b.ClassMaxCpu &&
         a.ClassCpuPriority == b.ClassCpuPriority && a.ClassMaxMem == b.ClassMaxMem &&
         a.ClassMaxIO == b.ClassMaxIO && a.ClassQueuePriority == b.ClassQueuePriority &&
         a.ClassMaxUnits == b.ClassMaxUnits;
}

bool SameTable(const ClassTable& a, const ClassTable& b) {
  for (int i = 0; i < ClassTable::kPonderCount; ++i) {
    if (a.Ponder(i) != b.Ponder(i)) return false;
  }
  for (int i = 0; i < ClassTable::kClassCount; ++i) {
    if (!SameClass(a.Class(i), b.Class(i))) return false;
  }
  return true;
}

}  // namespace
}  // namespace k5

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace k5;
  const test::FakeClock clock;
  ServerLogFile log{clock};
  const std::string dataPath = fuzz::FreshFolder("data") + "/";
  log.SetDataPath(dataPath);
  test::WriteFileBytes(dataPath + "Classes.dat",
                       std::string(reinterpret_cast<const char*>(data), size));

  ClassTable table;
  if (!LoadClasses(table, dataPath, log)) {
    Require(SameTable(table, ClassTable()), "a file that does not load leaves the defaults");
    return 0;
  }
  for (const char point : {'.', ','}) {
    Require(SaveClasses(table, dataPath, log, point), "a loaded table saves");
    ClassTable again;
    Require(LoadClasses(again, dataPath, log), "a saved table loads");
    Require(SameTable(again, table), "a saved table loads back the same");
  }
  return 0;
}
