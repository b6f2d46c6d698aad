// The frame's decisions without drawing: which models the view pyramid
// gives and in what order, how the draw list merges a model's passes, and
// the highlight colour and opacity an entity is drawn with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

#include "bone/skeleton.h"
#include "core/console.h"
#include "entity/drawing/view_pyramid.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/tests/entity_test_support.h"
#include "render/camera.h"
#include "render/haze.h"
#include "render/pass_state.h"
#include "scene/actor_services.h"
#include "scene/draw/draw_services.h"
#include "scene/draw/frame_draw.h"
#include "scene/players.h"
#include "scene/scene_object.h"
#include "testsupport/core/state_guards.h"
#include "view/poly_view.h"

namespace {

using SpatialPyramid::eViewPyramid;

// The pyramid over 400 x 400 units in 3 levels (leaves of 100 units), the
// camera high above its middle looking straight down at all of it.
class FrameGather : public testing::Test {
 protected:
  // Three levels halve the 400 units twice, so a leaf is 400 / 4 = 100 units wide. The eye stands
  // at y 199 and the target at y 200: that one unit keeps the view from being exactly vertical,
  // where a look-at has no heading to derive. The haze is switched off so that distance hides
  // nothing until a test turns it on.
  void SetUp() override {
    eViewPyramid::Get().Build(3, Vec2(0, 0), Vec2(400, 400));
    eCamera& camera = eCamera::Perspective();
    camera.SetViewport(Vec2(256, 256));
    camera.SetFieldOfView(1.2f);
    camera.SetLookAt(Vec3(200, 199, 900), Vec3(200, 200, 0), 0, false);
    Render::GetHaze().enabled = false;
  }
  // The models go before the levels they were placed in. The camera and the haze are shared by the
  // whole process, so they get back the values copied when the fixture was constructed.
  void TearDown() override {
    models_.clear();
    eViewPyramid::Get().ReleaseLevels();
    eCamera::Perspective().Assign(savedCamera_);
    Render::GetHaze() = savedHaze_;
  }

  // A model of 2 x 2 x 2 units standing at the point.
  eSkeleton* Place(const Vec3& position) {
    // A centre at height 1 with an extent of 1 to each side gives z from 0 to 2, so the box stands
    // on the position rather than around it.
    tRef<eEntity> prototype =
        EntityTests::ParseEntity(R"({entity {Skeleton {Bone "b"} {ViewVolume {Center 0 0 1} {Extent 1 1 1}}}})");
    tRef<eEntity> entity = EntityTests::CopyOf(*prototype);
    // The order counts: the constraint is lifted before the position is set, the change is then
    // announced, and the volumes are updated last so that they describe the model where it now
    // stands.
    entity->SetConstraint(eEntity::ConstrainNone);
    entity->SetPlacement(&position, nullptr, eEntity::PlacePosition);
    entity->NotifyTransform();
    entity->GetSkeleton()->UpdateVolumes(true);
    // The caller gets a bare skeleton pointer, so this reference is what keeps the entity alive
    // until TearDown.
    models_.push_back(entity);
    return entity->GetSkeleton();
  }
  // The query refers to `out`, which the walk fills starting from cell 0, 0, 0. The order of the
  // result is therefore the order of the visit, and the tests compare it as such.
  std::vector<eSkeleton*> Gather() {
    std::vector<eSkeleton*> out;
    eScene::eViewQuery query{eCamera::Perspective().GetFrustum(), false, false, out};
    (void)scene_.GatherVisibleViews(0, 0, 0, query);
    return out;
  }

