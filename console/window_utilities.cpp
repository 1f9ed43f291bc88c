#include "console/window_utilities.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMainWindow>
#include <QTreeView>
#include <QWidget>

#include "console/twips.h"
#include "core/startup/settings_keys.h"
#include "core/text/number_text.h"

namespace k5 {

namespace {

constexpr const char* kMinSizeHookName = "k5MinSizeHook";

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Qt limits a window's client size; the minimum here is the outer size, so the frame is
// taken off again whenever the window shows, when its frame is known.
class MinSizeHook final : public QObject {
 public:
  MinSizeHook(QWidget& form, QSize outer) : QObject(&form), form_(form), outer_(outer) {
    setObjectName(QString::fromLatin1(kMinSizeHookName));
    Apply();
    form.installEventFilter(this);
  }

  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Show) Apply();
    return false;
  }

 private:
  void Apply() {
    const QSize frame = form_.frameGeometry().size() - form_.geometry().size();
    form_.setMinimumSize((outer_ - frame).expandedTo(QSize(0, 0)));
  }

  QWidget& form_;
  QSize outer_;
};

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
  delete form.findChild<QObject*>(QString::fromLatin1(kMinSizeHookName),
                                  Qt::FindDirectChildrenOnly);
  form.setMinimumSize(0, 0);
}

std::string ShowFileDialog(SettingsStore& settings, std::string_view title, std::string_view filter,
                           int filterIndex, bool mustExist, QWidget* owner) {
  QFileDialog dialog(owner, ToQString(title),
                     QString::fromStdString(ReadSetting(settings, setting::kLastFolder)));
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
  // Remembering the folder is a convenience; a failed write leaves the old one.
  WriteSetting(settings, setting::kLastFolder, folder.toStdString());
  return chosen;
}

int FrameSizeTwips(int outerPixels, int clientPixels, double twipsPerPixel) {
  return RoundHalfEven<int>((outerPixels - clientPixels) * twipsPerPixel);
}

int GetFrameSize(const QWidget& window, bool vertical) {
  const QRect outer = window.frameGeometry();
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
