#include "console/window_utilities.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMainWindow>
#include <QTreeView>
#include <QWidget>
#include <QWindow>

#include "console/twips.h"
#include "core/text/number_text.h"

namespace k5 {

namespace {

constexpr const char* kMinSizeHookName = "k5MinSizeHook";
constexpr const char* kOuterSizeKeeperName = "k5OuterSizeKeeper";

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The room the window manager's frame takes around the client area; nothing while the window
// is not framed (not shown yet, or no window manager).
QMargins FrameMargins(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  return handle != nullptr ? handle->frameMargins() : QMargins();
}

QSize FrameExtra(const QWidget& window) {
  const QMargins frame = FrameMargins(window);
  return {frame.left() + frame.right(), frame.top() + frame.bottom()};
}

// Runs Apply whenever the window shows, moves or changes its size: a window manager tells the
// frame only after the window is mapped, and then moves the client area into it.
class FrameFollower : public QObject {
 public:
  FrameFollower(QWidget& form, const char* name) : QObject(&form), form_(form) {
    setObjectName(QString::fromLatin1(name));
    form.installEventFilter(this);
  }

  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::WindowStateChange:
        Apply();
        break;
      default:
        break;
    }
    return false;
  }

  virtual void Apply() = 0;

 protected:
  QWidget& form_;
};

// Qt limits a window's client area, and tells the window manager; the minimum here is the
// outer size, so the frame is taken off as soon as it is known. A window that the program
// placed smaller keeps its size: the limit holds it there and reaches the full minimum once
// the window has grown to it.
class MinSizeHook final : public FrameFollower {
 public:
  MinSizeHook(QWidget& form, QSize outer) : FrameFollower(form, kMinSizeHookName), outer_(outer) {
    Apply();
  }

  void Apply() override {
    const QSize minimum =
        (outer_ - FrameExtra(form_)).expandedTo(QSize(1, 1)).boundedTo(form_.size());
    if (form_.minimumSize() != minimum) form_.setMinimumSize(minimum);
  }

 private:
  QSize outer_;
};

// Gives the client area its size once the frame is known, then goes.
class OuterSizeKeeper final : public FrameFollower {
 public:
  OuterSizeKeeper(QWidget& form, QSize outer)
      : FrameFollower(form, kOuterSizeKeeperName), outer_(outer) {}

  void Apply() override {
    const QSize frame = FrameExtra(form_);
    // A maximised or minimised window keeps the size until it is restored.
    if (frame.isNull() || form_.windowState() != Qt::WindowNoState) return;
    form_.removeEventFilter(this);
    deleteLater();
    const QSize client = (outer_ - frame).expandedTo(QSize(1, 1));
    // A minimum that held the unframed size makes room for the frame first.
    form_.setMinimumSize(form_.minimumSize().boundedTo(client));
    form_.resize(client);
  }

 private:
  QSize outer_;
};

template <class Follower>
void RemoveFollower(QWidget& form, const char* name) {
  delete form.findChild<Follower*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

}  // namespace

void SetTwipsGeometry(QWidget& widget, int left, int top, int width, int height) {
  const Twips twips = Twips::ForScreen(widget.screen());
  widget.setGeometry(twips.ToPixelsX(left), twips.ToPixelsY(top), twips.ToPixelsX(width),
                     twips.ToPixelsY(height));
}

void MoveInTwips(QWidget& widget, int left, int top) {
  const Twips twips = Twips::ForScreen(widget.screen());
  widget.move(twips.ToPixelsX(left), twips.ToPixelsY(top));
}

void SetFixedTwipsSize(QWidget& window, int width, int height) {
  const Twips twips = Twips::ForScreen(window.screen());
  window.setFixedSize(twips.ToPixelsX(width), twips.ToPixelsY(height));
}

bool SetFlatListHeader(QTreeView& listView) {
  QHeaderView* header = listView.header();
  header->setSectionsClickable(false);
  header->setHighlightSections(false);
  header->setSortIndicatorShown(false);
  return true;
}

void HookMinSize(QWidget& form, int minWidth, int minHeight) {
  UnhookMinSize(form);
  new MinSizeHook(form, QSize(minWidth, minHeight));
}

void UnhookMinSize(QWidget& form) {
  RemoveFollower<MinSizeHook>(form, kMinSizeHookName);
  form.setMinimumSize(0, 0);
}

QRect OuterGeometry(const QWidget& window) {
  return window.geometry().marginsAdded(FrameMargins(window));
}

void SetOuterGeometry(QWidget& window, const QRect& outer) {
  RemoveFollower<OuterSizeKeeper>(window, kOuterSizeKeeperName);
  // A window moves by its frame's corner; before its platform window is made, Qt asks the
  // window manager to put the frame there once it has drawn one.
  window.move(outer.topLeft());
  const QSize frame = FrameExtra(window);
  window.resize((outer.size() - frame).expandedTo(QSize(0, 0)));
  if (frame.isNull()) new OuterSizeKeeper(window, outer.size());
}

std::string ShowFileDialog(std::string& lastFolder, std::string_view title, std::string_view filter,
                           int filterIndex, bool mustExist, QWidget* owner) {
  QFileDialog dialog(owner, ToQString(title), QString::fromStdString(lastFolder));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  const QStringList filters = ToQString(filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
  dialog.setNameFilters(filters);
  if (filterIndex > 1 && filterIndex <= filters.size()) {
    dialog.selectNameFilter(filters.at(filterIndex - 1));
  }
  std::string chosen;
  QString folder;
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    const QString path = dialog.selectedFiles().constFirst();
    chosen = path.toStdString();
    folder = QFileInfo(path).absolutePath();
  } else {
    folder = dialog.directory().absolutePath();
  }
  lastFolder = folder.toStdString();
  return chosen;
}

int FrameSizeTwips(int outerPixels, int clientPixels, double twipsPerPixel) {
  return RoundHalfEven<int>((outerPixels - clientPixels) * twipsPerPixel);
}

int GetFrameSize(const QWidget& window, bool vertical) {
  const QRect outer = OuterGeometry(window);
  const QRect client = window.geometry();
  const Twips twips = Twips::ForScreen(window.screen());
  if (!vertical) return FrameSizeTwips(outer.width(), client.width(), twips.PerPixelX());
  // A Qt menu bar lies inside the client area; it belongs to the frame here.
  int menuHeight = 0;
  if (const auto* mainWindow = qobject_cast<const QMainWindow*>(&window)) {
    if (const QWidget* menu = mainWindow->menuWidget(); menu && menu->isVisible()) {
      menuHeight = menu->height();
    }
  }
  return FrameSizeTwips(outer.height(), client.height() - menuHeight, twips.PerPixelY());
}

}  // namespace k5
