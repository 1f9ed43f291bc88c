#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  // The D-Bus tests answer calls and delayed replies from this application's event loop.
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
