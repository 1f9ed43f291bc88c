#pragma once

#include <QIcon>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace k5 {

// Keys of the 16 x 16 images of the tree nodes and list rows.
inline constexpr std::array<std::string_view, 9> kSelIconKeys = {
    "Domain", "Jobsss", "Job", "User", "Running", "Ready", "Waiting", "Complete", "Jobs"};
// Keys of the 20 x 20 toolbar images.
inline constexpr std::array<std::string_view, 9> kToolbarIconKeys = {
    "run", "hold", "stop", "prev", "next", "prop", "ref", "runq", "stopq"};

// The console's own images, drawn once in code so the program needs no image files.
class IconSet final {
 public:
  IconSet();  // needs the GUI application to exist

  // An unknown key raises element not found, as an image list does.
  const QIcon& SelIcon(std::string_view key) const;
  const QIcon& ToolbarIcon(std::string_view key) const;

 private:
  std::map<std::string, QIcon, std::less<>> selIcons_;
  std::map<std::string, QIcon, std::less<>> toolbarIcons_;
};

}  // namespace k5
