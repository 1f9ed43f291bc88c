#pragma once

#include <span>
#include <string_view>

#include "core/store/store.h"

namespace k5 {

class ConsoleView;
class QueueLists;
class SettingsStore;

enum class ColumnShown { kAlways, kBySetting, kNever };

struct ColumnDefinition {
  std::string_view key;
  std::string_view caption;
  ColumnShown shown;
  ColumnAlignment alignment;
};

// The 33 task columns and the 18 step columns, in column order.
std::span<const ColumnDefinition> TaskStoreColumns();
std::span<const ColumnDefinition> StepStoreColumns();

// Builds both store schemas once, before any row exists, then has the console build its
// visible column sets. A column shown by setting takes its mark from "Show-" & key.
void CreateListColumns(QueueLists& lists, const SettingsStore& settings, ConsoleView& view);

}  // namespace k5
