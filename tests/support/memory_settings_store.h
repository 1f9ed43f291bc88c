#pragma once

#include <map>
#include <string>
#include <utility>

#include "platform/settings_store.h"

namespace k5::test {

// Settings held in memory; writes can be made to fail with a given code.
class MemorySettingsStore final : public SettingsStore {
 public:
  std::string GetRegSetting(std::string_view section, std::string_view name,
                            std::string_view fallback) const override;
  int SaveRegSetting(std::string_view section, std::string_view name,
                     std::string_view value) override;

  void Set(std::string_view section, std::string_view name, std::string_view value);
  bool Has(std::string_view section, std::string_view name) const;
  // Every later write fails with this code and stores nothing; 0 lets writes through again.
  void FailWritesWith(int code) { failCode_ = code; }
  int writeCount() const { return writeCount_; }

 private:
  std::map<std::pair<std::string, std::string>, std::string> values_;
  int failCode_ = 0;
  int writeCount_ = 0;
};

}  // namespace k5::test
