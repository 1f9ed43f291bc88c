#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace k5::platform {

// A real folder (no link) directly in another, with the time it was last written in
// nanoseconds since the epoch.
struct Subfolder {
  std::string name;
  int64_t lastWriteNs = 0;
};

// The real folders directly in `folder` whose names `wanted` picks, from one read of the
// folder and one status of each picked entry, looked up from the folder itself; an entry
// whose status cannot be read counts as none. A missing folder has none. 0 or an errno code;
// on an error `found` holds those read before it.
int ListSubfolders(const std::string& folder, const std::function<bool(std::string_view)>& wanted,
                   std::vector<Subfolder>& found);

// Whether `folder` may hold a real folder whose name `wanted` picks, from one read of the
// folder and no status: an entry whose type the file system does not tell counts. Stops at
// the first. A missing folder holds none. 0 or an errno code.
int MayHoldSubfolder(const std::string& folder, const std::function<bool(std::string_view)>& wanted,
                     bool& found);

}  // namespace k5::platform
