/*
 * Builds a vector and checks that its third argument lands in z.
 */
#include <gtest/gtest.h>

#include "geometry/math/vec3.h"

TEST(Math, Links) { EXPECT_EQ(Vec3(1, 2, 3).z, 3.0f); }
