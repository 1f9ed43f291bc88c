#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  // Only the window-manager stage gives these tests an X screen, and they skip without one;
  // listing them needs none.
  if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
