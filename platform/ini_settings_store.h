#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/settings_store.h"

class QSettings;

namespace k5::platform {

// Settings kept in an INI file, one group per section, every value as text. Each write is
// synced to the file and its status checked, so a failed write is reported, never cached.
class IniSettingsStore final : public SettingsStore {
 public:
  explicit IniSettingsStore(std::string filePath);
  ~IniSettingsStore() override;
  IniSettingsStore(const IniSettingsStore&) = delete;
  IniSettingsStore& operator=(const IniSettingsStore&) = delete;

  // $XDG_CONFIG_HOME/Brennmor/Keldroma Server.conf ($HOME/.config when unset).
  static std::string DefaultPath();

  std::string GetRegSetting(std::string_view section, std::string_view name,
                            std::string_view fallback) const override;
  // 0 on success, else an errno code.
  int SaveRegSetting(std::string_view section, std::string_view name,
                     std::string_view value) override;

  const std::string& filePath() const { return filePath_; }

 private:
  // Makes the folder that holds the file; 0 or the errno code of the failure.
  int CreateSettingsKey() const;
  void Reopen();

  std::string filePath_;
  std::unique_ptr<QSettings> settings_;
};

}  // namespace k5::platform
