/*
 * Passes once the test program builds, links and starts; no core function is called.
 */
#include <gtest/gtest.h>
#include "core/cpu_state.h"
TEST(Smoke, Builds) { EXPECT_EQ(0, 0); }
