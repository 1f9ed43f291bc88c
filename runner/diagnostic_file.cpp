/*
 * Builds the diagnostic text from facts the caller has gathered and, as a separate step, writes a
 * text to the run folder. DiagnosticText puts a head with the usage totals above a column header
 * and one line per process. The totals arrive in 100 ns units while the processes carry clock
 * ticks, so the ticks are converted first and both are then printed by the same formatter.
 */
#include "runner/diagnostic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>

#include "runner/pipe_io.h"
#include "runner/record_codec.h"
#include "runner/step_folders.h"

namespace k5::runner {

namespace {

constexpr uint64_t kUnitsPerMillisecond = kFileTimeUnitsPerSecond / 1000;

// Cuts below the millisecond instead of rounding: 12,345,678 units of 100 ns are 1234 ms and print
// as "1.234 s".
std::string Seconds(uint64_t units) {
  const uint64_t milliseconds = units / kUnitsPerMillisecond;
  char text[32];
  std::snprintf(text, sizeof text, "%" PRIu64 ".%03" PRIu64 " s", milliseconds / 1000,
                milliseconds % 1000);
  return text;
}

// Multiplies before dividing, so that parts of a second are not lost: at 100 ticks per second, 250
// ticks give 25,000,000 units. A rate of zero or less counts as 100.
uint64_t TicksToUnits(uint64_t ticks, long ticksPerSecond) {
  return ticks * kFileTimeUnitsPerSecond /
         static_cast<uint64_t>(ticksPerSecond > 0 ? ticksPerSecond : 100);
}

std::string TimeText(std::time_t taken) {
  std::tm local{};
  localtime_r(&taken, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string ProcessLine(const ProcessSample& p, long ticksPerSecond) {
  const std::string user = Seconds(TicksToUnits(p.userTicks + p.childUserTicks, ticksPerSecond));
  const std::string kernel =
      Seconds(TicksToUnits(p.kernelTicks + p.childKernelTicks, ticksPerSecond));
  char line[512];
  // The widths match the column header in DiagnosticText; change both together.
  std::snprintf(line, sizeof line,
                "%7d %7d %7d %7d %c %4d %12s %12s %9" PRId64 " %9" PRId64 " %10" PRIu64 " %s\r\n",
                static_cast<int>(p.pid), static_cast<int>(p.parent), static_cast<int>(p.group),
                static_cast<int>(p.session), p.state, p.nice, user.c_str(), kernel.c_str(),
                p.residentKB, p.peakResidentKB, p.ioCount, p.name.c_str());
  return line;
}

}  // namespace

std::string DiagnosticText(const DiagnosticFacts& facts) {
  char head[512];
  std::snprintf(head, sizeof head,
                "Step runner diagnostic\r\n"
                "Taken:        %s\r\n"
                "Task number:  %d\r\n"
                "Step number:  %d\r\n"
                "Step process: %d\r\n"
                "State:        %s\r\n"
                "Usage of the whole tree, ended processes included:\r\n"
                "  User CPU:    %s\r\n"
                "  Kernel CPU:  %s\r\n"
                "  Peak memory: %" PRId64
                " KB\r\n"
                "  I/O count:   %" PRIu64
                "\r\n"
                "\r\n"
                "Processes of the tree now: %zu\r\n",
                TimeText(facts.taken).c_str(), facts.taskNumber, facts.stepNumber,
                static_cast<int>(facts.stepPid), facts.state.c_str(),
                Seconds(facts.usage.userTime).c_str(), Seconds(facts.usage.kernelTime).c_str(),
                facts.usage.peakKB, facts.usage.ioCount, facts.tree.size());
  std::string text = head;
  text +=
      "    PID    PPID    PGID     SID S NICE     USER CPU   KERNEL CPU    RSS KB   PEAK KB"
      "  I/O COUNT NAME\r\n";
  for (const ProcessSample& process : facts.tree) {
    text += ProcessLine(process, facts.ticksPerSecond);
  }
  return text;
}

bool WriteDiagnosticFile(const std::string& runFolder, const std::string& text) {
  const std::string path = PathInFolder(kDiagnosticFileName, runFolder);
  // O_NOFOLLOW makes the open fail when the file's own name is a symbolic link, instead of
  // truncating the link's target.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return false;
  }
  const bool written = WriteAll(fd, text.data(), text.size());
  // close stands first so that the descriptor is released after a failed write too; an error it
  // reports also counts as not written.
  return close(fd) == 0 && written;
}

}  // namespace k5::runner
