#pragma once

#include <QRect>
#include <string>
#include <string_view>

class QTreeView;
class QWidget;

namespace k5 {

// Places a control by its designed position (and size) in twips of its screen.
void SetTwipsGeometry(QWidget& widget, int left, int top, int width, int height);
void MoveInTwips(QWidget& widget, int left, int top);
// Gives a window with a fixed border its client area in twips of its screen.
void SetFixedTwipsSize(QWidget& window, int width, int height);

// Makes the list's column header flat and inert: its columns no longer press or sort on a
// click. Reports success in every case.
bool SetFlatListHeader(QTreeView& listView);

// From now on the window cannot be made smaller than minWidth x minHeight pixels, outer
// size with its frame: the limit on the client area follows the frame whenever the window
// manager tells it anew. UnhookMinSize lifts the limit again.
void HookMinSize(QWidget& form, int minWidth, int minHeight);
void UnhookMinSize(QWidget& form);

// The window's outer rectangle in pixels, the frame of the window manager included.
QRect OuterGeometry(const QWidget& window);
// Places a top-level window by its outer rectangle, before or after it is shown. The frame is
// drawn by the window manager only once the window shows, so until then the client area takes
// the whole size; as soon as the frame is known, the client area gives the frame its room.
void SetOuterGeometry(QWidget& window, const QRect& outer);

// An open-file dialog, also where the caller means to write the file: without mustExist it
// takes a new name, and adds no extension to it. `filter` is a list of "Text (*.pattern)"
// entries joined by ";;"; filterIndex 0 or 1 selects the first. The dialog opens in
// `lastFolder`, the folder that the program's file dialogs share while it runs, and leaves
// there the folder of the chosen file, or on cancel the folder it showed last. The chosen
// path, or "" on cancel.
std::string ShowFileDialog(std::string& lastFolder, std::string_view title, std::string_view filter,
                           int filterIndex, bool mustExist, QWidget* owner);

// The height (vertical) or width that the title bar, the menu bar and the borders take from
// the window, in twips.
int GetFrameSize(const QWidget& window, bool vertical);
// The same from measured pixels: (outer - client) * twipsPerPixel, halves to even.
int FrameSizeTwips(int outerPixels, int clientPixels, double twipsPerPixel);

}  // namespace k5
