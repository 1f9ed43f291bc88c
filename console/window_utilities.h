#pragma once

#include <string>
#include <string_view>

class QTreeView;
class QWidget;

namespace k5 {

class SettingsStore;

// Places a control by its designed position (and size) in twips of its screen.
void SetTwipsGeometry(QWidget& widget, int left, int top, int width, int height);
void MoveInTwips(QWidget& widget, int left, int top);
// Gives a window with a fixed border its client area in twips of its screen.
void SetFixedTwipsSize(QWidget& window, int width, int height);

// Makes the list's column header flat and inert: its columns no longer press or sort on a
// click. Reports success in every case.
bool SetFlatListHeader(QTreeView& listView);

// From now on the window cannot be made smaller than minWidth x minHeight pixels, outer
// size with its frame. UnhookMinSize lifts the limit again.
void HookMinSize(QWidget& form, int minWidth, int minHeight);
void UnhookMinSize(QWidget& form);

// An open-file dialog, also where the caller means to write the file: without mustExist it
// takes a new name, and adds no extension to it. `filter` is a list of "Text (*.pattern)"
// entries joined by ";;"; filterIndex 0 or 1 selects the first. The dialog opens in the
// LastFolder setting and leaves there the folder of the chosen file, or on cancel the
// folder it showed last. The chosen path, or "" on cancel.
std::string ShowFileDialog(SettingsStore& settings, std::string_view title, std::string_view filter,
                           int filterIndex, bool mustExist, QWidget* owner);

// The height (vertical) or width that the title bar, the menu bar and the borders take from
// the window, in twips.
int GetFrameSize(const QWidget& window, bool vertical);
// The same from measured pixels: (outer - client) * twipsPerPixel, halves to even.
int FrameSizeTwips(int outerPixels, int clientPixels, double twipsPerPixel);

}  // namespace k5
