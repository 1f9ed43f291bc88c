// Hostile names in task files and in submissions, and links planted in the run-folder path:
// each is refused or kept inside the queue folder, and nothing outside it is written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/files/run_folder_path.h"
#include "tests/fault/process_table.h"
#include "tests/support/server_fixture.h"
#include "tests/support/file_text.h"

namespace k5::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

constexpr const char* kMarker = "86404";

// Every entry below the folder, but those left out and what lies below them, with what it
// holds: a file's bytes, a link's target.
std::map<std::string, std::string> Snapshot(const std::string& root,
                                            const std::vector<std::string>& leftOut) {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string path = it->path().string();
    if (std::find(leftOut.begin(), leftOut.end(), path) != leftOut.end()) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink()) {
      entries[path] = "link to " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      entries[path] = "folder";
    } else {
      entries[path] = ReadFileBytes(path);
    }
  }
  return entries;
}

class HostileNamesTest : public ServerFixture {
 protected:
  HostileNamesTest() {
    fs::create_directories(outside);
    WriteFileBytes(outside + "/task.k5f", TaskFile().Set("TASKNAME", "Outside").text());
  }
  void TearDown() override { KillLeftovers(kMarker); }

  // The queue folder and the server's settings are the server's to write.
  std::map<std::string, std::string> OutsideTheQueue() const {
    return Snapshot(home.root(), {home.root() + "/queue", home.configHome()});
  }
  std::string UserFolder() const { return queue + HostName() + "/" + UserName(); }

  const std::string outside = home.root() + "/outside";
};

TEST_F(HostileNamesTest, NamesThatCannotBeAPathPartAreRefusedOrKeptInTheQueue) {
  auto server = Start();
  ASSERT_TRUE(WaitUntilServing(*server)) << server->Output();
  // A task-name folder that leads out of the queue, planted before the task comes.
  fs::create_directories(UserFolder());
  fs::create_directory_symlink(outside, UserFolder() + "/Planted");
  const std::map<std::string, std::string> before = OutsideTheQueue();

  const std::vector<std::string> values = {
      "", ".", "..", "a/b", "../../outside", "a\\b", "a\x01z", "a\x7fz", std::string(300, 'n')};
  int file = 0;
  for (const char* tag : {"TASKNAME", "USER", "DOMAIN", "TASKREPORTFILE"}) {
    for (const std::string& value : values) {
      SCOPED_TRACE(std::string(tag) + " \"" + value + "\"");
      const std::string name = "hostile" + std::to_string(++file) + ".k5f";
      Submit(name, TaskFile().Set("TASKNAME", "Hostile").Set(tag, value));
      EXPECT_FALSE(fs::exists(queue + "$InQ/" + name)) << "a file read is deleted";
    }
  }
  // Submitted names are taken as names in the input folder, never as paths.
  const std::vector<std::string> submitted = {"",
                                              ".",
                                              "..",
                                              "../../outside/task.k5f",
                                              outside + "/task.k5f",
                                              "a\\b.k5f",
                                              std::string(300, 'n') + ".k5f"};
  for (const std::string& name : submitted) {
    EXPECT_EQ(Call("SubmitTask", name), false) << name;
  }
  EXPECT_FALSE(Submit("planted.k5f", TaskFile().Set("TASKNAME", "Planted")));
  EXPECT_THAT(LogText(), HasSubstr("Error #: 0 - The folder would lie outside the queue folder."));

  // The queue still works, and runs what it took.
  ASSERT_TRUE(Submit("good.k5f", TaskFile().Set("TASKNAME", "Good")));
  // Names that only make odd file names are taken: the good task's number is not known.
  ASSERT_TRUE(WaitUntil([&] {
    const std::optional<std::string> id = FirstRunId("Good");
    return id && InfoStatus("Good", *id).starts_with("Complete");
  })) << LogText();
  Stop(*server);
  EXPECT_EQ(OutsideTheQueue(), before);
  // What was taken has its run folder where its names put it, below the queue's.
  const std::string jobs = ReadFileBytes(queue + "$Data/Jobs.dat");
  for (size_t at = jobs.find("\t<RF>"); at != std::string::npos; at = jobs.find("\t<RF>", at + 1)) {
    const size_t start = at + 5;
    const std::string runFolder = jobs.substr(start, jobs.find("</RF>", start) - start);
    EXPECT_TRUE(LiesInsideQueue(queue, runFolder)) << runFolder;
    EXPECT_TRUE(runFolder.starts_with(UserFolder() + "/")) << runFolder;
  }
}

// What is planted in the waiting task's run folder, with the files outside that it leads to.
struct PlantCase {
  std::string name;
  std::function<void(const std::string& runFolder, const std::string& outside)> plant;

  friend void PrintTo(const PlantCase& c, std::ostream* out) { *out << c.name; }
};

class PlantedLinkTest : public HostileNamesTest, public ::testing::WithParamInterface<PlantCase> {};

TEST_P(PlantedLinkTest, EveryWriteOfTheRunStaysInsideTheQueue) {
  auto server = Start();
  ASSERT_TRUE(WaitUntilServing(*server)) << server->Output();
  // The long task holds the only job slot while the link is planted for the next.
  ASSERT_TRUE(
      Submit("long.k5f", TaskFile()
                             .Set("TASKNAME", "Long")
                             .SetStep(1, "COMMAND", std::string("sleep ") + kMarker + "; exit 1")));
  ASSERT_TRUE(WaitUntil([] { return !LiveProcessesWithArgument(kMarker).empty(); }));
  ASSERT_TRUE(Submit("victim.k5f", TaskFile().Set("TASKNAME", "Victim")));
  ASSERT_TRUE(fs::exists(RunFolder("Victim", "000002") + "Hello Report.txt"));
  GetParam().plant(RunFolder("Victim", "000002"), outside);
  const std::map<std::string, std::string> before = OutsideTheQueue();

  ASSERT_EQ(Call("CancelTask", "000001-Long"), true);
  ASSERT_TRUE(WaitUntil([&] {
    return TaskField("000002-Victim", "STATUS").value_or("").starts_with("Complete");
  })) << LogText();
  Stop(*server);
  EXPECT_EQ(OutsideTheQueue(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Links, PlantedLinkTest,
    ::testing::Values(PlantCase{"AtTheTaskNameFolder",
                                [](const std::string& runFolder, const std::string& outside) {
                                  const fs::path taskFolder =
                                      fs::path(runFolder).parent_path().parent_path();
                                  fs::copy(taskFolder, outside + "/Victim",
                                           fs::copy_options::recursive);
                                  fs::remove_all(taskFolder);
                                  fs::create_directory_symlink(outside + "/Victim", taskFolder);
                                }},
                      PlantCase{"AtEachFileOfTheRun",
                                [](const std::string& runFolder, const std::string& outside) {
                                  for (const char* name :
                                       {"Hello Report.txt", "Active-Hello Report.txt", "Step1.txt",
                                        "Step2.txt", "Info.v4i", "ACTIVE.ACT", "Diag1.txt"}) {
                                    const std::string target = outside + "/" + name;
                                    WriteFileBytes(target, "kept\n");
                                    fs::remove(runFolder + name);
                                    fs::create_symlink(target, runFolder + name);
                                  }
                                }}),
    [](const ::testing::TestParamInfo<PlantCase>& param) { return param.param.name; });

}  // namespace
}  // namespace k5::test
