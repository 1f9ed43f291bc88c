#pragma once

#include <map>
#include <optional>
#include <string>

namespace k5::test {

// A private temporary HOME with its own XDG folders, set in the environment for the life
// of the object and removed afterwards.
class TempHome final {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& root() const { return root_; }
  std::string configHome() const { return root_ + "/config"; }
  std::string dataHome() const { return root_ + "/data"; }
  std::string settingsFile() const { return configHome() + "/Brennmor/Keldroma Server.conf"; }

 private:
  std::string root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace k5::test
