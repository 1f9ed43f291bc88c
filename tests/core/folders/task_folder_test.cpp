/*
 * Checks how task folders are made and marked, on a temporary home and with a clock the tests can
 * move. CreateTaskFolder makes one level and leaves a Keldroma.ctf with the creation time in it,
 * which WriteFolderMarker writes or rewrites; a failure returns false and puts an entry in the
 * log. The last test runs the probes FolderExists and FindFirstName over folders, files, links and
 * patterns.
 */
#include "core/folders/task_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/files/folder_probes.h"
#include "tests/support/file_text.h"
#include "tests/support/queue_fixture.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The time is where the fixture's clock starts, so this line matches only a marker written before
// a test moves clock.now. It ends in CR LF.
const std::string kMarkerLine = "Keldroma Folder Created On: 2026-03-05 19:08:09\r\n";

// Folders are made right below the home; the log lies in a folder of its own.
class TaskFolderTest : public test::QueueFixture {
 protected:
  TaskFolderTest() : QueueFixture("log/") {}

  const std::string root = home.root();
};

TEST_F(TaskFolderTest, MakesOnePrivateLevelWithItsMarkerWithOrWithoutTrailingSlash) {
  for (const std::string& path : {root + "/plain", root + "/slashed/"}) {
    EXPECT_TRUE(CreateTaskFolder(path, log, clock)) << path;
    const std::string folder = path.back() == '/' ? path.substr(0, path.size() - 1) : path;
    // Compared for equality, so a single permission bit for group or others, as in mode 0750,
    // fails the test.
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << path;
    EXPECT_EQ(test::ReadFileBytes(folder + "/Keldroma.ctf"), kMarkerLine) << path;
    // The marker is written in place; no temporary file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << path;
  }
  EXPECT_THAT(LogText(), IsEmpty());
}

TEST_F(TaskFolderTest, AnExistingFolderGetsAMarkerAndKeepsItsContent) {
  fs::create_directory(root + "/old");
  test::WriteFileBytes(root + "/old/data.txt", "keep");
  EXPECT_TRUE(CreateTaskFolder(root + "/old/", log, clock));
  EXPECT_EQ(test::ReadFileBytes(root + "/old/Keldroma.ctf"), kMarkerLine);
  EXPECT_EQ(test::ReadFileBytes(root + "/old/data.txt"), "keep");
}

TEST_F(TaskFolderTest, AFolderWithAMarkerIsLeftAlone) {
  ASSERT_TRUE(CreateTaskFolder(root + "/made", log, clock));
  // A marker written again an hour later would read 20:08:09, so finding 19:08:09 shows that the
  // second call kept the first marker.
  clock.now = clock.now.AddSeconds(3600);
  EXPECT_TRUE(CreateTaskFolder(root + "/made", log, clock));
  EXPECT_EQ(test::ReadFileBytes(root + "/made/Keldroma.ctf"), kMarkerLine);
  // Rewriting the marker on purpose stamps the new time.
  EXPECT_TRUE(WriteFolderMarker(root + "/made", log, clock));
  EXPECT_EQ(test::ReadFileBytes(root + "/made/Keldroma.ctf"),
            "Keldroma Folder Created On: 2026-03-05 20:08:09\r\n");
}

TEST_F(TaskFolderTest, AMissingParentFailsAndIsLogged) {
  EXPECT_FALSE(CreateTaskFolder(root + "/none/child/", log, clock));
  EXPECT_FALSE(fs::exists(root + "/none"));
  // The entry's header carries the time, so the comparison starts at the first rule. The path is
  // logged without the slash it was passed with.
  EXPECT_EQ(LogText().substr(LogText().find(kLogRule)),
            LogEntry("Error occurred while creating folder!\n\nPath: " + root +
                     "/none/child\n\nNo such file or directory"));
}

TEST_F(TaskFolderTest, AFileInThePlaceOfTheFolderIsNoFolder) {
  test::WriteFileBytes(root + "/file", "data");
  EXPECT_FALSE(CreateTaskFolder(root + "/file", log, clock));
  EXPECT_EQ(test::ReadFileBytes(root + "/file"), "data");
  EXPECT_THAT(LogText(), HasSubstr(LogEntry("Error occurred while creating folder!\n\nPath: " +
                                            root + "/file\n\nNot a directory")));
}

TEST_F(TaskFolderTest, AMarkerThatCannotBeWrittenIsLogged) {
  // Writing a marker does not create its folder, and the entry names the marker file rather than
  // the folder.
  EXPECT_FALSE(WriteFolderMarker(root + "/missing", log, clock));
  EXPECT_THAT(LogText(), HasSubstr(LogEntry("Error occurred while writing creation time file.\n\n"
                                            "Path: " +
                                            root + "/missing/Keldroma.ctf")));
}

TEST_F(TaskFolderTest, ProbesTakeNamesLiterally) {
  fs::create_directory(root + "/folder");
  test::WriteFileBytes(root + "/folder/file.txt", "");
  // The target does not exist: FolderExists says no, while FindFirstName still returns "dangling"
  // because the link itself is there.
  fs::create_symlink(root + "/nowhere", root + "/folder/dangling");
  fs::create_directory_symlink(root + "/folder", root + "/linked");

  struct Probe {
    std::string path;
    bool folder;
    std::string name;
  };
  // The patterns would match if they were expanded: file.tx? fits file.txt and fold* fits folder.
  // An empty name stands for nothing found.
  const std::vector<Probe> probes = {
      {root + "/folder", true, "folder"},
      {root + "/folder/", true, "folder"},
      {root + "/linked", true, "linked"},
      {root + "/folder/file.txt", false, "file.txt"},
      {root + "/folder/dangling", false, "dangling"},
      {root + "/folder/*", false, ""},
      {root + "/folder/*.*", false, ""},
      {root + "/folder/file.tx?", false, ""},
      {root + "/fold*", false, ""},
      {root + "/absent", false, ""},
      {"", false, ""},
  };
  for (const Probe& probe : probes) {
    EXPECT_EQ(FolderExists(probe.path), probe.folder) << probe.path;
    EXPECT_EQ(FindFirstName(probe.path), probe.name) << probe.path;
  }
}

}  // namespace
}  // namespace k5
