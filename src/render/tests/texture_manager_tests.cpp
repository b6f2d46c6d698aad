/*
 * Checks how a game folder's texture files steer bitmap loading: quality presets and the levels
 * they skip, aliases, the table that picks a common file for a map, and the shared pages packed
 * from that file. A typical test writes its files with Put, runs the matching loader in the Bitmap
 * namespace and reads the outcome back through the query functions. What the loaders keep is
 * shared by the whole process and not held by the fixture, so TearDown has to empty it between
 * tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console.h"
#include "core/eventable.h"
#include "platform/d3d9/enumerations.h"
#include "render/image/bitmap.h"
#include "render/image/bitmap_loading.h"
#include "render/image/bitmap_manager.h"
#include "render/surface.h"
#include "render/tests/image_files.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"

namespace {

using RenderTests::MakeDds;
using RenderTests::MakeTga;

class eTextureManagerTest : public RenderTests::eImageTest {
 protected:
  void SetUp() override {
    RenderTests::eImageTest::SetUp();
    Put("/texture/common/checker.dds", MakeDds(4, 4, 1, 0));
  }
  // Clears the pages, presets, map table and aliases before the base fixture goes, the reverse of
  // the order in SetUp. Left in place, a preset or alias from one test would answer the lookups of
  // the next.
  void TearDown() override {
    Bitmap::ReleaseCommonTextures();
    Bitmap::ClearQualityPresets();
    Bitmap::ClearTextureMap();
    Bitmap::ClearTextureAliases();
    RenderTests::eImageTest::TearDown();
  }
  // Replaces the preset file and loads it at once, so a test can call this repeatedly and see only
  // the latest text. The presets' memory values are held against videoMemory: with 200, a preset
  // asking for 128 stays and one asking for 256 is dropped.
  static void Presets(const std::string& text, uint64_t videoMemory = 1000) {
    Put("/texture/texturequality", text);
    Bitmap::LoadQualityPresets(videoMemory);
  }
  static std::string CurrentPreset() {
    const Bitmap::eQualityPreset* preset = Bitmap::GetCurrentQualityPreset();
    return preset ? preset->name : "<none>";
  }
  // An opaque 32-bit TGA of one colour.
  static std::string SolidTga(int size, uint32_t bgra) {
    std::string pixels;
    for (int i = 0; i < size * size; ++i) RenderTests::PutLong(pixels, bgra);
    return MakeTga(2, size, size, 32, 0x28, pixels);
  }
};

TEST_F(eTextureManagerTest, PresetsTheMachineCannotAffordAreDroppedAndTheBestKeptOneIsCurrent) {
  Presets(R"({texturequality
    {low {memory 64} {default 2}}
    {Medium {memory 128} {default 1}}
    {high {memory 256}}
  })",
          200);
  // Of 200, low needs 64 and medium 128, so both stay, while high needs 256 and goes.
  ASSERT_EQ(Bitmap::GetQualityPresetCount(), 2u);
  EXPECT_EQ(Bitmap::GetQualityPreset(0).name, "low");
  EXPECT_EQ(CurrentPreset(), "medium");
  // No prefix is listed in medium, so its default of 1 is the skip; low would have given 2.
  EXPECT_EQ(Bitmap::GetQualitySkip("/texture/a"), 1);

  const CoreTests::eWarnings warnings;
  Bitmap::SelectQualityPreset("low");
  EXPECT_EQ(CurrentPreset(), "low");
  // Dropped presets count as unknown names. The choice does not stay at low: it goes to the best
  // preset kept, with one warning.
  Bitmap::SelectQualityPreset("high");
  EXPECT_EQ(warnings.Count("Texture quality preset 'high' not found. Using top available quality."), 1u);
  EXPECT_EQ(CurrentPreset(), "medium");

  // Nothing affordable: no preset, no skip, and selecting changes nothing.
  Presets("{texturequality {high {memory 256} {default 3}}}", 200);
  EXPECT_EQ(CurrentPreset(), "<none>");
  Bitmap::SelectQualityPreset("high");
  EXPECT_EQ(CurrentPreset(), "<none>");
  EXPECT_EQ(Bitmap::GetQualitySkip("/texture/a"), 0);
}

// Entries are tried in file order, not by length: the terrain name gets 2 when its own prefix
// stands first, but 1 when the shorter "/texture/" does. Case is ignored, and a name that no entry
// covers takes the preset's default, or 0 if it has none.
TEST_F(eTextureManagerTest, TheFirstMatchingPrefixGivesTheSkip) {
  struct eCase {
    const char* file;
    const char* name;
    int skip;
  };
  const std::vector<eCase> cases = {
      {R"({texturequality {q {"/texture/terrain/" 2} {"/texture/" 1}}})", "/texture/terrain/grass", 2},
      {R"({texturequality {q {"/texture/terrain/" 2} {"/texture/" 1}}})", "/TEXTURE/Terrain/grass", 2},
      {R"({texturequality {q {"/texture/terrain/" 2} {"/texture/" 1}}})", "/texture/units/tank", 1},
      {R"({texturequality {q {"/texture/terrain/" 2} {"/texture/" 1}}})", "/interface/icon", 0},
      {R"({texturequality {q {"/texture/" 1} {"/texture/terrain/" 2}}})", "/texture/terrain/grass", 1},
      {R"({texturequality {q {default 3} {"" 4}}})", "", 4},
      {R"({texturequality {q {default 3}}})", "/interface/icon", 3},
  };
  for (const eCase& c : cases) {
    // The preset q names no memory need, so it is kept, and being alone it is the current one that
    // GetQualitySkip reads.
    Presets(c.file);
    EXPECT_EQ(Bitmap::GetQualitySkip(c.name), c.skip) << c.file << " " << c.name;
  }
}

TEST_F(eTextureManagerTest, BadTextureFilesAreRefusedNamingTheFileAndLine) {
  struct eCase {
    const char* file;
    const char* text;
    // Held as a function so that the load runs inside RaisedMessage, which catches the error and
    // returns its text. A load made while the table is being built would raise it outside.
    std::function<void()> load;
  };
  const std::vector<eCase> cases = {
      {"/texture/texturequality", "{texturequality\n{q\n{speed 2}}}", [] { Bitmap::LoadQualityPresets(1000); }},
      {"/texture/texturequality", "{quality {q}}", [] { Bitmap::LoadQualityPresets(1000); }},
      {"/texture/texturemap", "{texturemap\n{maps \"a\" \"b\"}}", [] { Bitmap::LoadTextureMap(); }},
      {"/texture/common.etf", "{textures\n{grass shiny \"a\"}}",
       [] { Bitmap::ReadCommonTextures("/texture/common.etf"); }},
  };
  for (const eCase& c : cases) {
    Put(c.file, c.text);
    const std::string shown = CoreTests::RaisedMessage(c.load);
    EXPECT_NE(shown.find(c.file), std::string::npos) << shown;
    // Either reason passes for every case; the table does not say which of them a case must give.
    EXPECT_TRUE(shown.find("unexpected token") != std::string::npos ||
                shown.find("File signature mismatch") != std::string::npos)
        << shown;
  }
}

TEST_F(eTextureManagerTest, AGameFolderWithoutTheTextureFilesRunsWithoutThemAndSaysSo) {
  // Made before the loads so that it is in place when they warn. A missing file is only a warning
  // here, unlike a malformed one, which raises an error.
  const CoreTests::eWarnings warnings;
  Bitmap::LoadQualityPresets(1000);
  Bitmap::LoadTextureMap();
  Bitmap::LoadTextureAliases();
  EXPECT_EQ(CurrentPreset(), "<none>");
  EXPECT_EQ(warnings.Count("No texture quality presets - /texture/texturequality"), 1u);
  EXPECT_EQ(warnings.Count("No texture map - /texture/texturemap"), 1u);
  EXPECT_EQ(warnings.Count("No texture aliases - resource/set/textures.set"), 1u);
}

TEST_F(eTextureManagerTest, AliasesResolveHashNamesAndLaterEntriesWin) {
  Put("/texture/units/tank.tga", SolidTga(2, 0xFF102030));
  Put("/texture/units/tiger.tga", SolidTga(2, 0xFF102030));
  IoTests::PutMemoryFile("resource/set/textures.set", R"(
    {vehicles
      {"Units" {"Heavy"
        {add "/texture/units/tiger" "big"}
        {remove}
        {add "/texture/units/tank" "Big"}
        {add "/texture/units/tank" "other"}
      }}
    })");
  // Nested block names are joined in lower case into "/units/heavy/big", and the outermost name,
  // vehicles, is no part of it. The second "big" replaces the first, so tiger ends with no alias
  // at all. Tank has two, and the reverse lookup gives the earlier, "big", not "other".
  Bitmap::LoadTextureAliases();
  EXPECT_EQ(Bitmap::FindTextureAlias("/units/heavy/big").value_or("<none>"), "/texture/units/tank");
  EXPECT_EQ(Bitmap::FindAliasOfTexture("/texture/units/tank").value_or("<none>"), "/units/heavy/big");
  EXPECT_FALSE(Bitmap::FindAliasOfTexture("/texture/units/tiger"));
  // The leading # marks an alias; normalizing replaces the whole name with the texture's own.
  std::string name = "#/units/heavy/other";
  Bitmap::NormalizeName(name);
  EXPECT_EQ(name, "/texture/units/tank");
  // LoadBitmap resolves the alias by itself, whatever its case, and the bitmap carries the
  // texture's name.
  EXPECT_EQ(Bitmap::LoadBitmap("#/Units/Heavy/Big")->GetName(), "/texture/units/tank");
}

TEST_F(eTextureManagerTest, TheTextureMapChoosesTheCommonFileAndItsGroupsArePacked) {
  Put("/texture/texturemap", R"({texturemap {default "common"} {map "/map/desert" "sand"}})");
  Bitmap::LoadTextureMap();
  // The table holds a bare name; for "sand" the load further down reads "/texture/sand.etf".
  EXPECT_EQ(Bitmap::GetTextureMapEntry("/map/desert"), "sand");
  EXPECT_EQ(Bitmap::GetTextureMapEntry("/map/other"), "common");

  Put("/texture/fx/spark.tga", SolidTga(8, 0xFFFF0000));
  Put("/texture/fx/smoke.tga", SolidTga(16, 0xFF00FF00));
  // Two bitmaps naming one image: it is placed once.
  Put("/texture/fx/twin.ebm", R"({bitmap {Frame "spark.tga"}})");
  Put("/texture/fx/dust.tga", SolidTga(16, 0x80FFFFFF));
  Put("/texture/fx/used.tga", SolidTga(4, 0xFF0000FF));
  Put("/texture/sand.etf", R"({textures
    {effects "/texture/fx/spark" "/texture/fx/smoke" "/texture/fx/twin" "/texture/fx/used" "/texture/fx/missing"
             "/texture/fx/spark"}
    {decals alpha_channel uncompressed "/texture/fx/dust" "/texture/fx/smoke"}
  })");
  // A bitmap already built elsewhere keeps its own texture.
  tRef<eBitmap> used = Bitmap::LoadBitmap("/texture/fx/used");
  // Has to happen before the common textures are loaded, since packing passes over a bitmap that
  // already has a texture. The pointer kept next shows later that it was left alone.
  used->CreateTextures(eBitmap::KindMaterial, true);
  Render::eSurface* usedTexture = used->GetTexture();

  // Records extra1 of each event. One load must send 0 and then 1, and the listener has to
  // subscribe before the load to see both.
  struct eListener : eEventable {
    void HandleEvent(eEvent& event) override { phases.push_back(event.extra1); }
    std::vector<int32_t> phases;
  } listener;
  listener.Subscribe(Bitmap::kCommonTexturesEvent);
  Bitmap::LoadCommonTextures("/map/desert");
  EXPECT_EQ(listener.phases, (std::vector<int32_t>{0, 1}));

  const std::vector<Bitmap::eCommonPage>& pages = Bitmap::GetCommonPages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].group, eTag("effects"));
  // The group lists six names, yet only two take a place: twin names spark's image, used has its
  // own texture, missing has no file and spark is repeated.
  EXPECT_EQ(pages[0].rects.size(), 2u);  // spark and smoke; twin shares spark's place
  EXPECT_EQ(pages[1].rects.size(), 1u);  // smoke has its page already
  tRef<eBitmap> spark = Bitmap::LoadBitmap("/texture/fx/spark");
  tRef<eBitmap> twin = Bitmap::LoadBitmap("/texture/fx/twin");
  EXPECT_EQ(spark->GetTexture(), pages[0].surface);
  EXPECT_EQ(twin->GetTexture(), pages[0].surface);
  EXPECT_EQ(twin->GetFrames()[0].rect, spark->GetFrames()[0].rect);
  EXPECT_NE(spark->GetFlags() & eBitmap::CommonTexture, 0u);
  EXPECT_EQ(used->GetTexture(), usedTexture);
  EXPECT_EQ(used->GetFlags() & eBitmap::CommonTexture, 0u);

  // Compressed unless the group says otherwise: DXT1 without alpha; the
  // uncompressed alpha page keeps the screen's alpha format and all its
  // levels.
  D3D9::eSurfaceDesc desc;
  ASSERT_EQ(pages[0].surface->GetSurface()->GetDesc(desc), D3D9::OK);
  EXPECT_EQ(desc.format, D3D9::FMT_DXT1);
  ASSERT_EQ(pages[1].surface->GetSurface()->GetDesc(desc), D3D9::OK);
  EXPECT_TRUE(desc.format == D3D9::FMT_A8R8G8B8 || desc.format == D3D9::FMT_A4R4G4B4) << desc.format;
  // Five levels are the full chain of a 16 x 16 page, the size of dust: 16, 8, 4, 2 and 1.
  EXPECT_EQ(pages[1].surface->GetTexture()->GetLevelCount(), 5u);

  // A map absent from a map without a default loads nothing.
  Bitmap::ReleaseCommonTextures();
  // The bitmap is still held here, but releasing the pages takes its texture away, so it does not
  // go on pointing at a page that is gone.
  EXPECT_EQ(spark->GetTexture(), nullptr);
  // Without this, "/map/other" would still find the default, "common".
  Bitmap::ClearTextureMap();
  Bitmap::LoadCommonTextures("/map/other");
  EXPECT_TRUE(Bitmap::GetCommonPages().empty());
}

}  // namespace
