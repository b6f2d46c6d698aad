/*
 * Exercises the set of selected entities: which entities the filter flags let in, how the set
 * treats duplicates, other layers and destroyed members, how it moves and turns what it holds, and
 * what a box on the screen gathers. Most tests build bare entities by hand and answer the actors'
 * questions through bound calls, so no level is needed. The box test runs on the loaded level
 * instead, with the camera fixed, and compares the gathered entities with projections worked out
 * on its own. Changes are counted by a listener created once the starting state is in place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "core/eventable.h"
#include "core/tags.h"
#include "editor/selection_entity.h"
#include "editor/services.h"
#include "editor/tests/editor_level_fixture.h"
#include "entity/entity.h"
#include "entity/extenders/structure.h"
#include "entity/game_entity/game_entity.h"
#include "math/mat44.h"
#include "render/camera.h"
#include "scene/actor_services.h"
#include "scene/editing_layer.h"
#include "scene/players.h"

namespace SelectionEntityTests {

using namespace SceneEditor;

// An actor as the scene sees one: a game entity with the actor kind, known
// through the actors' calls; its bit for the current player is `own`.
class eActorEntity : public eGameEntity {
 public:
  eActorEntity() { SetKind(KindGameEntity | KindActor); }
  bool own = false;
};

// The result is only a token: no eActor object lies behind it, so it must be cast back to
// eActorEntity before anything is read through it.
eActor* AsActor(eActorEntity* entity) { return reinterpret_cast<eActor*>(entity); }

// Counting starts at construction, because that is where it subscribes. Where a test creates it
// decides which changes are counted: after the first selections, only the later ones show.
class eSelectionEvents : public eEventable {
 public:
  eSelectionEvents() { Subscribe(kEventSelectionChanged); }
  void HandleEvent(eEvent&) override { ++count; }
  int count = 0;
};

class SelectionEntity : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dynamic_cast gives null for a plain game entity, which is what sends it to the filter's
    // landscape test rather than to the player test.
    Scene::ActorCalls().fromEntity.Bind([](eEntity* entity) -> eActor* {
      auto* actor = dynamic_cast<eActorEntity*>(entity);
      return actor ? AsActor(actor) : nullptr;
    });
    // The cast back is valid because the actor pointers in these tests come from AsActor. The
    // player number is ignored, so `own` alone decides.
    Services::Actors().hasPlayerBit.Bind(
        [](const eActor* actor, uint8_t) { return reinterpret_cast<const eActorEntity*>(actor)->own; });
  }
  // The bindings and the editing layer are global and would leak into the next test. The layer
  // goes back to 0 because the Update test sets it to 2.
  void TearDown() override {
    Scene::ActorCalls().fromEntity.Unbind();
    Services::Actors().hasPlayerBit.Unbind();
    Scene::SetEditingLayer(0);
  }

  // The returned pointer is borrowed: entities_ adopts the first reference and keeps the entity
  // alive until the fixture goes, which is after the test's own selection. The position is written
  // straight into the world matrix, with height 0.
  template <class T = eGameEntity>
  T* Make(int layer, float x = 0.0f, float y = 0.0f) {
    auto* entity = new T();
    entities_.emplace_back(entity, kAdoptRef);
    entity->SetState(eEntity::StatePrototype, false);
    entity->SetLayer(layer);
    entity->WorldMatrix().T = Vec3(x, y, 0.0f);
    return entity;
  }

  static void Landscape(eGameEntity* entity) {
    eTags tags;
    tags.Add(eTag("landscape"));
    entity->SetTags(tags);
  }

  std::vector<tRef<eGameEntity>> entities_;
};

// The rows fix the meaning of each bit. 0x1 and 0x2 admit layers 1 and 2, and 0x4 admits layer 0
// if shown through fog. 0x8 admits own actors and 0x10 the others. 0x80 must agree with the
// landscape tag both ways: a plain entity fails with it, a landscape one without it. 0x200 skips
// the player and tag tests, but a hidden entity is still refused.
TEST_F(SelectionEntity, TheFilterTable) {
  eSelectionEntity selection;
  struct eCase {
    const char* what;
    // A function rather than an entity, so that each row makes its own when the loop reaches it
    // and no state carries over between rows.
    std::function<eGameEntity*()> make;
    int flags;
    bool accepted;
  };
  const std::vector<eCase> cases = {
      {"layer 1 with 0x1", [&] { return Make(1); }, 0x1, true},
      {"layer 1 with 0x2", [&] { return Make(1); }, 0x2, false},
      {"layer 2 with 0x2", [&] { return Make(2); }, 0x2, true},
      {"layer 0 seen with 0x4",
       [&] {
         eGameEntity* e = Make(0);
         e->SetState(eEntity::StateShownThroughFog, true);
         return e;
       },
       0x4, true},
      {"layer 0 unseen with 0x4", [&] { return Make(0); }, 0x4, false},
      {"own actor with 0x8",
       [&] {
         auto* a = Make<eActorEntity>(2);
         a->own = true;
         return a;
       },
       0x2 | 0x8, true},
      {"own actor without 0x8",
       [&] {
         // Layer bit 0x2 matches here, so the refusal can only come from the player test: the
         // actor is the player's own and only 0x10 is given.
         auto* a = Make<eActorEntity>(2);
         a->own = true;
         return a;
       },
       0x2 | 0x10, false},
      {"other actor with 0x10", [&] { return Make<eActorEntity>(2); }, 0x2 | 0x10, true},
      {"other actor without 0x10", [&] { return Make<eActorEntity>(2); }, 0x2 | 0x8, false},
      {"other actor with 0x200 skips the player test", [&] { return Make<eActorEntity>(2); }, 0x2 | 0x200, true},
      {"landscape with 0x80",
       [&] {
         eGameEntity* e = Make(1);
         Landscape(e);
         return e;
       },
       0x1 | 0x80, true},
      {"landscape without 0x80",
       [&] {
         eGameEntity* e = Make(1);
         Landscape(e);
         return e;
       },
       0x1, false},
      {"plain with 0x80", [&] { return Make(1); }, 0x1 | 0x80, false},
      {"landscape with 0x200 skips the tag test",
       [&] {
         eGameEntity* e = Make(1);
         Landscape(e);
         return e;
       },
       0x1 | 0x200, true},
      {"hidden",
       [&] {
         eGameEntity* e = Make(1);
         e->SetState(eEntity::StateHidden, true);
         return e;
       },
       0x1 | 0x200, false},
      {"a rider made inactive",
       [&] {
         eGameEntity* e = Make(1);
         e->SetInactive(true);
         return e;
       },
       0x1, false},
      {"not shown",
       [&] {
         eGameEntity* e = Make(1);
         e->SetState(eEntity::StateShown, false);
         return e;
       },
       0x1, false},
  };
  for (const eCase& c : cases) EXPECT_EQ(selection.Accept(c.make(), c.flags), c.accepted) << c.what;
  // Null is refused even with both layer bits set.
  EXPECT_FALSE(selection.Accept(nullptr, 0x3));
}

TEST_F(SelectionEntity, AStructurePartStandsForItsOwnerWhenTheOwnerPasses) {
  eSelectionEntity selection;
  eGameEntity* bridge = Make(1);
  eGameEntity* deck = Make(1);
  auto* part = dynamic_cast<Entity::eStructureBone*>(deck->GetOrCreateExtender(eTag("structure_bone")));
  ASSERT_NE(part, nullptr);
  // From here the deck counts as a part of the bridge. Both are on layer 1, so the same layer flag
  // passes or refuses both of them.
  part->SetRoot(bridge);
  EXPECT_TRUE(selection.SelectFiltered(deck, true, FilterMap | FilterStructureOwner));
  EXPECT_EQ(selection.GetEntities(), std::vector<eEntity*>{bridge});
  // The bridge is already in the set, so picking its deck again adds nothing and the call returns
  // false.
  EXPECT_FALSE(selection.SelectFiltered(deck, true, FilterMap | FilterStructureOwner)) << "the owner is there";
  selection.Clear();
  EXPECT_FALSE(selection.SelectFiltered(deck, true, FilterMission | FilterStructureOwner))
      << "the owner is refused: nothing is taken";
  EXPECT_EQ(selection.GetCount(), 0);
  EXPECT_TRUE(selection.SelectFiltered(deck, true, FilterMap));
  EXPECT_EQ(selection.GetEntities(), std::vector<eEntity*>{deck}) << "without 0x400 the part itself";
}

TEST_F(SelectionEntity, UpdateDropsTheOtherLayerAndSaysSoOnce) {
  eSelectionEntity selection;
  eGameEntity* map = Make(1);
  eGameEntity* mission = Make(2);
  selection.Select(static_cast<eResource*>(map), true);
  selection.Select(static_cast<eResource*>(mission), true);
  // Created after the two selections, so that the count holds only what Update reports.
  eSelectionEvents events;
  Scene::SetEditingLayer(2);
  selection.Update();
  EXPECT_EQ(events.count, 1);
  ASSERT_EQ(selection.GetCount(), 1);
  EXPECT_EQ(selection.GetEntity(0), mission);
  selection.Update();
  EXPECT_EQ(events.count, 1) << "nothing more dropped";
}

TEST_F(SelectionEntity, AnEmptySetStaysQuiet) {
  eSelectionEntity selection;
  eSelectionEvents events;
  // Clearing a set that is already empty raises no event. The centre of an empty set is the
  // origin, and moving or turning it must do nothing.
  selection.Clear();
  EXPECT_EQ(events.count, 0);
  EXPECT_EQ(selection.GetCentre().x, 0.0f);
  selection.Move(Vec3(5.0f, 5.0f, 0.0f), 0);
  selection.RotateAround(1.0f);
  EXPECT_EQ(selection.GetCount(), 0);
}

TEST_F(SelectionEntity, ATinyTurnChangesNothingAndASquareTurnsAboutItsCentre) {
  eSelectionEntity selection;
  eGameEntity* a = Make(1, 0.0f, 0.0f);
  eGameEntity* b = Make(1, 10.0f, 0.0f);
  a->SetConstraint(eEntity::ConstrainNone);
  b->SetConstraint(eEntity::ConstrainNone);
  selection.Select(static_cast<eResource*>(a), true);
  selection.Select(static_cast<eResource*>(b), true);
  // A turn this small is dropped altogether, hence the exact comparisons: even the matrix must
  // keep its first row untouched.
  selection.RotateAround(0.000005f);
  EXPECT_EQ(a->GetPosition().x, 0.0f);
  EXPECT_EQ(b->GetPosition().x, 10.0f);
  EXPECT_EQ(a->GetWorldMatrix().R0.x, 1.0f);
  // The centre of x = 0 and x = 10 is 5, so half a turn swaps the two positions. Each entity turns
  // as well: R0.x goes from 1 to cos(pi) = -1. The tolerances allow for float rounding in the sine
  // and cosine.
  selection.RotateAround(3.14159265f);
  EXPECT_NEAR(a->GetPosition().x, 10.0f, 1e-3f);
  EXPECT_NEAR(b->GetPosition().x, 0.0f, 1e-3f);
  EXPECT_NEAR(a->GetWorldMatrix().R0.x, -1.0f, 1e-5f);
}

TEST_F(SelectionEntity, MovingShiftsXAndYAndKeepsHeights) {
  eSelectionEntity selection;
  eGameEntity* a = Make(1, 0.0f, 0.0f);
  a->SetConstraint(eEntity::ConstrainNone);
  a->WorldMatrix().T.z = 7.0f;
  selection.Select(static_cast<eResource*>(a), true);
  // The 100 in z must be ignored: x and y become 3 and 4 while the height stays at 7.
  selection.Move(Vec3(3.0f, 4.0f, 100.0f), 0);
  EXPECT_EQ(a->GetPosition().x, 3.0f);
  EXPECT_EQ(a->GetPosition().y, 4.0f);
  EXPECT_EQ(a->GetPosition().z, 7.0f);
  // An offset list shorter than the set gives the identity.
  std::vector<Mat34> none;
  // The list is empty while the set has one entity, so entry 0 finds no offset of its own and the
  // entity lands exactly on the position given next.
  selection.SetOffsets(&none);
  selection.SetPosition(0, Vec3(1.0f, 1.0f, 7.0f));
  EXPECT_EQ(a->GetPosition().x, 1.0f);
}

TEST_F(SelectionEntity, AnEntityDestroyedWhileSelectedIsSkippedAndDropped) {
  eSelectionEntity selection;
  eGameEntity* kept = Make(1, 1.0f, 0.0f);
  {
    // This reference is the only owner. The selection does not keep its entries alive, so the
    // entity dies at the end of the block while its entry stays.
    tRef<eGameEntity> doomed(new eGameEntity(), kAdoptRef);
    doomed->SetState(eEntity::StatePrototype, false);
    doomed->SetLayer(1);
    selection.Select(static_cast<eResource*>(doomed.Get()), true);
    selection.Select(static_cast<eResource*>(kept), true);
  }
  EXPECT_EQ(selection.GetCount(), 2);
  EXPECT_EQ(selection.GetEntities(), std::vector<eEntity*>{kept});
  // The dead entry adds 0 and the kept one 1, divided by the two entries: 0.5. Move and
  // RotateAround must also get past the dead entry before Update removes it.
  EXPECT_EQ(selection.GetCentre().x, 0.5f) << "a dead entry counts at the origin until Update";
  selection.Move(Vec3(1.0f, 0.0f, 0.0f), 0);
  selection.RotateAround(0.5f);
  eSelectionEvents events;
  selection.Update();
  EXPECT_EQ(selection.GetCount(), 1);
  EXPECT_EQ(events.count, 1);
}

TEST_F(SelectionEntity, SelectTakesGameEntitiesOnlyAndEachOnce) {
  eSelectionEntity selection;
  eGameEntity* a = Make(1);
  eSelectionEvents events;
  selection.Select(static_cast<eResource*>(a), true);
  selection.Select(static_cast<eResource*>(a), true);
  EXPECT_EQ(selection.GetCount(), 1);
  EXPECT_EQ(events.count, 1);
  // A bare eEntity is not a game entity, so Select leaves it out. It raises no event either, as
  // the final count of 2 shows: one for adding `a`, one for removing it.
  tRef<eEntity> plain(new eEntity(), kAdoptRef);
  selection.Select(static_cast<eResource*>(plain.Get()), true);
  EXPECT_EQ(selection.GetCount(), 1);
  EXPECT_TRUE(selection.SelectFiltered(a, false, 0x1));
  EXPECT_EQ(selection.GetCount(), 0);
  EXPECT_EQ(events.count, 2);
}

// The loaded test level, seen from above.
class SelectionInLevel : public EditorTests::EditorLevel {
 protected:
  // The camera is set after the base set-up and before any projection, since both the expected
  // points and the gathering depend on it.
  void SetUp() override {
    EditorLevel::SetUp();
    eCamera& camera = eCamera::Perspective();
    camera.SetViewport(Vec2(640.0f, 480.0f));
    camera.SetFieldOfView(0.8f);
    camera.SetLookAt(Vec3(0.0f, -60.0f, 300.0f), Vec3(0.0f, 0.0f, 0.0f), 0, false);
  }
  void TearDown() override {
    eCamera::Perspective().Assign(savedCamera_);
    EditorLevel::TearDown();
  }
  // Gives the point in the space the boxes use: the view spans -1 to 1 in x and y, and z is the
  // depth.
  static Vec3 Projected(const Vec3& world) {
    Vec3 out;
    ProjectPoint(out, world, eCamera::Perspective().GetViewProjection());
    return out;
  }

  // Copied while the fixture is constructed, so before SetUp changes the shared camera.
  const eCamera savedCamera_ = eCamera::Perspective();
};

TEST_F(SelectionInLevel, ABoxGathersByAnyCornerOfTheHitVolumesElseByThePosition) {
  eEntity* tank = Scene::FindEntity(0x10);
  eEntity* crate = Scene::FindEntity(0x11);
  ASSERT_NE(tank, nullptr);
  ASSERT_NE(crate, nullptr);
  // Moved clear of the tank's 60 by 10 footprint, so that a box can take either one without the
  // other.
  crate->WorldMatrix().T = Vec3(45.0f, 20.0f, 0.0f);
  // The reference: the tank's box corners worked out here from its
  // description, and the crate's position (it has no hit volume).
  std::vector<Vec3> tankPoints;
  // The loop order matters: x is outermost, so entries 0 to 3 are the end at x = -30 and 4 to 7
  // the end at x = 30. The position follows as entry 8. The draw from 0 to 8 and the last box rely
  // on this. The corners are used as world points, so the tank must stand unturned at the origin.
  for (const float x : {-30.0f, 30.0f}) {
    for (const float y : {-5.0f, 5.0f}) {
      for (const float z : {-2.0f, 2.0f}) tankPoints.push_back(Projected(Vec3(x, y, z)));
    }
  }
  tankPoints.push_back(Projected(tank->GetPosition()));
  const Vec3 cratePoint = Projected(crate->GetPosition());
  auto inside = [](const Vec3& p, const Box3& box) {
    return box.min.x < p.x && p.x < box.max.x && box.min.y < p.y && p.y < box.max.y && box.min.z < p.z &&
           p.z < box.max.z;
  };

  // The fixed seed repeats the same boxes on every run with one standard library. Another
  // library's distributions may draw different ones.
  std::mt19937 random(86);
  std::uniform_real_distribution<float> coordinate(-0.6f, 0.6f);
  std::uniform_int_distribution<int> pick(0, 8);
  eSelectionEntity selection;
  for (int round = 0; round < 400; ++round) {
    Box3 box;
    const float x0 = coordinate(random);
    const float x1 = coordinate(random);
    const float y0 = coordinate(random);
    const float y1 = coordinate(random);
    box.min = Vec3(std::min(x0, x1), std::min(y0, y1), 0.0f);
    box.max = Vec3(std::max(x0, x1), std::max(y0, y1), 1.0f);
    // Awkward boxes: an edge exactly on a corner's projection (strictly
    // inside only), a flat box, a depth range that leaves the level out.
    switch (round % 8) {
      // The edge may land beyond the opposite one, for example min.x = 0.3 with max.x = 0.1.
      // Nothing is strictly inside such a box, so both sides must come out empty.
      case 1:
        box.min.x = tankPoints[static_cast<size_t>(pick(random))].x;
        break;
      case 2:
        box.max.y = tankPoints[static_cast<size_t>(pick(random))].y;
        break;
      case 3:
        box.max.x = box.min.x;
        break;
      case 4:
        box.max.z = 0.5f;
        break;
      default:
        break;
    }
    std::vector<eEntity*> expected;
    if (std::any_of(tankPoints.begin(), tankPoints.end(), [&](const Vec3& p) { return inside(p, box); })) {
      expected.push_back(tank);
    }
    if (inside(cratePoint, box)) expected.push_back(crate);
    std::vector<eEntity*> gathered;
    selection.GatherInBox(gathered, box, FilterMap | FilterOtherActors);
    // Sorted by address, because the order of gathering is not under test.
    std::sort(expected.begin(), expected.end());
    std::sort(gathered.begin(), gathered.end());
    EXPECT_EQ(gathered, expected) << "round " << round << " box (" << box.min.x << ", " << box.min.y << ")-("
                                  << box.max.x << ", " << box.max.y << ")";
  }
  // A box round the tail alone, far from the origin, takes the tank.
  Box3 box(tankPoints[4], tankPoints[4]);
  for (size_t i = 5; i < 8; ++i) box.Extend(tankPoints[i]);
  // The corners themselves form the edges, and an edge does not count as inside, so the box is
  // widened by 0.01 and opened to the full depth.
  box.min = Vec3(box.min.x - 0.01f, box.min.y - 0.01f, 0.0f);
  box.max = Vec3(box.max.x + 0.01f, box.max.y + 0.01f, 1.0f);
  // With the tank's position outside, only its corners can bring it into the set.
  ASSERT_FALSE(inside(tankPoints.back(), box));
  ASSERT_FALSE(inside(cratePoint, box));
  selection.SelectInBox(box, FilterMap);
  EXPECT_EQ(selection.GetEntities(), std::vector<eEntity*>{tank});
}

}  // namespace SelectionEntityTests