  eScene scene_;
  std::vector<tRef<eEntity>> models_;
  const eCamera savedCamera_ = eCamera::Perspective();
  const Render::eHaze savedHaze_ = Render::GetHaze();
};

// The index of a leaf along the walk of the pyramid: child i of a cell is
// (2x + i mod 2, 2y + i div 2), so the bits of x and y interleave with x
// the lower.
uint32_t WalkIndex(int x, int y) {
  // For the leaf (3, 1), bit 0 of x gives 1, bit 0 of y gives 2 and bit 1 of x gives 4, in sum 7.
  // The walk agrees: child 1 of the root is (1, 0), and its child 3 is (3, 1), so 1 * 4 + 3 = 7.
  // Eight bits are read from each coordinate, which is enough below 256.
  uint32_t index = 0;
  for (int bit = 0; bit < 8; ++bit) {
    index |= ((static_cast<uint32_t>(x) >> bit) & 1u) << (2 * bit);
    index |= ((static_cast<uint32_t>(y) >> bit) & 1u) << (2 * bit + 1);
  }
  return index;
}

TEST_F(FrameGather, ModelsComeLeafByLeafInTheChildOrderAndInListOrderWithinALeaf) {
  std::mt19937 random(68);
  std::uniform_real_distribution<float> coordinate(5.0f, 395.0f);
  struct ePlaced {
    eSkeleton* model;
    uint32_t leaf;
    size_t order;
  };
  std::vector<ePlaced> placed;
  // With 40 models over 4 x 4 leaves some must share one, so the order within a leaf is tested as
  // well. Every fifth model lies exactly on a leaf edge: i = 5 gives x = 100, i = 10 gives 200, i
  // = 15 gives 300 and i = 20 gives 0.
  for (size_t i = 0; i < 40; ++i) {
    // Some models share a leaf, on its edges too.
    const float x = i % 5 == 0 ? 100.0f * static_cast<float>(i % 4) : coordinate(random);
    const float y = coordinate(random);
    eSkeleton* model = Place(Vec3(x, y, 0));
    // The leaf comes from the pyramid's own CellX and CellY, so a model on an edge is expected in
    // the leaf that the pyramid assigns it to, not in one worked out separately here.
    placed.push_back({model, WalkIndex(eViewPyramid::Get().CellX(x), eViewPyramid::Get().CellY(y)), i});
  }
  // The sort must be stable: models of one leaf compare equal and have to keep the order in which
  // they were placed.
  std::stable_sort(placed.begin(), placed.end(), [](const ePlaced& a, const ePlaced& b) { return a.leaf < b.leaf; });
  std::vector<eSkeleton*> expected;
  for (const ePlaced& p : placed) expected.push_back(p.model);
  EXPECT_EQ(Gather(), expected);
}

TEST_F(FrameGather, ModelsOutsideTheFrustumOrBeyondTheHazeAreLeftOut) {
  eSkeleton* middle = Place(Vec3(200, 200, 0));
  eSkeleton* corner = Place(Vec3(20, 20, 0));
  // Looking at the middle from low in the south: the corner model is behind
  // the camera.
  eCamera::Perspective().SetLookAt(Vec3(200, 60, 10), Vec3(200, 200, 0), 0, false);
  EXPECT_EQ(Gather(), (std::vector<eSkeleton*>{middle}));

  // Back to the view from above, where both models are found. Without this check the absences
  // below could be the frustum's doing instead of the haze's.
  eCamera::Perspective().SetLookAt(Vec3(200, 199, 900), Vec3(200, 200, 0), 0, false);
  ASSERT_EQ(Gather().size(), 2u);
  // With the haze on, a model at least its end away is hidden in it.
  Render::eHaze& haze = Render::GetHaze();
  haze.enabled = true;
  haze.start = 100.0f;
  // The corner model's centre is 180 and 179 units across and 899 down from the eye, about 934
  // away and so past the end. The top of the middle model, at height 2, is 898 below the eye, just
  // short of it. An end of 800 then lies in front of both.
  haze.end = haze.cameraEnd = 899.0f;
  EXPECT_EQ(Gather(), (std::vector<eSkeleton*>{middle})) << "the corner is further than the middle";
  haze.end = haze.cameraEnd = 800.0f;
  EXPECT_TRUE(Gather().empty());
  (void)corner;
}

TEST(FrameDrawList, AModelThatTwoPassesWantIsDrawnOnceWithBothAndTheListFollowsTheSerials) {
  const tRef<eEntity> prototype = EntityTests::ParseEntity(R"({entity {Skeleton {Bone "b" {Bone "c"}}}})");
  const tRef<eEntity> first = EntityTests::CopyOf(*prototype);
  const tRef<eEntity> second = EntityTests::CopyOf(*prototype);
  eSkeleton* a = first->GetSkeleton();
  eSkeleton* b = second->GetSkeleton();
  // The expected entries below put `a` first, which holds only if the copy made first has the
  // lower serial.
  ASSERT_LT(a->GetSerial(), b->GetSerial());
  // A caster view hangs on a bone below the model's root.
  const tRef<ePolyView> caster(new ePolyView(), kAdoptRef);
  // Bone "c" is a child of "b", so AddView has to find the model from a view that doesn't hang on
  // its root.
  a->FindBone(eTag("c"))->AttachView(caster.Get(), 0, true);

  Scene::eDrawList list;
  // The model with the higher serial is added first, so the order of adding can't pass for the
  // sorted one. Five additions, one of them null, end as two entries.
  list.Add(b, Render::PASS_NORMAL);
  list.Add(a, Render::PASS_NORMAL);
  list.AddView(caster.Get(), Render::PASS_SHADOW);
  list.Add(b, Render::PASS_NORMAL);  // seen by the camera and in the water
  list.Add(nullptr, Render::PASS_NORMAL);
  // Merging ORs the pass bits of equal models: `a` ends with normal and shadow, while `b`, added
  // twice for the normal pass, still has just that one bit.
  list.SortAndMerge();
  ASSERT_EQ(list.GetEntries().size(), 2u);
  EXPECT_EQ(list.GetEntries()[0].model, a);
  EXPECT_EQ(list.GetEntries()[0].passes, Render::PASS_NORMAL | Render::PASS_SHADOW);
  EXPECT_EQ(list.GetEntries()[1].model, b);
  EXPECT_EQ(list.GetEntries()[1].passes, Render::PASS_NORMAL);
}

// Units and item holders as the actors' and items' groups describe them.
class FrameLooks : public testing::Test {
 protected:
  // What the services bound in SetUp read about a unit. The defaults describe a living unit of
  // player 0; by the cases below, opacity mode 2 goes by the attitude and mode 1 by `alpha`.
  struct eFakeActor {
    uint8_t player = 0;
    uint32_t vitality = 1;
    int32_t opacityMode = 2;
    uint8_t alpha = 200;
    float attitude = 1.0f;
    uint32_t flags = 0;
  };

