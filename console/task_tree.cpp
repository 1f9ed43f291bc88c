/*
 * Keeps a tree of four levels, from the root through status and domain to user, and adds the nodes
 * that the current tasks call for. nodes_ maps a node's key to its item, so HasNode and Node need
 * not search the widget. AddMissingNodes works from the root down, because a new node below the
 * root looks up its parent in that map. Key, text, tag and image are stored on the item as bytes,
 * from which the static readers return them.
 */
#include "console/task_tree.h"

#include <QByteArray>
#include <array>
#include <memory>

#include "console/icon_set.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_status.h"
#include "core/text/app_error.h"

namespace k5 {

namespace {

constexpr std::string_view kRootKey = "Jobs";
constexpr std::string_view kRootText = "Tasks";
// Their order is the order of the nodes under the root.
constexpr std::array<std::string_view, 4> kStatusKeys = {status::kRunning, status::kReady,
                                                         status::kWaiting, status::kComplete};

// Bytes bring the text back exactly, even where it is not valid UTF-8.
std::string ItemText(const QTreeWidgetItem& node, int role) {
  return node.data(0, role).toByteArray().toStdString();
}

}  // namespace

TaskTree::TaskTree(const IconSet& icons, QWidget* parent)
    : KeyboardMoves<QTreeWidget>(parent), icons_(icons) {
  setHeaderHidden(true);
  setColumnCount(1);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setIconSize(QSize(16, 16));
}

void TaskTree::AddMissingNodes(const QueueLists& lists) {
  const Store& store = lists.taskStore();
  std::vector<const StoreRow*> tasks;
  tasks.reserve(static_cast<size_t>(store.RowCount()));
  // Positions count from 1.
  for (int position = 1; position <= store.RowCount(); ++position) {
    tasks.push_back(&store.RowAt(position));
  }
  AddMissingNodes(lists, tasks);
}

void TaskTree::AddMissingNodes(const QueueLists& lists, const std::vector<const StoreRow*>& tasks) {
  if (!HasNode(kRootKey)) {
    AddNode(nullptr, std::string(kRootKey), std::string(kRootText), kRootKey, node_tag::kJobs,
            true);
  }
  for (const std::string_view statusKey : kStatusKeys) {
    if (!HasNode(statusKey)) {
      AddNode(&Node(kRootKey), std::string(statusKey), std::string(statusKey), statusKey,
              node_tag::kStatus, true);
    }
  }
  for (const StoreRow* task : tasks) {
    const std::string& key = task->Key();
    const std::string_view base = BaseStatus(lists.GFL(kTaskStore, key, field::kStatus));
    // Must come before Node(base): a removed task has no status node, and the lookup would throw.
    if (base == status::kRemoved) continue;
    const std::string domain = lists.GFL(kTaskStore, key, field::kDomain);
    // The key is the whole path: status S, domain D and user U give S, S\D and S\D\U. A domain
    // found under two statuses therefore gets two nodes.
    const std::string domainKey = std::string(base) + "\\" + domain;
    if (!HasNode(domainKey)) {
      AddNode(&Node(base), domainKey, domain, "Domain", node_tag::kDomain, false);
    }
    const std::string user = lists.GFL(kTaskStore, key, field::kUserName);
    const std::string userKey = domainKey + "\\" + user;
    if (!HasNode(userKey)) {
      AddNode(&Node(domainKey), userKey, user, "User", node_tag::kUser, false);
    }
  }
}

bool TaskTree::HasNode(std::string_view key) const { return nodes_.contains(key); }

QTreeWidgetItem& TaskTree::Node(std::string_view key) const {
  const auto found = nodes_.find(key);
  if (found == nodes_.end()) throw AppError::ElementNotFound();
  return *found->second;
}

std::string TaskTree::SelectedKey() const {
  const QList<QTreeWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? std::string() : KeyOf(*selected.front());
}

void TaskTree::SelectNode(std::string_view key) {
  // Throws for an unknown key before the selection changes.
  QTreeWidgetItem& node = Node(key);
  setCurrentItem(&node);
  node.setSelected(true);
}

std::string TaskTree::KeyOf(const QTreeWidgetItem& node) { return ItemText(node, kKeyRole); }

std::string TaskTree::TextOf(const QTreeWidgetItem& node) { return ItemText(node, kTextRole); }

std::string TaskTree::TagOf(const QTreeWidgetItem& node) { return ItemText(node, kTagRole); }

std::string TaskTree::ImageOf(const QTreeWidgetItem& node) { return ItemText(node, kImageRole); }

void TaskTree::AddNode(QTreeWidgetItem* parent, const std::string& key, const std::string& text,
                       std::string_view image, std::string_view tag, bool expanded) {
  // Looked up before the item exists, so an exception leaves nothing half added.
  const QIcon& icon = icons_.SelIcon(image);
  auto node = std::make_unique<QTreeWidgetItem>(QStringList{QString::fromStdString(text)});
  node->setIcon(0, icon);
  node->setData(0, kKeyRole, QByteArray::fromStdString(key));
  node->setData(0, kTextRole, QByteArray::fromStdString(text));
  node->setData(0, kTagRole, QByteArray(tag.data(), static_cast<qsizetype>(tag.size())));
  node->setData(0, kImageRole, QByteArray(image.data(), static_cast<qsizetype>(image.size())));
  // The tree owns the item once it is added below; nodes_ only refers to it.
  QTreeWidgetItem* added = node.release();
  if (parent) {
    parent->addChild(added);
  } else {
    addTopLevelItem(added);
  }
  nodes_.emplace(key, added);
  // Expanding works only on an item that is already in a tree.
  added->setExpanded(expanded);
}

}  // namespace k5
