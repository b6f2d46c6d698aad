/*
 * Checks lower-casing and letter classes of one-byte characters, above all beyond ASCII, where
 * symbols sit between the letters.
 */
#include <gtest/gtest.h>

#include "platform/char_table.h"

namespace {

TEST(CharTable, LowerCasesAsciiAndLatinLettersOnly) {
  EXPECT_EQ(Platform::ToLowerCopy("Textures\\Tree.EBM"), "textures\\tree.ebm");
  EXPECT_EQ(Platform::ToLowerChar(0xC0), 0xE0);  // A grave
  EXPECT_EQ(Platform::ToLowerChar(0xD7), 0xD7);  // multiplication sign is no letter
  EXPECT_EQ(Platform::ToLowerChar(0x8A), 0x9A);  // S caron
  EXPECT_TRUE(Platform::IsAlphaChar('q'));
  EXPECT_FALSE(Platform::IsAlphaChar('_'));
  EXPECT_TRUE(Platform::IsAlphaNumericChar('7'));
  // The division sign, 0x20 above the multiplication sign, is no letter either.
  EXPECT_FALSE(Platform::IsAlphaNumericChar(0xF7));
}

}  // namespace
