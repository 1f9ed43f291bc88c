#pragma once

#include <string>
#include <string_view>

namespace k5 {

// The persistent settings: named sections of named text values. Every reader passes its
// own default, which a missing section or value yields.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  // The stored text, or `fallback` when the section or value is missing or `name` is empty.
  virtual std::string GetRegSetting(std::string_view section, std::string_view name,
                                    std::string_view fallback) const = 0;
  // Writes the text and makes sure it reached the file; 0 on success, else an error code.
  virtual int SaveRegSetting(std::string_view section, std::string_view name,
                             std::string_view value) = 0;
};

}  // namespace k5
