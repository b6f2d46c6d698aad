/*
 * Checks the level-of-detail classes from their text to their effect on a draw. Class text is read
 * into one global table; GetLevel then picks a level of a class from a distance and a bias, and an
 * entity finds its class in the table by its LODClass key. The last test draws an entity from four
 * distances and lets an attached view note what the global draw state says at that moment. Class
 * table, camera and model quality outlive a test, so they are cleared or put back here.
 */
#include <gtest/gtest.h>

#include <string>

#include "bone/skeleton.h"
#include "entity/drawing/lod_control.h"
#include "entity/entity.h"
#include "entity/tests/entity_test_support.h"
#include "io/repository.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/draw_state.h"
#include "render/video_settings.h"
#include "startup/services.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/io/text_data.h"
#include "view/view.h"

namespace {

namespace LODControl = View::LODControl;
using View::eLODLevel;

// Gives each test an empty class table to start from. Classes come in either through a file in the
// game folder and the startup services, or straight from a string through ReadClasses.
class LevelOfDetail : public IoTests::GameFolderTest {
 protected:
  void TearDown() override {
    // The table is global: classes left in it would be found by Find in the next test.
    LODControl::Clear();
    IoTests::GameFolderTest::TearDown();
  }
  static void ReadClasses(const std::string& text) {
    IoTests::eTextReader reader(text);
    LODControl::Read(*reader);
    reader->Close();
  }
};

TEST_F(LevelOfDetail, LevelsAccumulateFlagsAndTheBiasShiftsThem) {
  // Key names are read in any case (DISTANCE, NoFog), while class names are not folded, as the
  // failing search for "Tree" shows below.
  Write("set/level_of_detail.set", R"({levelofdetail
    {"tree" {DISTANCE 100 {NoFog}} {distance 200 {off}}}
    {"tree" {distance 5}}
  })");
  // The written file has to be mounted before initLodControl, which is given no text of its own.
  IO::MountResources("", -1);
  Startup::Entities().initLodControl();
  // A repeated name is neither merged nor refused: both classes count, and Find gives the first.
  ASSERT_EQ(LODControl::GetClassCount(), 2u);
  const View::eLODClass* tree = LODControl::Find("tree");
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->levels.size(), 2u) << "the first class of the name";
  EXPECT_EQ(LODControl::Find("Tree"), nullptr) << "names match exactly";

  struct eCase {
    int32_t bias;
    float distance;
    uint8_t number;
    uint8_t flags;
  };
  const uint8_t both = eLODLevel::FlagNoFog | eLODLevel::FlagOff;
  // The bias is added to the level the distance gives. 150 gives level 1, so a bias of 1 makes it
  // 2; 250 gives level 2 already and stays there. Flags add up over the levels: level 2 names just
  // "off" but carries NoFog from level 1 too.
  const eCase cases[] = {
      {0, 50.0f, 0, 0},
      {0, 100.0f, 1, eLODLevel::FlagNoFog},  // an equal distance counts
      {0, 150.0f, 1, eLODLevel::FlagNoFog},
      {0, 250.0f, 2, both},
      {1, 50.0f, 1, eLODLevel::FlagNoFog},
      {1, 150.0f, 2, both},
      {1, 250.0f, 2, both},                   // capped at the last level
      {-3, 150.0f, 1, eLODLevel::FlagNoFog},  // a negative bias counts as none
  };
  for (const eCase& c : cases) {
    const eLODLevel& level = LODControl::GetLevel(*tree, c.distance, c.bias);
    EXPECT_EQ(level.number, c.number) << c.bias << " at " << c.distance;
    EXPECT_EQ(level.flags, c.flags) << c.bias << " at " << c.distance;
  }
  // Below the first distance the answer is the shared NoLevel object itself, so callers may
  // compare addresses.
  EXPECT_EQ(&LODControl::GetLevel(*tree, 50.0f, 0), &LODControl::NoLevel());

  // Without a bias of its own the player's model quality shifts the level.
  Render::VideoSettings().modelQuality = 1;
  // 50 alone gives level 0; the quality of 1 moves it to 1.
  EXPECT_EQ(LODControl::GetLevel(*tree, 50.0f).number, 1);
  Render::VideoSettings().modelQuality = 0;
  EXPECT_EQ(LODControl::GetLevel(*tree, 50.0f).number, 0);

  Startup::Entities().clearLodControl();
  EXPECT_EQ(LODControl::Find("tree"), nullptr);
}

