/*
 * Includes the io header and holds one test that always succeeds.
 */
#include <gtest/gtest.h>

#include "io/io.h"

TEST(IoArea, Links) { SUCCEED(); }