  void SetUp() override {
    // The address of the map's value is passed round as an actor and turned back by Of. A std::map
    // doesn't move its elements on insertion, so such a pointer survives the adding of further
    // units. An entity that isn't in the map, such as `holder_`, has no actor.
    Scene::ActorCalls().fromEntity.Bind([this](eEntity* entity) -> eActor* {
      auto found = actors_.find(entity);
      return found == actors_.end() ? nullptr : reinterpret_cast<eActor*>(&found->second);
    });
    Scene::ActorCalls().getPlayer.Bind([](const eActor* actor) { return Of(actor).player; });
    Scene::ActorCalls().getFlags.Bind([](const eActor* actor) { return Of(actor).flags; });
    Scene::ActorCalls().getVitalityState.Bind([this](const eGameEntity* entity) {
      auto found = actors_.find(const_cast<eGameEntity*>(entity));
      return found == actors_.end() ? 0u : found->second.vitality;
    });
    Scene::ActorDrawCalls().getOpacityMode.Bind([](const eActor* actor) { return Of(actor).opacityMode; });
    Scene::ActorDrawCalls().getAlpha.Bind([](const eActor* actor) { return Of(actor).alpha; });
    Scene::ActorDrawCalls().getAttitude.Bind([](const eActor* actor, uint8_t) { return Of(actor).attitude; });
    // The member is read at each call, so a test changes the selection by assigning `selected_`,
    // with nothing to bind again.
    Scene::GameControlDrawCalls().getSelectedUnit.Bind([this] { return static_cast<const eEntity*>(selected_); });
    Scene::PerceptionDrawCalls().isSeen.Bind([this](const eGameEntity*) { return seen_; });
    Entity::ItemCalls().holdsItem.Bind([this](const eGameEntity* entity) { return entity == holder_.Get(); });
    // Player 0 looks on: to him player 1 is an enemy and player 2 an ally.
    Scene::Players().current = Scene::ePlayerId(0);
    Scene::Players().Cell(0, 1) = Scene::RelationEnemy;
    Scene::Players().Cell(0, 2) = Scene::RelationAlly;
  }
  // Several bound functions capture the fixture, so they must be gone before it is destroyed. The
  // item service isn't in the list of groups: it gets the stuff extender's function back instead
  // of being left unbound.
  void TearDown() override {
    for (Core::eServiceGroup* group :
         std::initializer_list<Core::eServiceGroup*>{&Scene::ActorCalls(), &Scene::ActorDrawCalls(),
                                                     &Scene::GameControlDrawCalls(), &Scene::PerceptionDrawCalls()}) {
      for (const Core::eServiceBase* service : group->Services()) const_cast<Core::eServiceBase*>(service)->Unbind();
    }
    Entity::ItemCalls().holdsItem.Bind(&Entity::eStuffExtender::HoldsItem);
    Scene::Players() = savedPlayers_;
  }
  static const eFakeActor& Of(const eActor* actor) { return *reinterpret_cast<const eFakeActor*>(actor); }

