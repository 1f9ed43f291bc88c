// A stand-in step runner for the link's tests. It takes the start record and texts, writes its
// process id into the record's output file, and answers every request by the scenario in its
// first argument:
//   echo      State 1 replies (5 for "END ", then it exits): the first request's text is
//             everything the start brought, the later ones' the request itself, "FDS " the
//             runner's open descriptors; ReturnCode is the request's Value, the usage counts
//             the requests
//   silent    never answers the start
//   hang      never answers a request
//   die       killed by SIGKILL at the second request
//   huge N    a reply announcing N bytes of text, none of them sent
//   linger    as echo, but stays alive after its "END " reply
//   slow MS   as echo, but the first reply comes MS milliseconds late
// Under any scenario "IDS " answers the runner's process, group and session ids, "ENV " its
// environment, one entry a line.
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "runner/record_codec.h"

namespace {

using k5::runner::StatusReply;

bool ReadAll(std::span<uint8_t> buffer) {
  size_t count = 0;
  while (count < buffer.size()) {
    const ssize_t got = ::read(STDIN_FILENO, buffer.data() + count, buffer.size() - count);
    if (got <= 0) return false;
    count += static_cast<size_t>(got);
  }
  return true;
}

std::string ReadText(int32_t length) {
  std::string text(static_cast<size_t>(length), '\0');
  if (!ReadAll(std::span(reinterpret_cast<uint8_t*>(text.data()), text.size()))) std::exit(2);
  return text;
}

void WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (put <= 0) std::exit(3);
    bytes.remove_prefix(static_cast<size_t>(put));
  }
}

template <size_t N>
std::string_view AsText(const std::array<uint8_t, N>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), N};
}

std::string OpenDescriptors() {
  std::string list;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ignored;
    list += entry.path().filename().string() + " " +
            std::filesystem::read_symlink(entry.path(), ignored).string() + "\n";
  }
  return list;
}

std::string Ids() {
  return std::to_string(::getpid()) + " " + std::to_string(::getpgrp()) + " " +
         std::to_string(::getsid(0));
}

std::string Environment() {
  std::string list;
  for (char** entry = environ; *entry != nullptr; ++entry) list += std::string(*entry) + "\n";
  return list;
}

[[noreturn]] void Hang() {
  for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view scenario = argc > 1 ? argv[1] : "echo";
  std::array<uint8_t, k5::runner::kStartRecordSize> recordBytes;
  if (!ReadAll(recordBytes)) return 1;
  const k5::runner::StartRecord record = k5::runner::DecodeStartRecord(recordBytes);
  if (!record.outputFile.empty()) std::ofstream(record.outputFile) << ::getpid();
  if (scenario == "silent") Hang();
  std::string started(AsText(recordBytes));
  started += ReadText(record.commandLength);
  started += ReadText(record.fileRcLength);
  started += ReadText(record.environLength);
  WriteAll(AsText(k5::runner::EncodeStartReply({})));

  std::array<uint8_t, k5::runner::kRequestSize> requestBytes;
  for (int32_t count = 1; ReadAll(requestBytes); ++count) {
    if (scenario == "hang") Hang();
    if (scenario == "die" && count == 2) ::raise(SIGKILL);
    const k5::runner::Request request = k5::runner::DecodeRequest(requestBytes);
    const bool end = k5::runner::CodeOf(request) == k5::runner::kCodeEnd;
    std::string text = count == 1 ? started : std::string(AsText(requestBytes));
    if (k5::runner::CodeOf(request) == "FDS ") text = OpenDescriptors();
    if (k5::runner::CodeOf(request) == "IDS ") text = Ids();
    if (k5::runner::CodeOf(request) == "ENV ") text = Environment();
    if (scenario == "slow" && count == 1)
      ::usleep(static_cast<useconds_t>(std::atoi(argv[2]) * 1000));

    StatusReply reply;
    reply.state = end ? k5::runner::kStateEnding : 1;
    reply.returnCode = request.value;
    reply.usageValid = 1;
    reply.cpuTime1 = static_cast<uint64_t>(count);
    reply.cpuTime2 = static_cast<uint64_t>(2 * count);
    reply.peakMemoryKB = 100 * count;
    reply.ioCountScaled = k5::runner::CurrencyFromCount(count);
    reply.textLength = static_cast<int32_t>(text.size());
    if (scenario == "huge") {
      reply.textLength = std::atoi(argv[2]);
      text.clear();
    }
    WriteAll(AsText(k5::runner::EncodeStatusReply(reply)));
    WriteAll(text);
    if (end) {
      if (scenario == "linger") Hang();
      return 0;
    }
  }
  return 0;
}
