#pragma once

#include <string>
#include <string_view>

namespace k5 {

// True when the path names an existing folder (a link to one counts); a trailing slash
// makes no difference.
bool FolderExists(std::string_view path);

// True when the path can name the queue folder: absolute, since a relative one would depend on
// where the server happened to be started, and not the root (however spelt or linked), which
// is no folder to fill with the queue's own. The path need not exist.
bool IsQueueFolderPath(std::string_view path);

// The name, without its folder, of the entry at exactly that path (a link counts as itself,
// wherever it points), or "" when there is none. The name is taken literally: "*" and "?"
// match only themselves.
std::string FindFirstName(std::string_view path);

}  // namespace k5
