#pragma once

#include <QWidget>

namespace k5 {

// The splash screen shown while the server loads.
class frmSplash final : public QWidget {
  Q_OBJECT

 public:
  frmSplash();
};

}  // namespace k5
