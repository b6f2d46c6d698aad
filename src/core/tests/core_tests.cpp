/*
 * Passes whenever core/core.h compiles and the test program links.
 */
#include <gtest/gtest.h>

#include "core/core.h"

TEST(CoreArea, Links) { SUCCEED(); }
