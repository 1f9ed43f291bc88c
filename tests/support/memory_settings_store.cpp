/*
 * Keeps settings in a map keyed by section and name, so the same name in two sections is two
 * settings.
 */
#include "tests/support/memory_settings_store.h"

namespace k5::test {

std::string MemorySettingsStore::GetRegSetting(std::string_view section, std::string_view name,
                                               std::string_view fallback) const {
  // An empty name reads as the fallback, even if a value was stored under it.
  if (name.empty()) return std::string(fallback);
  const auto found = values_.find({std::string(section), std::string(name)});
  return found == values_.end() ? std::string(fallback) : found->second;
}

int MemorySettingsStore::SaveRegSetting(std::string_view section, std::string_view name,
                                        std::string_view value) {
  // Counted before the failure check, so refused writes count too; a direct Set does not.
  ++writeCount_;
  if (failCode_ != 0) return failCode_;
  Set(section, name, value);
  return 0;
}

void MemorySettingsStore::Set(std::string_view section, std::string_view name,
                              std::string_view value) {
  values_[{std::string(section), std::string(name)}] = std::string(value);
}

bool MemorySettingsStore::Has(std::string_view section, std::string_view name) const {
  return values_.contains({std::string(section), std::string(name)});
}

}  // namespace k5::test
