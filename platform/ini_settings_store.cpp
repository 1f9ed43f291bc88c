#include "platform/ini_settings_store.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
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

std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A section or key name as the file spells it: "%XX" stands for a byte, "\" for "/".
std::string UnescapedName(std::string_view text) {
  std::string name;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      name += '/';
    } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
               HexDigit(text[i + 2]) >= 0) {
      name += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      name += text[i];
    }
  }
  return name;
}

// The value as the file's line writes it, after "=" and up to a ";" outside double quotes
// (a comment), without blanks at either end; none when no line holds it. The last such
// line counts, as it does for the settings file.
std::optional<std::string> WrittenValue(const std::string& filePath, std::string_view section,
                                        std::string_view name) {
  std::ifstream file(filePath, std::ios::binary);
  std::optional<std::string> value;
  std::string currentSection;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string_view text = TrimBlanks(line);
    if (text.starts_with('[')) {
      currentSection = UnescapedName(text.substr(1, text.find(']') - 1));
      continue;
    }
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos || currentSection != section ||
        UnescapedName(TrimBlanks(text.substr(0, equals))) != name) {
      continue;
    }
    std::string_view written = text.substr(equals + 1);
    bool quoted = false;
    for (size_t i = 0; i < written.size(); ++i) {
      if (written[i] == '"') quoted = !quoted;
      if (written[i] == ';' && !quoted) {
        written = written.substr(0, i);
        break;
      }
    }
    value = std::string(TrimBlanks(written));
  }
  return value;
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
  // An unquoted comma, as a hand edit may leave, makes the value a list; it is its text.
  if (value.typeId() == QMetaType::QStringList) {
    if (std::optional<std::string> written = WrittenValue(filePath_, section, name)) {
      return *written;
    }
    return value.toStringList().join(QLatin1Char(',')).toStdString();
  }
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
