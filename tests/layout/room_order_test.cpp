// The rooms of the source tree, from the bottom up. A file may include only what lies in its own
// room or below it, so that every arrow between rooms points down and a new folder has to be
// given its place here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace k5 {
namespace {

namespace fs = std::filesystem;

// A room is a folder ("core/text/") or, at the top of a library, one file's stem ("core/clock").
constexpr const char* kRooms[] = {
    "runner/",
    "platform/",
    "core/text/",
    "core/dates/",
    "core/clock",
    "core/console_view",
    "core/step_runner_link",
    "core/startup/",
    "core/log/",
    "core/ciphers/",
    "core/files/",
    "core/store/",
    "core/classes/",
    "core/folders/",
    "core/database/",
    "core/server",
    "engine/runner/",
    "engine/steps/",
    "engine/schedule/",
    "engine/control/",
    "engine/ticks/",
    "engine/queue_commit",
    "engine/queue_engine",
    "intake/",
    "console/",
    "options/",
    "app/",
};

// The longest room that holds the path (relative to the source tree, with its extension).
std::optional<size_t> RoomOf(const std::string& path) {
  const std::string stem = path.substr(0, path.rfind('.'));
  std::optional<size_t> found;
  size_t foundLength = 0;
  for (size_t i = 0; i < std::size(kRooms); ++i) {
    const std::string room = kRooms[i];
    const bool holds = room.back() == '/' ? path.starts_with(room) : stem == room;
    if (holds && room.size() > foundLength) {
      found = i;
      foundLength = room.size();
    }
  }
  return found;
}

std::vector<std::string> ProductSources() {
  const fs::path root = KELDROMA_SOURCE_DIR;
  std::vector<std::string> sources;
  for (const char* library :
       {"runner", "platform", "core", "engine", "intake", "console", "options", "app"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / library)) {
      const auto extension = entry.path().extension();
      if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp")) {
        sources.push_back(entry.path().lexically_relative(root).generic_string());
      }
    }
  }
  return sources;
}

TEST(RoomOrder, EveryIncludeBetweenRoomsPointsDown) {
  const std::regex include(R"re(^\s*#\s*include\s+"([^"]+)")re");
  std::vector<std::string> faults;
  const auto sources = ProductSources();
  ASSERT_FALSE(sources.empty());
  for (const auto& source : sources) {
    const auto room = RoomOf(source);
    if (!room) {
      faults.push_back(source + " lies in no room");
      continue;
    }
    std::ifstream in(fs::path(KELDROMA_SOURCE_DIR) / source);
    std::string line;
    while (std::getline(in, line)) {
      std::smatch match;
      if (!std::regex_search(line, match, include)) continue;
      const std::string target = match[1];
      const auto targetRoom = RoomOf(target);
      if (!targetRoom) {
        faults.push_back(source + " includes " + target + ", which lies in no room");
      } else if (*targetRoom > *room) {
        faults.push_back(source + " (" + kRooms[*room] + ") includes " + target + " (" +
                         kRooms[*targetRoom] + "), a room above it");
      }
    }
  }
  EXPECT_THAT(faults, ::testing::IsEmpty());
}

}  // namespace
}  // namespace k5
