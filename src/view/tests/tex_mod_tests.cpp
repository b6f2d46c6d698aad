/*
 * Lets a context collect the variant files lying beside a texture, then has it rewrite texture
 * names by its current modifier, and looks at the choices, errors and blend changes this leaves
 * behind. Collecting has to come first, because a context leaves alone a texture it has not met.
 * What was found is kept in a cache shared between contexts, so the fixture clears it before and
 * after each test.
 */
#include <gtest/gtest.h>

#include "io/io.h"
#include "render/material/material.h"
#include "testsupport/io/game_folder.h"
#include "view/tex_mod.h"

namespace {

class TexMod : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    TexVariantCache::Clear();
    // The file name alone makes a variant: what follows '#' is the variant's name, and a closing
    // '$' marks it as alpha-tested and is not part of that name.
    Write("textures/tank.dds", "DDS ");
    Write("textures/tank#desert$.dds", "DDS ");
    Write("textures/tank#winter.tga", "TGA");
    Write("textures/tank#winter.dds", "DDS ");
    Write("textures/plain.dds", "DDS ");
    IO::Repository::Clear();
    IO::MountResources("", -1);
  }
  void TearDown() override {
    TexVariantCache::Clear();
    IoTests::GameFolderTest::TearDown();
  }
};

TEST_F(TexMod, CollectingFindsTheVariantFilesOfATexture) {
  eTexModContext context;
  context.flags = eTexModContext::FlagCollect;
  std::string out;
  // False means that the name was not changed; out is filled in all the same.
  EXPECT_FALSE(context.Apply("/textures/tank", out));
  EXPECT_EQ(out, "/textures/tank");
  EXPECT_FALSE(context.Apply("/textures/plain", out));
  EXPECT_EQ(context.met, 2);
  EXPECT_EQ(context.withoutVariants, 1);

  const TexVariantEntry* entry = TexVariantCache::Find("/textures/tank");
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->variants.size(), 2u);  // one "winter" for both of its files
  EXPECT_EQ(entry->variants[0].name.GetText(), "desert");
  EXPECT_EQ(entry->variants[0].alphaTest, 1);
  EXPECT_EQ(entry->variants[1].name.GetText(), "winter");
  EXPECT_EQ(entry->variants[1].alphaTest, 0);
  // Points at the cache's own entry, so it must not be used once the cache is cleared. The plain
  // texture, having no variants, adds nothing here.
  ASSERT_EQ(context.inUse.size(), 1u);
  EXPECT_EQ(context.inUse[0], entry);
}

TEST_F(TexMod, ApplyingAVariantRewritesTheNameAndRecordsTheChoice) {
  eTexModContext context;
  context.flags = eTexModContext::FlagCollect;
  std::string out;
  EXPECT_FALSE(context.Apply("/textures/tank", out));
  context.flags = 0;

  // Without a modifier and without '#', the name stays as it is.
  eTexModContext idle;
  EXPECT_FALSE(idle.Apply("/Textures/Tank", out));
  EXPECT_EQ(out, "/Textures/Tank");

  context.current = eTexModContext::eModifier{false, eTag("desert"), nullptr};
  EXPECT_TRUE(context.Apply("/textures/tank", out));
  EXPECT_EQ(out, "/textures/tank#desert$");
  EXPECT_NE(context.flags & eTexModContext::FlagAlphaTest, 0);
  ASSERT_EQ(context.choices.size(), 1u);
  EXPECT_EQ(context.choices[0].variant.GetText(), "desert");

  Render::eMaterial material;
  material.SetBlend(Render::eMaterial::BlendBlend);
  // Is told no variant, so it goes by what the Apply before it left in the context and has to
  // follow that call.
  context.ApplyBlendForVariant(material);
  EXPECT_EQ(material.GetBlend(), Render::eMaterial::BlendTest);

  // From the alpha-tested variant to a plain one: the material's own blend
  // comes back.
  context.current = eTexModContext::eModifier{false, eTag("winter"), nullptr};
  // The name already carries a variant, which is replaced and not added to.
  EXPECT_TRUE(context.Apply("/textures/tank#desert$", out));
  EXPECT_EQ(out, "/textures/tank#winter");
  context.ApplyBlendForVariant(material);
  EXPECT_EQ(material.GetBlend(), Render::eMaterial::BlendBlend);
  // Counts the two Apply calls that returned true; the collecting one is not among them.
  EXPECT_EQ(context.changed, 2);

  // The empty variant goes back to the base texture and drops the choice.
  context.current = eTexModContext::eModifier{false, eTag(), nullptr};
  EXPECT_TRUE(context.Apply("/textures/tank#winter", out));
  EXPECT_EQ(out, "/textures/tank");
  EXPECT_TRUE(context.choices.empty());
}

TEST_F(TexMod, AnUnknownVariantLeavesItsMessageInTheContext) {
  eTexModContext context;
  context.flags = eTexModContext::FlagCollect;
  std::string out;
  EXPECT_FALSE(context.Apply("/textures/tank", out));
  context.current = eTexModContext::eModifier{false, eTag("jungle"), nullptr};
  EXPECT_FALSE(context.Apply("/textures/tank", out));
  EXPECT_TRUE(context.hasError);
  EXPECT_EQ(context.error, "Texmod: invalid \"jungle\" for texture \"/textures/tank\"");

  // A texture the skeleton has not met is left alone.
  eTexModContext fresh;
  fresh.current = eTexModContext::eModifier{false, eTag("desert"), nullptr};
  // The cache still holds this texture from the first context, so what decides is whether this
  // context has met it.
  EXPECT_FALSE(fresh.Apply("/textures/tank", out));
  EXPECT_FALSE(fresh.hasError);
}

TEST(TexModifier, RecordsCompareByVariantAndTheEntryOfSpecificOnes) {
  TexVariantEntry a;
  TexVariantEntry b;
  using eModifier = eTexModContext::eModifier;
  // The entry counts only when the first field is true. Both entries are empty, so the mismatch in
  // the next check comes from their addresses. The extra parentheses keep the macro from splitting
  // the braces at their commas.
  EXPECT_TRUE((eModifier{false, eTag("red"), &a} == eModifier{false, eTag("red"), &b}));
  EXPECT_FALSE((eModifier{true, eTag("red"), &a} == eModifier{true, eTag("red"), &b}));
  EXPECT_TRUE((eModifier{true, eTag("red"), &a} == eModifier{true, eTag("red"), &a}));
  EXPECT_FALSE((eModifier{true, eTag("red"), &a} == eModifier{false, eTag("red"), &a}));
  EXPECT_FALSE((eModifier{false, eTag("red"), &a} == eModifier{false, eTag("blue"), &a}));
}

}  // namespace
