#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  // The tests call the server over the bus in this process.
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
