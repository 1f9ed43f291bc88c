/*
 * Checks the tree of task nodes that is built from the store: a fixed root with four statuses,
 * below them domains, below those users. Tests store tasks, call AddMissingNodes and compare the
 * whole tree, flattened into rows from the top down. Repeated calls only add to the tree, so some
 * tests call it again after a status change. Selection goes by node key, a path joined with
 * backslashes.
 */
#include "console/task_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/icon_set.h"
#include "core/store/store_fields.h"
#include "core/text/app_error.h"
#include "tests/support/queue_fixture.h"

namespace k5 {
namespace {

// One tree node flattened for comparison. The depth keeps the nesting, which the bare list would
// lose.
struct NodeRow {
  int depth;
  std::string key;
  std::string text;
  std::string image;
  std::string tag;
  bool expanded;

  bool operator==(const NodeRow&) const = default;
};

// Makes a failed comparison readable. Key and text are quoted so that the empty user name is
// visible.
void PrintTo(const NodeRow& row, std::ostream* out) {
  *out << row.depth << " \"" << row.key << "\" \"" << row.text << "\" " << row.image << " "
       << row.tag << (row.expanded ? " expanded" : "");
}

// Adds a node before its children and keeps their order, so equal row lists mean equal trees. It
// also requires an icon on every node it visits.
void Collect(const QTreeWidgetItem& node, int depth, std::vector<NodeRow>& rows) {
  EXPECT_FALSE(node.icon(0).isNull()) << TaskTree::KeyOf(node);
  rows.push_back({depth, TaskTree::KeyOf(node), TaskTree::TextOf(node), TaskTree::ImageOf(node),
                  TaskTree::TagOf(node), node.isExpanded()});
  for (int i = 0; i < node.childCount(); ++i) Collect(*node.child(i), depth + 1, rows);
}

class TaskTreeTest : public test::QueueFixture {
 protected:
  // Hides the AddTask of the base fixture inside this class, which is why the body has to name the
  // base. It sets just the three fields that place a task in the tree.
  void AddTask(std::string_view key, std::string_view name, std::string status, std::string domain,
               std::string user) {
    QueueFixture::AddTask(key, name,
                          {{field::kStatus, std::move(status)},
                           {field::kDomain, std::move(domain)},
                           {field::kUserName, std::move(user)}});
  }

  std::vector<NodeRow> Nodes() const {
    std::vector<NodeRow> rows;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) Collect(*tree.topLevelItem(i), 0, rows);
    return rows;
  }

  // Must be declared before the tree, which takes it in its constructor; members are built in this
  // order and destroyed in reverse.
  IconSet icons;
  TaskTree tree{icons};
};

// The root's key is Jobs although its text is Tasks. The status keys do not start with the root's
// key, and domain paths begin at the status.
const std::vector<NodeRow> kBareTree = {
    {0, "Jobs", "Tasks", "Jobs", "Jobs", true},
    {1, "Running", "Running", "Running", "Status", true},
    {1, "Ready", "Ready", "Ready", "Status", true},
    {1, "Waiting", "Waiting", "Waiting", "Status", true},
    {1, "Complete", "Complete", "Complete", "Status", true},
};

TEST_F(TaskTreeTest, AnEmptyStoreGivesTheRootAndTheFourStatuses) {
  tree.AddMissingNodes(lists);
  EXPECT_EQ(Nodes(), kBareTree);
}

TEST_F(TaskTreeTest, AddsDomainAndUserNodesInTheOrderTheyAreFirstNeeded) {
  // Store order is by task name: Alpha, Beta, Delta, Epsilon, Gamma, Zeta.
  AddTask("000006-Zeta", "Zeta", "Running", "a0", "u1");
  // Alpha comes first in store order, so d1 precedes a0 under Running although Zeta was added
  // before it. "Complete - Cancelled" and "Ready - Hold" go under the plain status. D1 keeps its
  // case, and the empty user still gets a node, with a key ending in the separator. Zulu repeats
  // Alpha's path and adds nothing; Removed has no node to hang below.
  AddTask("000001-Alpha", "Alpha", "Running", "d1", "u1");
  AddTask("000002-Beta", "Beta", "Complete - Cancelled", "d1", "u1");
  AddTask("000003-Delta", "Delta", "Waiting", "d2", "");
  AddTask("000004-Epsilon", "Epsilon", "Ready - Hold", "D1", "u1");
  AddTask("000005-Gamma", "Gamma", "Removed", "d9", "u9");
  AddTask("000007-Zulu", "Zulu", "Running", "d1", "u1");
  tree.AddMissingNodes(lists);
  EXPECT_EQ(Nodes(), (std::vector<NodeRow>{
                         {0, "Jobs", "Tasks", "Jobs", "Jobs", true},
                         {1, "Running", "Running", "Running", "Status", true},
                         {2, "Running\\d1", "d1", "Domain", "Domain", false},
                         {3, "Running\\d1\\u1", "u1", "User", "User", false},
                         {2, "Running\\a0", "a0", "Domain", "Domain", false},
                         {3, "Running\\a0\\u1", "u1", "User", "User", false},
                         {1, "Ready", "Ready", "Ready", "Status", true},
                         {2, "Ready\\D1", "D1", "Domain", "Domain", false},
                         {3, "Ready\\D1\\u1", "u1", "User", "User", false},
                         {1, "Waiting", "Waiting", "Waiting", "Status", true},
                         {2, "Waiting\\d2", "d2", "Domain", "Domain", false},
                         {3, "Waiting\\d2\\", "", "User", "User", false},
                         {1, "Complete", "Complete", "Complete", "Status", true},
                         {2, "Complete\\d1", "d1", "Domain", "Domain", false},
                         {3, "Complete\\d1\\u1", "u1", "User", "User", false},
                     }));
  EXPECT_FALSE(tree.HasNode("Removed\\d9"));
}

TEST_F(TaskTreeTest, KeepsNodesWhoseTasksMovedOnAndOnlyAddsWhatIsMissing) {
  AddTask("000001-Alpha", "Alpha", "Waiting", "d1", "u1");
  tree.AddMissingNodes(lists);
  // The task moves from Waiting to Ready. The next call adds Ready\d1 and its user but leaves the
  // old Waiting nodes, and the call after that must add no duplicates.
  lists.WIN(kTaskStore, "000001-Alpha", field::kStatus, "Ready");
  tree.AddMissingNodes(lists);
  tree.AddMissingNodes(lists);
  std::vector<std::string> keys;
  for (const NodeRow& row : Nodes()) keys.push_back(row.key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"Jobs", "Running", "Ready", "Ready\\d1", "Ready\\d1\\u1",
                                      "Waiting", "Waiting\\d1", "Waiting\\d1\\u1", "Complete"}));
}

TEST_F(TaskTreeTest, SelectsNodesByKeyAndRefusesUnknownKeys) {
  tree.AddMissingNodes(lists);
  EXPECT_EQ(tree.SelectedKey(), "");
  tree.SelectNode("Waiting");
  EXPECT_EQ(tree.SelectedKey(), "Waiting");
  // A refused key throws and leaves the earlier selection as it was. The empty key is refused as
  // well; it does not stand for the root.
  EXPECT_THROW(tree.SelectNode("Waiting\\nobody"), AppError);
  EXPECT_EQ(tree.SelectedKey(), "Waiting");
  EXPECT_THROW(tree.Node(""), AppError);
}

}  // namespace
}  // namespace k5
