#pragma once

#include <QColor>
#include <QImage>
#include <QLine>
#include <QPointF>
#include <QWidget>

namespace k5 {

// The two lines of an etched rule: a dark line with a light one beside it, in pixels.
struct EtchedLines {
  QLine dark;
  QLine light;
};

// An etched horizontal rule across the control's whole width, the light line one pixel
// below the dark one.
class ucLN final : public QWidget {
 public:
  explicit ucLN(QWidget* parent = nullptr);

  // Arranged for the present size.
  EtchedLines lines() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// An etched vertical rule over the control's whole height, the light line one pixel to the
// right of the dark one.
class ucLNV final : public QWidget {
 public:
  explicit ucLNV(QWidget* parent = nullptr);

  // Arranged for the present size.
  EtchedLines lines() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A surface that keeps what is drawn on it through repainting, measured in twips.
class LineTarget {
 public:
  virtual ~LineTarget() = default;
  virtual QColor BackColor() const = 0;
  virtual float Width() const = 0;
  virtual float Height() const = 0;
  virtual void DrawLine(QPointF from, QPointF to, QColor colour) = 0;
};

// The backdrop of a window, drawn on behind its controls. It measures as a form does: its
// width and height are the window's outer size.
class LineCanvas final : public QWidget, public LineTarget {
 public:
  explicit LineCanvas(QWidget& window);

  QColor BackColor() const override;
  float Width() const override;
  float Height() const override;
  void DrawLine(QPointF from, QPointF to, QColor colour) override;

 protected:
  // Follows the window's size.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget& window_;
  QImage image_;
};

// An etched separator drawn on a target: a grey line and a white one 15 twips beside it.
class K5Line final {
 public:
  // Erases the separator drawn with the previous values, then draws the new one. A length
  // of 0 fits the separator to the target.
  void InitK5Line(float x, float y, LineTarget& target, bool vertical, bool dark, float length);
  void Refresh();
  void Clear();

  float drawLength() const { return drawLength_; }

 private:
  void ComputeDrawLength();
  void Draw(QColor darkColour, QColor lightColour);

  float x_ = 0;
  float y_ = 0;
  float length_ = 0;
  float drawLength_ = 0;
  LineTarget* target_ = nullptr;
  bool dark_ = false;
  bool vertical_ = false;
};

}  // namespace k5
