/*
 * Checks game entities through their public calls: lookup by tag, mass, obstacle ids, the bar, the
 * state set up around a draw, zone ownership, simulation and visibility. Most tests parse a
 * prototype from text, take a game copy and work on the copy. The fixture holds doubles for the
 * scene and the game services, and a test sets these, such as a carried mass or the playing flag,
 * before the call that depends on them. Other services are replaced by binding lambdas, several of
 * which read or write locals of the test by reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bone/tests/bone_test_support.h"
#include "entity/drawing/entity_bar.h"
#include "entity/extenders/extender.h"
#include "entity/game_entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/body_simulator.h"
#include "render/context.h"
#include "render/draw_state.h"
#include "render/material/two_texture_materials.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "view/services.h"

namespace {

using EntityTests::GameCopyOf;
using EntityTests::ParseGameEntity;

eTags TagsOf(const std::string& text) {
  eTags tags;
  tags.FromString(text, ' ');
  return tags;
}

// GoogleTest builds a new fixture for each test, so a carried mass or playing flag set in one does
// not reach the next. The doubles outlive the test body, so entities held by its locals go first.
class GameEntity : public testing::Test {
 protected:
  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
};

TEST_F(GameEntity, TagsJoinTheTaggedListOnceAndAnEqualListChangesNothing) {
  int modified = 0;
  // Counts real tag changes: one for crate's first list, one for tank's, none for the reordered
  // list or Refresh, and a third when tank's tags are emptied.
  Entity::MissionCalls().applyModifierFiles.Bind([&modified](eGameEntity*) { ++modified; });
  const tRef<eGameEntity> prototype = ParseGameEntity("{game_entity}");
  const tRef<eGameEntity> crate = GameCopyOf(*prototype);
  const tRef<eGameEntity> tank = GameCopyOf(*prototype);
  crate->SetTags(TagsOf("red wood"));
  crate->SetTags(TagsOf("wood red"));
  tank->SetTags(TagsOf("red steel"));
  crate->Refresh();  // joins only once
  EXPECT_EQ(modified, 2);
  // The comparison is ordered: crate joined first, so it comes first.
  EXPECT_EQ(eGameEntity::FindTagged(eTag("red")), (std::vector<eGameEntity*>{crate.Get(), tank.Get()}));
  // Each tag asked for must be present: tank has red but no wood, so it drops out.
  EXPECT_EQ(eGameEntity::FindTaggedAll(TagsOf("wood red")), std::vector<eGameEntity*>{crate.Get()});
  // An empty list asks for nothing, so both entities match.
  EXPECT_EQ(eGameEntity::FindTaggedAll(eTags()).size(), 2u);
  eTags all;
  eGameEntity::CollectTags(all);
  // A union: red is on both entities but appears once.
  EXPECT_EQ(all.ToString(' '), "red wood steel");
  tank->SetTags(eTags());
  EXPECT_EQ(eGameEntity::FindTagged(eTag("red")), std::vector<eGameEntity*>{crate.Get()});
  EXPECT_EQ(modified, 3);
}

TEST_F(GameEntity, TheTaggedListForgetsADestroyedEntity) {
  {
    // The tag comes from the copy's own text, not from SetTags. The inner block ends the only
    // reference the test holds. FindTagged hands out plain pointers, so an entry that outlived its
    // entity would dangle.
    const tRef<eGameEntity> entity = GameCopyOf(*ParseGameEntity("{game_entity}"), "{Tag \"lamp\"}");
    entity->Refresh();
    EXPECT_EQ(eGameEntity::FindTagged(eTag("lamp")).size(), 1u);
  }
  EXPECT_TRUE(eGameEntity::FindTagged(eTag("lamp")).empty());
}

TEST_F(GameEntity, OnlyANewMassOrCarriedMassMarksTheMassChanged) {
  const tRef<eGameEntity> entity = GameCopyOf(*ParseGameEntity("{game_entity {Mass 4}}"));
  // Equal to the mass that was parsed, so nothing changes.
  entity->SetMass(4.0f);
  EXPECT_FALSE(entity->HasFlag(eGameEntity::FlagMassChanged));
  services_.carried[entity.Get()] = 1.5f;
  entity->SetMass(5.0f);
  EXPECT_TRUE(entity->HasFlag(eGameEntity::FlagMassChanged));
  // Own mass plus carried mass: 5 + 1.5 = 6.5.
  EXPECT_EQ(entity->GetMass(), 6.5f);
  // Cleared by hand so that the next two events can be told apart: the first finds the carried
  // mass still 1.5 and leaves the flag alone, the second finds 2 and sets it.
  entity->SetFlag(eGameEntity::FlagMassChanged, false);
  entity->SendEvent(eGameEntity::EventInventoryChanged);
  EXPECT_FALSE(entity->HasFlag(eGameEntity::FlagMassChanged));
  services_.carried[entity.Get()] = 2.0f;
  entity->SendEvent(eGameEntity::EventInventoryChangedToo);
  EXPECT_TRUE(entity->HasFlag(eGameEntity::FlagMassChanged));
}

TEST_F(GameEntity, AnObstacleByAnUnknownNameIsWarnedAboutAndTheEmptyNameIsSilent) {
  CoreTests::eWarnings warnings;
  // The id entry pairs the kind "tree" with the name "door". Selecting by that name gives id 4,
  // which the zone receives as well.
  const tRef<eGameEntity> entity = GameCopyOf(
      *ParseGameEntity("{game_entity {ObstacleId \"tree\" \"door\"} {Obstacle \"door\" {Circle2 {Radius 1}}}}"));
  entity->SetId(3);
  entity->SetObstacleByName(eTag("window"));
  entity->SetObstacleByName(eTag::Empty());
  EXPECT_EQ(warnings.Count("Obstacle \"window\" not defined in test{0x3}"), 1u);
  // One line in total, so the empty name added none. After both calls the entity still has no
  // obstacle id.
  EXPECT_EQ(warnings.Lines().size(), 1u);
  EXPECT_EQ(entity->GetObstacleId(), eGameEntity::kNoObstacleId);
  entity->SetObstacleByName(eTag("door"));
  EXPECT_EQ(entity->GetObstacleId(), 4);
  EXPECT_EQ(entity->FindZone(eTag("door"))->GetObstacleId(), 4);
}

TEST_F(GameEntity, TheBarIsAsWideAsTheEntityWithinLimitsAndShowsAStartedFill) {
  struct eWidth {
    float size;
    float width;
  };
  // The size is held between 40 and 200: 10 becomes 40, 120 passes through and 500 becomes 200.
  for (const eWidth c : {eWidth{10, 40}, eWidth{40, 40}, eWidth{120, 120}, eWidth{200, 200}, eWidth{500, 200}}) {
    EXPECT_EQ(eEntityBar::Width(c.size), c.width) << c.size;
  }
  struct eFraction {
    float fraction;
    float shown;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // From 0.005 up to 0.07 the fill is raised to 0.07, so 0.069 shows as 0.07, while 0.004 passes
  // unchanged. Values outside 0 to 1 are clamped, and NaN, which fails every ordered comparison,
  // must come out as 0.
  for (const eFraction c :
       {eFraction{0.004f, 0.004f}, eFraction{0.005f, 0.07f}, eFraction{0.069f, 0.07f}, eFraction{0.07f, 0.07f},
        eFraction{0.5f, 0.5f}, eFraction{-1, 0}, eFraction{2, 1}, eFraction{nan, 0}}) {
    EXPECT_EQ(eEntityBar::ShownFraction(c.fraction), c.shown) << c.fraction;
  }
  // Both limits belong to the upper colour: 0.6 is already high and 0.3 already middle.
  EXPECT_EQ(eEntityBar::FillColour(0.6f), eEntityBar::kHighColour);
  EXPECT_EQ(eEntityBar::FillColour(0.59f), eEntityBar::kMiddleColour);
  EXPECT_EQ(eEntityBar::FillColour(0.3f), eEntityBar::kMiddleColour);
  EXPECT_EQ(eEntityBar::FillColour(0.29f), eEntityBar::kLowColour);
}

// A view that notes what the draw state holds while it draws.
class eStateView : public BoneTests::eRecordingView {
 public:
  // One snapshot per draw, held by value, because the entity puts the global state back before the
  // test can look.
  struct eSeen {
    uint32_t highlight;
    uint32_t silhouette;
    uint8_t morph;
    bool clip;
  };
  void Draw(Render::eContext&, const Mat34&) override {
    const Render::eDrawState& state = Render::GetDrawState();
    seen.push_back({state.highlight, state.silhouette, Render::MorphWeight(), Entity::CameraClipFlag()});
  }
  std::vector<eSeen> seen;
};

TEST_F(GameEntity, ItsViewsDrawWithItsHighlightMorphLevelAndClipFlagWhichArePutBack) {
  const tRef<eGameEntity> entity = GameCopyOf(*ParseGameEntity("{game_entity}"));
  tRef<eStateView> view(new eStateView(), kAdoptRef);
  entity->GetOrCreateSkeleton().AttachView(view.Get(), 0, true);
  entity->GetSkeleton()->SetMorphLevel(255);
  const eEntity* highlighted = entity.Get();
  // Captured by reference, so setting the pointer to null later changes the answer without binding
  // again.
  Entity::GameControlCalls().getHighlighted.Bind([&highlighted] { return highlighted; });
  Entity::GameControlCalls().getHighlightColor.Bind([] { return 0xFF00FF00u; });
  bool outside = false;
  Entity::SceneCalls().isOutsidePatherArea.Bind([&outside](const Box3&) { return outside; });
  Render::eContext context;
  entity->Draw(context);
  highlighted = nullptr;
  outside = true;
  entity->Draw(context);
  entity->SetOpacity(0);
  entity->Draw(context);  // a transparent entity draws nothing
  // The third draw, at opacity 0, must not reach the view. The indexing below also needs both
  // entries.
  ASSERT_EQ(view->seen.size(), 2u);
  EXPECT_EQ(view->seen[0].highlight, 0xFF00FF00u);
  EXPECT_EQ(view->seen[0].morph, 255);
  EXPECT_FALSE(view->seen[0].clip);
  EXPECT_EQ(view->seen[1].highlight, 0u);
  EXPECT_EQ(view->seen[1].silhouette, 0u);  // not part of an actor
  EXPECT_TRUE(view->seen[1].clip);
  EXPECT_EQ(Render::GetDrawState().highlight, 0u);
  EXPECT_FALSE(Entity::CameraClipFlag());  // the last draw reached outside
  // The skeleton's morph level is still 255, so a weight of 0 here means it was put back.
  EXPECT_EQ(Render::MorphWeight(), 0);
}

// The sanitizer build tells a zone's shape freed twice, shared or left.
TEST_F(GameEntity, CopiesOwnTheirZonesAndEveryZoneGoesWithItsEntity) {
  const tRef<eGameEntity> prototype = ParseGameEntity(
      "{game_entity {Body} {Obstacle \"door\" {Circle2 {Radius 1}} {Static}}"
      " {Area \"hall\" {Sphere3 {Radius 5}} {Rotate}}}");
  std::vector<tRef<eGameEntity>> copies;
  for (int i = 0; i < 3; ++i) copies.push_back(GameCopyOf(*prototype));
  for (const tRef<eGameEntity>& copy : copies) {
    // The body, the obstacle "door" and the area "hall".
    ASSERT_EQ(copy->GetZones().size(), 3u);
    EXPECT_EQ(copy->GetZones()[0], &copy->GetBodyZone());
    for (const eGameEntityZone* zone : copy->GetZones()) EXPECT_EQ(zone->GetHandle().owner, copy.Get());
    const eGameEntityZone& door = *copy->FindZone(eTag("door"));
    EXPECT_NE(door.GetLocal(), prototype->FindZone(eTag("door"))->GetLocal());
    EXPECT_NE(door.GetWorld(), door.GetLocal());  // copies own two clones
  }
  // Three ways for zones to end: copy 0 is released while spawned, copy 1 after Shutdown, and copy
  // 2 has its zones replaced first.
  copies[0]->Spawn();
  copies[1]->Spawn();
  copies[1]->Shutdown();
  copies[2]->CopyAreasFrom(*prototype, true);  // a new model: the zones again
  // Still three, not six: the old zones are replaced, not added to.
  EXPECT_EQ(copies[2]->GetZones().size(), 3u);
}

TEST_F(GameEntity, TheSimulatorHearsOfGroundAndWaterAndAnUnknownKindIsFatal) {
  const tRef<eGameEntity> entity = GameCopyOf(*ParseGameEntity("{game_entity {Simulation {Able}}}"));
  ASSERT_TRUE(entity->StartSimulation(0, "test"));
  EXPECT_FALSE(entity->HasFlag(eGameEntity::FlagStanding));
  entity->SetInWater(true);
  EXPECT_TRUE(entity->IsInWater());
  // The entity and its simulator's body each answer for water, and the two must agree.
  EXPECT_TRUE(entity->GetSimulator()->GetBody().IsInWater());
  entity->SetOnGround(true);
  EXPECT_TRUE(entity->HasFlag(eGameEntity::FlagStanding));
  EXPECT_FALSE(entity->HasFlag(eGameEntity::FlagObstaclesDisabled));  // standing again: obstacles on

  // DisableLinked does not stop an entity that has no link.
  const tRef<eGameEntity> linked = GameCopyOf(*ParseGameEntity("{game_entity {Simulation {Able} {DisableLinked}}}"));
  EXPECT_TRUE(linked->CanSimulate());
  const tRef<eGameEntity> odd =
      GameCopyOf(*ParseGameEntity("{game_entity {SimulatorId \"rocket\"} {Simulation {Able}}}"));
  // Parsing and copying accept the unknown id; it becomes fatal when the simulator is created.
  EXPECT_EQ(CoreTests::FatalMessage([&] { odd->CreateSimulator(); }), "unknown simulator 'rocket'");
}

TEST_F(GameEntity, AnUndiscoveredEntityIsHiddenWhilePlaying) {
  const tRef<eGameEntity> entity = GameCopyOf(*ParseGameEntity("{game_entity}"), "{Discovered 0}");
  // Shown although undiscovered, because the scene is not playing yet.
  EXPECT_TRUE(entity->IsShownThroughFog());
  scene_.playing = true;
  EXPECT_FALSE(entity->IsShownThroughFog());
  entity->SetFlag(eGameEntity::FlagDiscovered, true);
  EXPECT_TRUE(entity->IsShownThroughFog());
}

TEST_F(GameEntity, TheViewsReadAGameEntitysVelocityAndMass) {
  const tRef<eGameEntity> entity = GameCopyOf(*ParseGameEntity("{game_entity {Mass 3} {Simulation {Able}}}"));
  services_.carried[entity.Get()] = 2.0f;
  entity->UpdateCarriedMass();
  ASSERT_TRUE(entity->StartSimulation(0, "test"));
  entity->GetSimulator()->GetBody().SetVelocity(Vec3(0, 0, -1));
  // 3 of its own plus 2 carried.
  EXPECT_EQ(View::EntityCalls().getMass(entity.Get()), 5.0f);
  EXPECT_EQ(View::EntityCalls().getVelocity(entity.Get()).z, -1.0f);
  // An entity that is not a game entity still gets an answer: mass 1 and no velocity.
  const tRef<eEntity> plain = EntityTests::ParseEntity("{entity}");
  EXPECT_EQ(View::EntityCalls().getMass(plain.Get()), 1.0f);
  EXPECT_EQ(View::EntityCalls().getVelocity(plain.Get()).z, 0.0f);
  EXPECT_FALSE(View::EntityCalls().getDynamicDecals());
  Entity::SetDynamicDecals(true);
  EXPECT_TRUE(View::EntityCalls().getDynamicDecals());
  // The setting belongs to no entity or fixture, so it is put back for the tests that follow.
  Entity::SetDynamicDecals(false);
}

}  // namespace
