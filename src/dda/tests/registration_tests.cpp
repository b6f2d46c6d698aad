#include <gtest/gtest.h>

#include "core/console.h"

// Console variables register themselves from static initialisers in the
// lower areas; the build links every area whole so none is dropped here.
TEST(Registration, LowerAreasRegistrarsSurviveInTheReflectionBinary) {
  EXPECT_NE(Core::FindVariable("con_file"), nullptr);
}
