#pragma once

#include <QTreeWidget>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "console/keyboard_moves.h"
#include "core/store/store.h"

namespace k5 {

class IconSet;
class QueueLists;

// What a node of the tree filters by (its Tag).
namespace node_tag {
inline constexpr std::string_view kJobs = "Jobs";
inline constexpr std::string_view kStatus = "Status";
inline constexpr std::string_view kDomain = "Domain";
inline constexpr std::string_view kUser = "User";
}  // namespace node_tag

// The tree of views: the root "Jobs" ("Tasks"), the four base statuses under it, and per
// status the domains and, under them, the users of the tasks. Keys are the status, then
// "\" & domain, then "\" & user name. Nodes are only ever added; their order is the order in
// which they were first needed.
class TaskTree final : public KeyboardMoves<QTreeWidget> {
 public:
  // Item data of every node.
  static constexpr int kKeyRole = Qt::UserRole;
  static constexpr int kTagRole = Qt::UserRole + 1;
  static constexpr int kImageRole = Qt::UserRole + 2;  // the image and the selected image
  // The text as stored bytes, which the filters compare; the shown text is its UTF-8 reading.
  static constexpr int kTextRole = Qt::UserRole + 3;

  explicit TaskTree(const IconSet& icons, QWidget* parent = nullptr);

  // Adds the root and status nodes, then the domain and user nodes of every task in store
  // order, where missing. A row that cannot be read raises; the nodes added so far stay.
  void AddMissingNodes(const QueueLists& lists);
  // The same over these task rows only, given in store order: once every task has its
  // nodes, only the tasks written since can need new ones.
  void AddMissingNodes(const QueueLists& lists, const std::vector<const StoreRow*>& tasks);

  bool HasNode(std::string_view key) const;
  // A key that names no node raises element not found.
  QTreeWidgetItem& Node(std::string_view key) const;
  // The selected node's key; "" when none is selected.
  std::string SelectedKey() const;
  // Selects the node; a key that names no node raises element not found.
  void SelectNode(std::string_view key);

  static std::string KeyOf(const QTreeWidgetItem& node);
  static std::string TextOf(const QTreeWidgetItem& node);
  static std::string TagOf(const QTreeWidgetItem& node);
  static std::string ImageOf(const QTreeWidgetItem& node);

 private:
  void AddNode(QTreeWidgetItem* parent, const std::string& key, const std::string& text,
               std::string_view image, std::string_view tag, bool expanded);

  const IconSet& icons_;
  std::unordered_map<std::string, QTreeWidgetItem*, TextKeyHash, std::equal_to<>> nodes_;
};

}  // namespace k5
