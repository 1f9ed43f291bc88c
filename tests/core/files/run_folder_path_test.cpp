/*
 * Checks how the path of a run folder is joined from the queue folder, domain, user, task name and
 * number, and when no path is given. Names are judged first as text, then the joined path is
 * judged by where links on the disk really lead; a refusal shows as a result that tests false.
 */
#include "core/files/run_folder_path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_home.h"

namespace k5 {
namespace {

TEST(RunFolderPath, RefusesNamesThatAreNoSinglePathPart) {
  // The length given for "a\0b" keeps the bytes after the zero, which a plain literal would drop.
  // 256 characters are one more than the longest name accepted below.
  const std::string cases[] = {"",     ".",
                               "..",   "a/b",
                               "/",    std::string("a\0b", 3),
                               "a\nb", "a\tb",
                               "\x7f", std::string(256, 'x')};
  for (const std::string& name : cases) {
    EXPECT_FALSE(IsSafePathPart(name)) << name;
    EXPECT_FALSE(RunFolderPath("/q/", name, "ann", "Backup", "000001")) << name;
    EXPECT_FALSE(RunFolderPath("/q/", "DOM", name, "Backup", "000001")) << name;
    EXPECT_FALSE(RunFolderPath("/q/", "DOM", "ann", name, "000001")) << name;
    EXPECT_FALSE(FileInFolder("/q/DOM", name)) << name;
  }
  // Three dots are an ordinary name, unlike one or two, and bytes outside ASCII are accepted.
  for (const std::string& name : {std::string("..."), std::string("a b"), std::string("Ünïcode"),
                                  std::string("x.txt"), std::string(255, 'x')}) {
    EXPECT_TRUE(IsSafePathPart(name)) << name;
  }
}

TEST(RunFolderPath, JoinsTheLevelsBelowTheQueueFolder) {
  EXPECT_EQ(RunFolderPath("/q/", "DOM", "ann", "Backup", "000042"), "/q/DOM/ann/Backup/000042");
  EXPECT_EQ(RunFolderPath("/q", "DOM", "ann", "Backup", "000042"), "/q/DOM/ann/Backup/000042");
  EXPECT_EQ(TaskNameFolderPath("/q/", "DOM", "ann", "Backup"), "/q/DOM/ann/Backup");
  EXPECT_EQ(FileInFolder("/q/DOM/ann/Backup/000042/", "Report.txt"),
            "/q/DOM/ann/Backup/000042/Report.txt");
  // Without a queue folder the joined path would begin at the root of the file system.
  EXPECT_FALSE(RunFolderPath("", "DOM", "ann", "Backup", "000042"));
}

TEST(RunFolderPath, ALinkPlantedInThePathCannotLeadOutOfTheQueue) {
  test::TempHome home;
  const std::string queue = home.root() + "/queue/";
  std::filesystem::create_directories(queue + "DOM");
  std::filesystem::create_directories(home.root() + "/elsewhere");
  std::filesystem::create_directory_symlink(home.root() + "/elsewhere", queue + "DOM/ann");
  // Each name is a valid path part here, so only following the link ann shows that the path leaves
  // the queue.
  EXPECT_FALSE(RunFolderPath(queue, "DOM", "ann", "Backup", "000001"));
  // Nothing exists for bob yet: a path is also given for folders still to be made.
  EXPECT_TRUE(RunFolderPath(queue, "DOM", "bob", "Backup", "000001"));
  // The queue folder does not count as lying inside itself.
  EXPECT_FALSE(LiesInsideQueue(queue, queue));
  // Files of a run folder whose levels were checked before the link came.
  EXPECT_FALSE(FileInRunFolder(queue + "DOM/ann/Backup/000001", "Report.txt"));
  EXPECT_EQ(FileInRunFolder(queue + "DOM/bob/Backup/000001/", "Report.txt"),
            queue + "DOM/bob/Backup/000001/Report.txt");
}

}  // namespace
}  // namespace k5
