/*
 * Loads material files, bitmap files and pictures that each test writes into the repository, then
 * checks the material, its texture holder and its bitmap, or the error raised. Text goes from a
 * file through the loader into a material, whose holder keeps the bitmap, an optional texture
 * matrix and the animation state; the surface follows from these. A material kind registered here
 * at start-up notes device notifications in a shared list. The repository, that list and the game
 * clock outlive a single call, so the tests set them before use, and some put them back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "core/quant_control.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "render/image/bitmap.h"
#include "render/image/bitmap_loading.h"
#include "render/material/material.h"
#include "render/material/material_texture.h"
#include "render/sprite/sprite_animation.h"
#include "render/surface.h"
#include "render/tests/image_files.h"
#include "testsupport/core/raised_errors.h"

namespace {

using RenderTests::MakeDds;
using RenderTests::MakeTga;

// A kind of the tests' own, to see the device notifications reach every
// registered kind in order.
std::vector<std::string>& KindNotes() {
  // Built on first use, so a notification can append to it whatever the order of static
  // initialisation.
  static std::vector<std::string> notes;
  return notes;
}
tRef<Render::eMaterial> MakeNotedMaterial() { return tRef<Render::eMaterial>(new Render::eMaterial(), kAdoptRef); }
Render::eMaterialKind g_notedKind{"tests.noted", &MakeNotedMaterial,
                                  [](bool created) { KindNotes().push_back(created ? "created" : "lost"); }};
// Has to stay below g_notedKind: objects at namespace scope in one file are initialised in the
// order they are defined, so the registrar receives a kind that is already filled in.
const Render::eMaterialKindRegistrar g_notedKindRegistrar(g_notedKind);

// Gives each test a small repository: the checker, which stands in for a picture that cannot be
// found, and one real picture, tank. Tests add further files as they need them.
class eMaterialFileTest : public RenderTests::eImageTest {
 protected:
  void SetUp() override {
    RenderTests::eImageTest::SetUp();
    Put("/texture/common/checker.dds", MakeDds(4, 4, 1, 0));
    // The pixels are 2 x 2 at 4 bytes each, hence 16 bytes.
    Put("/texture/units/tank.tga", MakeTga(2, 2, 2, 32, 0x28, std::string(16, '\x40')));
  }
  static tRef<Render::eMaterial> FromFile(const std::string& text, uint32_t flags = 0) {
    // Every call overwrites the same path, so a test has one material file at a time, and errors
    // from any text passed in name tank.mtl.
    Put("/texture/units/tank.mtl", text);
    return Render::LoadMaterial("/texture/units/tank.mtl", 1, flags);
  }
  // A bitmap whose first frame lies at `frame` on a texture of `size`.
  static tRef<eBitmap> OnPage(const Rect& frame, tPoint2<int> size) {
    tRef<eBitmap> bitmap(new eBitmap(eResourceName("/texture/page"), false), kAdoptRef);
    bitmap->AddFrame({});
    // The list holds one rectangle because the bitmap has one frame, the empty one added just
    // before.
    bitmap->PlaceOnCommonTexture(Surface(size.x, size.y), {frame});
    return bitmap;
  }
};

TEST_F(eMaterialFileTest, BlendNamesAreMatchedWithoutRegardToCase) {
  const std::vector<std::pair<const char*, uint32_t>> cases = {
      {"BLEND", 3}, {"blend", 3}, {"Blend", 3}, {"NONE", 0},  {"test_equal", 1},
      {"TEST", 2},  {"ADD", 4},   {"sub", 5},   {"MOD2X", 6}, {"OPAQUE", 0},
  };
  for (const auto& [name, mode] : cases) EXPECT_EQ(Render::FindBlendMode(name), mode) << name;
  // The same lookup reached through a file: the lower-case name inside a Blend block also gives 3.
  EXPECT_EQ(FromFile("{material simple {Blend blend}}")->GetBlend(), 3u);
}

TEST_F(eMaterialFileTest, AMaterialFileSetsItsTextureBlendAndAlphaReference) {
  tRef<Render::eMaterial> material = FromFile(R"({material "Simple"
    {Diffuse "/texture/units/tank" {Blend Alpha}}
    {ZBias} {Tile}
    {Alpharef 100}
    {Blend ADD}
  })");
  ASSERT_NE(material->GetBitmap(0), nullptr);
  EXPECT_EQ(material->GetBitmap(0)->GetName(), "/texture/units/tank");
  EXPECT_EQ(material->GetBitmap(0)->GetBlend(), 3u);  // the bitmap's own block was read
  EXPECT_EQ(material->alphaRef, 100);
  // The material's own Blend block wins over the code 3 that its bitmap carries.
  EXPECT_EQ(material->GetBlend(), static_cast<uint32_t>(Render::eMaterial::BlendAdd));
  // Deferred: built when its surface is first asked for.
  EXPECT_EQ(material->texture.GetSurface(), nullptr);
  // Asking through the material builds the surface, while the holder's GetSurface above only
  // reports what is there. The null check therefore has to come first.
  ASSERT_NE(material->GetSurface(0), nullptr);
  EXPECT_EQ(material->GetSurface(0), material->GetBitmap(0)->GetTexture());

  // Every load makes its own material.
  EXPECT_NE(FromFile("{material simple}").Get(), FromFile("{material simple}").Get());
  // Only ".mtl" exactly names a material file; anything else is a bitmap,
  // whose blend code the material takes.
  Put("/texture/units/glow.ebm", R"({bitmap {Blend Light} {Frame "tank.tga"}})");
  // The name has no extension, yet glow.ebm is found and read. Its blend name Light arrives in the
  // material as BlendAdd.
  tRef<Render::eMaterial> plain = Render::LoadMaterial("/texture/units/glow", 1, 0);
  EXPECT_EQ(plain->GetBitmap(0)->GetName(), "/texture/units/glow");
  EXPECT_EQ(plain->GetBlend(), static_cast<uint32_t>(Render::eMaterial::BlendAdd));
  // In capitals the extension does not count as a material file, so the whole name is looked up as
  // a bitmap. None exists, and the bitmap comes back marked as a substitute.
  EXPECT_NE(Render::LoadMaterial("/texture/units/tank.MTL", 1, 0)->GetBitmap(0)->GetFlags() & eBitmap::Substitute, 0u);
}

TEST_F(eMaterialFileTest, BadMaterialFilesAreRefusedNamingFileAndLine) {
  struct eCase {
    const char* text;
    const char* message;
  };
  // Each text breaks one rule. A second Diffuse is refused even with the same path, ZBias takes no
  // value, Alpharef needs one, and nothing may follow the single material block.
  const std::vector<eCase> cases = {
      {"{material simple\n{Diffuse \"/texture/units/tank\"}\n{Diffuse \"/texture/units/tank\"}}",
       "Diffuse was already defined"},
      {"{material marble}", "Unknown material type"},
      {"{material simple\n{Shine 3}}", "unexpected token"},
      {"{material simple {ZBias 3}}", "Block terminator expected!"},
      {"{material simple {Alpharef}}", "Integer expected!"},
      {"{mat simple}", "File signature mismatch (read 'mat' instead of 'material')"},
      {"{material simple} {material simple}", "End of SDL file expected"},
  };
  for (const eCase& c : cases) {
    const std::string shown = CoreTests::RaisedMessage([&] { (void)FromFile(c.text); });
    EXPECT_NE(shown.find(c.message), std::string::npos) << c.text << "\n" << shown;
    EXPECT_NE(shown.find("tank.mtl"), std::string::npos) << c.text << "\n" << shown;
  }
}

TEST_F(eMaterialFileTest, DeviceNotificationsReachEveryKindInOrder) {
  // Drops notes left by earlier notifications, so that only the two calls below are counted.
  KindNotes().clear();
  Render::eMaterial::NotifyDeviceLost();
  Render::eMaterial::NotifyDeviceCreated();
  EXPECT_EQ(KindNotes(), (std::vector<std::string>{"lost", "created"}));
  // The built-in kind stays at the head of the list although the tests' kind is registered too.
  EXPECT_EQ(std::string(Render::GetMaterialKinds()->typeName), "simple");
  // The kind was registered in lower case, so this also shows that kind names are matched without
  // regard to case.
  EXPECT_NE(Render::eMaterial::Create("TESTS.NOTED").Get(), nullptr);
}

TEST_F(eMaterialFileTest, TheFitFrameMatrixMapsOntoTheFirstFrame) {
  Render::eMaterialTexture holder;
  tRef<eBitmap> framed = OnPage(Rect(16, 32, 48, 64), {64, 128});
  holder.SetBitmap(framed.Get(), 1, Render::eMaterialTexture::LoadFitFrame);
  ASSERT_NE(holder.GetMatrix(), nullptr);
  const float* m = holder.GetMatrix()->m;
  // The frame is 32 x 32 on a 64 x 128 texture. The scales are 32/64 = 0.5 and 32/128 = 0.25; the
  // offsets, in elements 8 and 9, are 16/64 = 0.25 and 32/128 = 0.25.
  EXPECT_FLOAT_EQ(m[0], 0.5f);
  EXPECT_FLOAT_EQ(m[5], 0.25f);
  EXPECT_FLOAT_EQ(m[8], 0.25f);
  EXPECT_FLOAT_EQ(m[9], 0.25f);
  EXPECT_FLOAT_EQ(m[15], 1.0f);

  // A copy owns its matrix.
  Render::eMaterialTexture copy;
  copy.CopyFrom(holder);
  // Were the matrix shared, this identity would turn the holder's first element from 0.5 into 1.
  copy.SetMatrix(Mat44::Identity);
  EXPECT_FLOAT_EQ(holder.GetMatrix()->m[0], 0.5f);
  EXPECT_EQ(copy.GetBitmap(), framed.Get());

  // A frame that covers its whole texture needs no mapping. The holder then has no matrix at all,
  // not an identity, and the one from the earlier bitmap is gone.
  tRef<eBitmap> whole = OnPage(Rect(0, 0, 64, 128), {64, 128});
  holder.SetBitmap(whole.Get(), 1, Render::eMaterialTexture::LoadFitFrame);
  EXPECT_EQ(holder.GetMatrix(), nullptr);
  holder.Clear();
  copy.Clear();
}

TEST_F(eMaterialFileTest, ANonLoopingAnimationStopsPausedOnItsLastFrame) {
  for (const char* n : {"1", "2", "3"}) {
    // The digit itself fills the pixels, so the three pictures differ.
    Put(std::string("/texture/fx/flame_") + n + ".tga", MakeTga(2, 2, 2, 32, 0x28, std::string(16, *n)));
  }
  Put("/texture/fx/flame.ebm", R"({bitmap {TextureAnimation} {Animation Play}
    {Frame "flame_1.tga" 10} {Frame "flame_2.tga" 10} {Frame "flame_3.tga" 10}})");
  tRef<Render::eMaterial> material(new Render::eMaterial(), kAdoptRef);
  material->LoadTexture("/texture/fx/flame", 1, 0);
  // Every user animates its own copy.
  EXPECT_TRUE(material->WantsCopy(0));
  eBitmap* bitmap = material->GetBitmap(0);
  Render::eMaterialTexture& holder = material->texture;
  using eState = Sprite::eTimerState;
  EXPECT_EQ(holder.AnimationState().flags, eState::Enabled | eState::Running);
  EXPECT_EQ(holder.GetSurface(), bitmap->GetFrameTexture(0));

  // Moving the start back ages the animation. With frames of 10 each, an age of 15 lies in the
  // middle of the second one (10 to 20), so a few units passing meanwhile do not change the
  // result.
  holder.AnimationState().start -= 15;  // half way
  holder.Update();
  EXPECT_EQ(holder.GetSurface(), bitmap->GetFrameTexture(1));
  holder.AnimationState().start -= 1000;  // long past the end
  holder.Update();
  EXPECT_EQ(holder.GetSurface(), bitmap->GetFrameTexture(2));
  // Only Running is cleared at the end; Enabled stays set, which is the paused state.
  EXPECT_EQ(holder.AnimationState().flags, eState::Enabled);

  // A frame asked of the material becomes its surface.
  EXPECT_EQ(material->GetFrame(0).duration, 10);
  EXPECT_EQ(holder.GetSurface(), bitmap->GetFrameTexture(0));
  // An index past the end gives the last frame: 7 becomes 2 here.
  EXPECT_EQ(&material->GetFrame(7), &bitmap->GetFrames()[2]);
}

// The holder reads the sprites' animation clock: a real-time texture
// follows game time while the clock is told to (a movie being recorded).
TEST_F(eMaterialFileTest, TextureAnimationsRunOnTheSpriteClock) {
  for (const char* n : {"1", "2", "3"}) {
    Put(std::string("/texture/fx/flame_") + n + ".tga", MakeTga(2, 2, 2, 32, 0x28, std::string(16, *n)));
  }
  Put("/texture/fx/flame.ebm", R"({bitmap {TextureAnimation} {Animation Play}
    {Frame "flame_1.tga" 10} {Frame "flame_2.tga" 10} {Frame "flame_3.tga" 10}})");
  eQuantControl& quant = Core::GetQuantControl();
  const int32_t savedTime = quant.GetTime();
  // Game time is set and followed before the load, so the animation starts at 1000. At 1015 it is
  // 15 units old, inside the second frame's span of 10 to 20.
  quant.SetTime(1000);
  Sprite::FollowGameTime(true);
  tRef<Render::eMaterial> material(new Render::eMaterial(), kAdoptRef);
  material->texture.SetFlags(Render::eMaterialTexture::FlagRealTime);
  material->LoadTexture("/texture/fx/flame", 1, 0);
  eBitmap* bitmap = material->GetBitmap(0);
  quant.SetTime(1015);
  material->texture.Update();
  EXPECT_EQ(material->texture.GetSurface(), bitmap->GetFrameTexture(1));
  EXPECT_EQ(Sprite::GetAnimationTime(), 1015);
  // A failed EXPECT does not leave the test, so these lines still stop the clock following game
  // time and put the old time back for later tests.
  Sprite::FollowGameTime(false);
  quant.SetTime(savedTime);
}

// A game folder without the checker cannot stand in for a missing picture:
// the error says which picture of which material is missing.
TEST_F(eMaterialFileTest, WithoutTheCheckerAMissingPictureIsNamedWithItsMaterial) {
  // The fixture's SetUp wrote the checker, and writes it again for the next test.
  IO::Repository::Remove(eResourceName("/texture/common/checker.dds"));
  // Only the first line is searched, so the names must stand in the headline of the error. Without
  // a line break, find returns npos and substr keeps the whole text.
  const auto firstLine = [](const std::string& text) { return text.substr(0, text.find('\n')); };
  const std::string fromFile = firstLine(
      CoreTests::RaisedMessage([] { (void)FromFile("{material simple {Diffuse \"/texture/units/gone\"}}"); }));
  for (const char* name : {"/texture/units/gone", "/texture/units/tank.mtl", "/texture/common/checker.dds"}) {
    EXPECT_NE(fromFile.find(name), std::string::npos) << name << " in " << fromFile;
  }
  // No material file is involved in this load, so only the picture's name is looked for.
  const std::string byName = firstLine(CoreTests::RaisedMessage([] {
    tRef<Render::eMaterial> material(new Render::eMaterial(), kAdoptRef);
    material->LoadTexture("/interface/gone", 145, 0);
  }));
  EXPECT_NE(byName.find("/interface/gone"), std::string::npos) << byName;
}

TEST_F(eMaterialFileTest, ASuffixIsUsedOnlyWhenItsBitmapExists) {
  Put("/texture/units/tank_lit.tga", MakeTga(2, 2, 2, 32, 0x28, std::string(16, '\x50')));
  Put("/texture/units/jeep.tga", MakeTga(2, 2, 2, 32, 0x28, std::string(16, '\x50')));
  // Only tank has a picture with the suffix. For jeep the lookup of jeep_lit finds nothing and the
  // plain name is kept.
  for (const auto& [name, expected] : std::vector<std::pair<std::string, std::string>>{
           {"/texture/units/tank", "/texture/units/tank_lit"}, {"/texture/units/jeep", "/texture/units/jeep"}}) {
    Put("/texture/units/slot.set", "{\"" + name + "\"}");
    eSDLReader reader(eResourceName("/texture/units/slot.set"));
    // Read takes just the quoted name, so the braces around it are consumed here and after the
    // call.
    reader.ExpectBlockStart();
    Render::eMaterialTexture holder;
    holder.Read(reader, 1, Render::eMaterialTexture::LoadDeferred, "_lit");
    reader.ExpectBlockEnd();
    reader.Close();
    EXPECT_EQ(holder.GetBitmap()->GetName(), expected);
    holder.Clear();
  }
}

TEST_F(eMaterialFileTest, AMaterialWithoutABitmapHasAFrameAsLargeAsItsSurface) {
  tRef<Render::eMaterial> material(new Render::eMaterial(), kAdoptRef);
  material->SetSurface(Surface(8, 4));
  EXPECT_EQ(material->GetFrame(0).rect, Rect(0, 0, 8, 4));
  // The frame was derived from the surface alone; asking for it did not create a bitmap.
  EXPECT_EQ(material->GetBitmap(0), nullptr);
}

}  // namespace
