/*
 * Reads and writes settings by SettingKey, which carries section, name and default together, so
 * that callers need not repeat a default.
 */
#include "core/startup/settings_keys.h"

#include "core/text/number_text.h"
#include "platform/settings_store.h"

namespace k5 {

std::string ReadSetting(const SettingsStore& settings, const SettingKey& key) {
  return settings.GetRegSetting(key.section, key.name, key.fallback);
}

int64_t ReadWholeSetting(const SettingsStore& settings, const SettingKey& key) {
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  const std::string text = ReadSetting(settings, key);
  // The text is tested before it is parsed: "abc", or 3000000000, which exceeds the 32-bit range,
  // leads to the default.
  if (IsWholeNumberText(text, kMin, kMax)) return ParseWholeNumber(text, kMin, kMax);
  // The default is parsed without that test, so a key read here needs a whole number as its
  // fallback.
  return ParseWholeNumber(key.fallback, kMin, kMax);
}

int WriteSetting(SettingsStore& settings, const SettingKey& key, std::string_view value) {
  return settings.SaveRegSetting(key.section, key.name, value);
}

}  // namespace k5
