#include <gtest/gtest.h>

#include "items/stuff.h"

TEST(StuffPlaceholder, Builds) { SUCCEED(); }