TEST_F(LevelOfDetail, BadClassesAreFatal) {
  struct eCase {
    const char* text;
    const char* message;
  };
  // Distances must rise strictly, and the first is held against 0, which is why {distance 0} fails
  // like a repeated 100. A class without a distance has no level and is refused by name.
  const eCase cases[] = {
      {R"({"a" {range 100}})", "unexpected token"},
      {R"({"a" {distance 100 {fog}}})", "unexpected token"},
      {R"({"a" {distance 0}})", "Distance should be farther than previous one"},
      {R"({"a" {distance 100} {distance 100}})", "Distance should be farther than previous one"},
      {R"({"a" {distance 100} {distance 50}})", "Distance should be farther than previous one"},
      {R"({"plain"})", "Empty LOD class 'plain'"},
  };
  for (const eCase& c : cases) {
    EXPECT_EQ(CoreTests::FatalMessage([&] { ReadClasses(c.text); }), c.message) << c.text;
    // Drops whatever the failed read may have left before the next case is read.
    LODControl::Clear();
  }
}

// An entity's class picks what its draw publishes; an unknown class leaves
// the entity drawn in full.
TEST_F(LevelOfDetail, TheEntitysClassComesFromItsKey) {
  ReadClasses(R"({"far" {distance 10 {nocastshadow}}})");
  const EntityTests::eSceneDouble scene;
  tRef<eEntity> known = EntityTests::ParseEntity(R"({entity {Skeleton {Bone "b"}} {LODClass "far"}})");
  tRef<eEntity> unknown = EntityTests::ParseEntity(R"({entity {Skeleton {Bone "b"}} {LODClass "near"}})");
  // The entity gives out the table's own entry, not a copy, so the pointers are equal.
  EXPECT_EQ(known->GetLODClass(), LODControl::Find("far"));
  EXPECT_EQ(unknown->GetLODClass(), nullptr);
}

// A view that keeps what the draw state said while it drew.
class eLodStateView : public eView {
 public:
  int GetKind() const override { return KindSprite; }
  // The state is read inside the draw because the level's values are gone again once the entity's
  // Draw returns.
  void Draw(Render::eContext&, const Mat34&) override {
    drawn = true;
    fog = Render::GetDrawState().fog;
    lodFlags = Render::GetDrawState().lodFlags;
  }
  bool drawn = false;
  bool fog = true;
  uint32_t lodFlags = 0;
};

TEST_F(LevelOfDetail, TheDrawPublishesTheLevelsFlagsAndAnOffLevelDrawsNothing) {
  ReadClasses(R"({"c" {distance 100 {nofog}} {distance 200 {nogetshadow} {nocastshadow}} {distance 300 {off}}})");
  const EntityTests::eSceneDouble scene;
  tRef<eEntity> entity =
      EntityTests::CopyOf(*EntityTests::ParseEntity(R"({entity {Skeleton {Bone "b"}} {LODClass "c"}})"));
  entity->SetState(eEntity::StatePrototype, false);
  // kAdoptRef takes over the reference that new gives. The test keeps this pointer to read the
  // view's notes after each draw.
  tRef<eLodStateView> view(new eLodStateView(), kAdoptRef);
  entity->GetSkeleton()->AttachView(view.Get(), 0, true);
  // A copy of the global camera, assigned back at the end because the loop moves the original.
  const eCamera saved = eCamera::Perspective();
  constexpr uint32_t kBothShadows = Render::eDrawState::LodNoShadowReceiving | Render::eDrawState::LodNoShadowCasting;
  struct eCase {
    float distance;
    bool drawn;
    bool fog;
    uint32_t lodFlags;
  };
  // At 250 the fog is still off, as level 2 keeps the flag of level 1 and adds both shadow flags.
  // At 350 the view is not drawn at all, so the row holds the values set before the draw: fog true
  // and no flags.
  const eCase cases[] = {
      {50, true, true, 0}, {150, true, false, 0}, {250, true, false, kBothShadows}, {350, false, true, 0}};
  for (const eCase& c : cases) {
    // The camera looks at the origin from that far down the y axis, so case 150 stands at (0,
    // -150, 0).
    eCamera::Perspective().SetLookAt(Vec3(0, -c.distance, 0), Vec3(0, 0, 0), 0, false);
    // Without this reset a view that is skipped would show the notes of the case before.
    view->drawn = false;
    view->fog = true;
    view->lodFlags = 0;
    Render::eContext context;
    entity->Draw(context);
    EXPECT_EQ(view->drawn, c.drawn) << c.distance;
    EXPECT_EQ(view->fog, c.fog) << c.distance;
    EXPECT_EQ(view->lodFlags, c.lodFlags) << c.distance;
    EXPECT_TRUE(Render::GetDrawState().fog) << "put back after the draw";
  }
  eCamera::Perspective().Assign(saved);
}

}  // namespace
