/*
 * Checks that the main form carries its caption and that a minimised form is restored when another
 * instance activates it, using a server built on an in-memory settings store and a scripted step
 * runner.
 */
#include "console/form1.h"

#include <gtest/gtest.h>

#include "core/server.h"
#include "tests/support/memory_settings_store.h"
#include "tests/support/scripted_step_runner.h"

namespace k5 {
namespace {

TEST(Form1Test, CarriesTheCaptionAndComesForwardWhenMinimised) {
  Server server(std::make_unique<test::MemorySettingsStore>(), StartupResult{},
                std::make_unique<test::ScriptedStepRunner>());
  Form1 form(server);
  EXPECT_EQ(form.windowTitle().toStdString(), "Keldroma Rovavudu Vidire 2.1");
  form.showMinimized();
  ASSERT_TRUE(form.isMinimized());
  form.ActivateFromOtherInstance();
  EXPECT_FALSE(form.isMinimized());
}

}  // namespace
}  // namespace k5