  // The map is keyed by the bare pointer and holds no reference, so the test must keep the
  // returned one for as long as it uses the unit.
  tRef<eGameEntity> Unit(uint8_t player) {
    tRef<eGameEntity> entity = EntityTests::GameCopyOf(*prototype_);
    actors_[entity.Get()].player = player;
    return entity;
  }

  // Declared before `holder_`, whose initializer copies it.
  tRef<eGameEntity> prototype_ = EntityTests::ParseGameEntity(R"({game_entity {Skeleton {Bone "b"}}})");
  std::map<eEntity*, eFakeActor> actors_;
  eGameEntity* selected_ = nullptr;
  tRef<eGameEntity> holder_ = EntityTests::GameCopyOf(*prototype_);
  bool seen_ = true;
  const Scene::ePlayersState savedPlayers_ = Scene::Players();
  const CoreTests::eSavedVariable preserve_{*Core::FindVariable("r_preserveEntityOpacity")};
};

TEST_F(FrameLooks, TheSelectedUnitIsCyanEvenWhereTheRelationWouldGiveYellow) {
  const tRef<eGameEntity> own = Unit(0);
  const tRef<eGameEntity> ally = Unit(2);
  const tRef<eGameEntity> enemy = Unit(1);
  const tRef<eGameEntity> dead = Unit(0);
  actors_[dead.Get()].vitality = 0;
  // A selected enemy gets the selection's colour, not that of its relation. A unit needs the
  // `units` switch and a vitality other than 0; the item holder needs `items`. A colour of 0 means
  // no highlight.
  const struct {
    eGameEntity* entity;
    bool units, items;
    bool selected;
    uint32_t colour;
  } cases[] = {
      {own.Get(), true, false, false, Scene::kHighlightOwn},
      {own.Get(), true, false, true, Scene::kHighlightSelected},
      {ally.Get(), true, false, false, Scene::kHighlightOwn},
      {enemy.Get(), true, false, false, Scene::kHighlightOther},
      {enemy.Get(), true, false, true, Scene::kHighlightSelected},
      {own.Get(), false, true, false, 0},
      {dead.Get(), true, false, false, 0},
      {holder_.Get(), false, true, false, Scene::kHighlightOther},
      {holder_.Get(), true, false, false, 0},
  };
  for (const auto& c : cases) {
    selected_ = c.selected ? c.entity : nullptr;
    EXPECT_EQ(Scene::HighlightFor(*c.entity, c.units, c.items, Scene::GameControlDrawCalls().getSelectedUnit()),
              c.colour)
        << (c.entity == holder_.Get() ? "holder" : "unit") << " " << c.units << c.items << c.selected;
  }
}

TEST_F(FrameLooks, ThroughTheFogAnEnemyFadesByItsAttitudeAndOwnUnitsStayOpaque) {
  const tRef<eGameEntity> own = Unit(0);
  const tRef<eGameEntity> enemy = Unit(1);
  actors_[enemy.Get()].attitude = 0.5f;
  const tRef<eGameEntity> opaque = Unit(1);
  actors_[opaque.Get()].attitude = 0.5f;
  actors_[opaque.Get()].flags = 0x4000;
  // Despite its name this unit belongs to player 1. In mode 1 its opacity is the actor's own
  // alpha, 200, whatever the attitude.
  const tRef<eGameEntity> ownAlpha = Unit(1);
  actors_[ownAlpha.Get()].opacityMode = 1;
  // Half an attitude gives 0.5 * 255 = 127.5, cut to 127. The flag bit 0x4000 keeps 255 at the
  // same attitude, and so does a missing fog or an unseen entity.
  const struct {
    eGameEntity* entity;
    bool fog, seen, preserve;
    uint8_t alpha;
  } cases[] = {
      {own.Get(), true, true, false, 255},    {enemy.Get(), true, true, false, 127},
      {enemy.Get(), true, true, true, 33},  // untouched: what it had
      {enemy.Get(), false, true, false, 255}, {enemy.Get(), true, false, false, 255},
      {opaque.Get(), true, true, false, 255}, {ownAlpha.Get(), true, true, false, 200},
      {holder_.Get(), true, true, false, 33},  // no actor: untouched
  };
  for (const auto& c : cases) {
    // 33 is none of the values the function sets here, so finding it afterwards proves that the
    // opacity was left alone.
    c.entity->SetOpacity(33);
    seen_ = c.seen;
    Core::FindVariable("r_preserveEntityOpacity")->SetInt(c.preserve ? 1 : 0);
    Scene::ApplyOpacity(*c.entity, c.fog);
    EXPECT_EQ(c.entity->GetOpacity(), c.alpha) << c.fog << c.seen << c.preserve;
  }
}

}  // namespace
