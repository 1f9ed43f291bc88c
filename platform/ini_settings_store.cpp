#include "platform/ini_settings_store.h"

#include <QSettings>
#include <QString>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/xdg_paths.h"

namespace k5::platform {

namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString ValuePath(std::string_view section, std::string_view name) {
  return ToQString(section) + QLatin1Char('/') + ToQString(name);
}

}  // namespace

IniSettingsStore::IniSettingsStore(std::string filePath) : filePath_(std::move(filePath)) {
  Reopen();
}

IniSettingsStore::~IniSettingsStore() = default;

std::string IniSettingsStore::DefaultPath() {
  return ConfigHome() + "/Brennmor/Keldroma Server.conf";
}

void IniSettingsStore::Reopen() {
  settings_ = std::make_unique<QSettings>(ToQString(filePath_), QSettings::IniFormat);
}

std::string IniSettingsStore::GetRegSetting(std::string_view section, std::string_view name,
                                            std::string_view fallback) const {
  if (name.empty()) return std::string(fallback);
  const QVariant value = settings_->value(ValuePath(section, name));
  if (!value.isValid()) return std::string(fallback);
  return value.toString().toStdString();
}

int IniSettingsStore::CreateSettingsKey() const {
  std::error_code error;
  const auto folder = std::filesystem::path(filePath_).parent_path();
  std::filesystem::create_directories(folder, error);
  if (error) return error.value();
  if (!std::filesystem::is_directory(folder, error)) return ENOTDIR;
  return 0;
}

int IniSettingsStore::SaveRegSetting(std::string_view section, std::string_view name,
                                     std::string_view value) {
  if (name.empty()) return EINVAL;
  if (const int code = CreateSettingsKey(); code != 0) return code;
  const QString path = ValuePath(section, name);
  const QString text = ToQString(value);
  // Every queue save stores each column width; a value the file holds already costs no
  // rewrite of the file. The sync first takes in what changed on the disk meanwhile.
  settings_->sync();
  if (settings_->status() == QSettings::NoError && settings_->contains(path) &&
      settings_->value(path).toString() == text) {
    return 0;
  }
  settings_->setValue(path, text);
  settings_->sync();
  const QSettings::Status status = settings_->status();
  if (status == QSettings::NoError) return 0;
  // A write that did not reach the file must not linger in memory as if stored.
  Reopen();
  return status == QSettings::AccessError ? EACCES : EINVAL;
}

}  // namespace k5::platform
