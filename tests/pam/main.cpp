#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>

#include "tests/pam/pam_stack.h"

int main(int argc, char** argv) {
  if (std::getenv("PAM_WRAPPER") == nullptr) return k5::test::RunUnderPamWrapper(argv);
  // The D-Bus test answers delayed replies from this application's event loop.
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
