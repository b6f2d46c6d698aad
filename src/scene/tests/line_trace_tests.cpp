// The scene's line traces over scenes of placed entities: boxes hit thin
// and thick, hit volumes with their openings, the merged and sorted list,
// the entity and volume filters, the segment's box clip against a sampled
// reference, the occluder set, linking into places, the decal walk and the
// entries bound for the physics and the views.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/linker.h"
#include "entity/placement/placer.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/bounding_volume.h"
#include "geometry/line_trace_request.h"
#include "geometry/physics_calls.h"
#include "geometry/spatial_storage.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "render/tests/render_fixture.h"
#include "scene/actor_services.h"
#include "scene/draw/decal_polygons.h"
#include "scene/id_registries.h"
#include "scene/link_to_place.h"
#include "scene/scene_storage.h"
#include "scene/terrain/line_trace.h"
#include "scene/terrain/occluder_set.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"
#include "testsupport/core/log_capture.h"
#include "view/big_mesh/big_poly_view.h"
#include "view/services.h"
#include "view/tests/bply_fixtures.h"

namespace {

using Scene::eLineTrace;
using Scene::eTraceHit;

// A scene of placed entities in the area storage over -1000..1000.
class LineTrace : public ::testing::Test {
 protected:
  // Both storages need their extent before anything is placed, because placing an entity registers
  // its zone in them.
  void SetUp() override {
    const Box3 map(Vec3(-1000, -1000, -100), Vec3(1000, 1000, 100));
    Scene::GetSpatialStorage(0).Init(map);
    Scene::GetSpatialStorage(1).Init(map);
  }
  // The entities go before the storages are cleared, so their zones are given up while the
  // storages still hold them.
  void TearDown() override {
    entities_.clear();
    prototypes_.clear();
    Scene::GetSpatialStorage(0).Clear();
    Scene::GetSpatialStorage(1).Clear();
  }

  // A copy of the description body placed at the point, zones in storage.
  eGameEntity* Place(const std::string& body, const Vec3& at) {
    // The parsed prototype is kept until TearDown, so it outlives the copy that is made from it
    // here.
    prototypes_.push_back(EntityTests::ParseGameEntity("{game_entity " + body + "}"));
    tRef<eGameEntity> entity = EntityTests::GameCopyOf(*prototypes_.back());
    entity->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    entity->NotifyTransform();
    entity->Refresh();
    // A trace finds entities through the storage, so an unregistered zone would make every
    // "nothing hit" expectation pass for the wrong reason.
    EXPECT_TRUE(entity->GetBodyZone().GetHandle().IsRegistered());
    entities_.push_back(entity);
    return entity.Get();
  }
  // A 20-unit cube standing on the point, its one volume of category
  // "bullet".
  eGameEntity* Crate(const Vec3& at, const std::string& more = "") {
    // The volume's centre is 10 above the point, so the cube covers z 0..20 and 10 units to each
    // side. A crate at x 50 is therefore entered at x 40 by a line along +x at z 10.
    return Place(R"({Skeleton {Bone "hull"}} {Volume "hull" {Bone "hull"} {Box 20 20 20} {Position 0 0 10}
                    {able clear {bullet}}} )" +
                     more,
                 at);
  }
  // A wall across x = 0 (10 thick, y -50..50, z 0..50) that openings may
  // pierce, with a window (x -6..6, y -10..10, z 15..35).
  eGameEntity* WallWithWindow() {
    // The window's box is 12 thick against the wall's 10, so it sticks out by one unit on both
    // faces. A ray along x enters the opening at -6, before the wall at -5, and leaves it at 6,
    // after the wall at 5.
    return Place(R"({Skeleton {Bone "hull"}}
                    {Volume "wall" {Bone "hull"} {Box 10 100 50} {Position 0 0 25} {able clear {bullet} {holed}}}
                    {Volume "window" {Bone "hull"} {Box 12 20 20} {Position 0 0 25} {able clear {hole}}})",
                 Vec3::Zero);
  }

  // Runs one trace into an empty list and checks on the way that the returned answer agrees with
  // the list. Tests that need hits from before the run must call the trace themselves.
  static std::vector<eTraceHit> Trace(uint32_t flags, const Vec3& from, const Vec3& to,
                                      eGameEntity* ignored = nullptr) {
    eLineTrace trace(flags, ignored, -1);
    trace.SetSegment(from, to);
    std::vector<eTraceHit> hits;
    const bool hit = trace.Run(&hits);
    EXPECT_EQ(hit, !hits.empty());
    return hits;
  }

  std::vector<tRef<eGameEntity>> prototypes_;
  std::vector<tRef<eGameEntity>> entities_;
};

// The offset (3, 4, 0) has length 5 and so the direction (0.6, 0.8, 0). An offset of about a
// millionth can't be normalised reliably: it counts as length 0 with the direction set to +z, and
// Run finds nothing. Run also takes a null list when only the answer is wanted.
TEST(LineTraceSegment, IsARayOfUnitDirectionAndAShortOnePointsUp) {
  eLineTrace trace(0, nullptr, -1);
  trace.SetSegment(Vec3(1, 2, 3), Vec3(4, 6, 3));
  EXPECT_FLOAT_EQ(trace.GetLength(), 5.0f);
  EXPECT_FLOAT_EQ(trace.GetDirection().x, 0.6f);
  EXPECT_FLOAT_EQ(trace.GetDirection().y, 0.8f);
  trace.SetSegment(Vec3(1, 2, 3), Vec3(1, 2, 3.000001f));
  EXPECT_EQ(trace.GetLength(), 0.0f);
  EXPECT_EQ(trace.GetDirection().z, 1.0f);
  EXPECT_FALSE(trace.Run(nullptr));
}

// The far crate is placed first, so the order of the hits can't come from the order of creation.
// The boxes cover x 90..110 and 40..60 and are reported where the line enters them: going
// backwards from 200 the far one is met at 110, which is distance 90, and the near one at 60,
// which is 140. A start inside a box counts as distance 0.
TEST_F(LineTrace, AThinTraceReportsTheBoxesItCrossesAtTheirEntriesNearestFirst) {
  eGameEntity* far = Crate(Vec3(100, 0, 0));
  eGameEntity* near = Crate(Vec3(50, 0, 0));
  struct eCase {
    const char* what;
    Vec3 from;
    Vec3 to;
    eGameEntity* ignored;
    std::vector<std::pair<eGameEntity*, float>> hits;
  };
  const eCase cases[] = {
      {"through both", Vec3(0, 0, 10), Vec3(200, 0, 10), nullptr, {{near, 40.0f}, {far, 90.0f}}},
      {"backwards", Vec3(200, 0, 10), Vec3(0, 0, 10), nullptr, {{far, 90.0f}, {near, 140.0f}}},
      {"from inside the near one", Vec3(50, 0, 10), Vec3(200, 0, 10), nullptr, {{near, 0.0f}, {far, 40.0f}}},
      {"ending short of the near one", Vec3(0, 0, 10), Vec3(39, 0, 10), nullptr, {}},
      {"ending inside the near one", Vec3(0, 0, 10), Vec3(45, 0, 10), nullptr, {{near, 40.0f}}},
      {"beside them", Vec3(0, 15, 10), Vec3(200, 15, 10), nullptr, {}},
      {"the near one ignored", Vec3(0, 0, 10), Vec3(200, 0, 10), near, {{far, 90.0f}}},
  };
  for (const eCase& c : cases) {
    const std::vector<eTraceHit> hits = Trace(eLineTrace::kTestEntities, c.from, c.to, c.ignored);
    ASSERT_EQ(hits.size(), c.hits.size()) << c.what;
    for (size_t i = 0; i < hits.size(); ++i) {
      EXPECT_EQ(hits[i].kind, eTraceHit::kEntityBox) << c.what;
      EXPECT_EQ(hits[i].entity, c.hits[i].first) << c.what << " " << i;
      EXPECT_NEAR(hits[i].distance, c.hits[i].second, 1e-3f) << c.what << " " << i;
      // Only the distance is filled in for a box hit. A caller that needs the place has to work it
      // out from the ray.
      EXPECT_EQ(hits[i].point.x, 0.0f) << "boxes keep no point";
      EXPECT_EQ(hits[i].volume, nullptr);
    }
  }
}

TEST_F(LineTrace, AThickTraceSpansItsCylinderOverTheAcceptedBoxes) {
  // The pick radius is static and shared by all traces, so the old value is kept and put back at
  // the end.
  const float saved = eLineTrace::PickRadius;
  eLineTrace::PickRadius = 1.0f;
  // Nothing near: the first unit of the ray, and nothing hit.
  {
    eLineTrace trace(eLineTrace::kTestEntities | eLineTrace::kThick, nullptr, -1);
    trace.SetSegment(Vec3(0, 0, 10), Vec3(0, 300, 10));
    EXPECT_FALSE(trace.Run(nullptr));
    // Thickness brings kNoOpenings with it, although the caller did not pass that flag.
    EXPECT_TRUE(trace.GetFlags() & eLineTrace::kNoOpenings);
    const eLineTrace::ePickSpan& span = eLineTrace::GetPickSpan();
    // With no box accepted the span falls back to the first unit of the ray, y 0..1, and not to
    // the full 300 units. Its height is the length of that stretch.
    EXPECT_NEAR(span.start.y, 0.0f, 1e-5f);
    EXPECT_NEAR(span.end.y, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(span.height, 1.0f);
    EXPECT_FLOAT_EQ(span.radius, 1.0f);
  }
  // A crate whose box ends half a unit beside the line: missed thin, hit
  // thick at its centre's distance.
  eGameEntity* crate = Crate(Vec3(100, 10.5f, 0));
  // A crate centred at y 10.5 covers y 0.5..20.5. The line runs at y 0, so the thin ray passes it,
  // while a radius of 1 reaches over the gap of 0.5.
  EXPECT_TRUE(Trace(eLineTrace::kTestEntities, Vec3(0, 0, 10), Vec3(200, 0, 10)).empty());
  const std::vector<eTraceHit> hits =
      Trace(eLineTrace::kTestEntities | eLineTrace::kThick, Vec3(0, 0, 10), Vec3(200, 0, 10));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].entity, crate);
  EXPECT_NEAR(hits[0].distance, 100.0f, 1e-3f);
  const eLineTrace::ePickSpan& span = eLineTrace::GetPickSpan();
  // The span covers the whole extent of the box along the ray, 90..110, and so begins before the
  // distance of 100 reported for the hit.
  EXPECT_NEAR(span.start.x, 90.0f, 1e-3f);
  EXPECT_NEAR(span.end.x, 110.0f, 1e-3f);
  // Two units of radius further out it is missed again.
  eLineTrace::PickRadius = 0.25f;
  // With the radius down to 0.25 the cylinder ends short of the box's side at y 0.5.
  EXPECT_TRUE(Trace(eLineTrace::kTestEntities | eLineTrace::kThick, Vec3(0, 0, 10), Vec3(200, 0, 10)).empty());
  eLineTrace::PickRadius = saved;
}

// Around x 100 the volumes cover 75..85 (front), 95..105 (sensor) and 115..125 (back). The segment
// ends at 100, between the two bullet volumes, so the back one is hit only as long as the ray is
// followed past its end.
TEST_F(LineTrace, VolumeHitsFollowTheRayAndTheLengthRuleDropsThoseBeyondTheSegment) {
  eGameEntity* pair = Place(R"({Skeleton {Bone "hull"}}
      {Volume "front" {Bone "hull"} {Box 10 20 20} {Position -20 0 10} {able clear {bullet}}}
      {Volume "back" {Bone "hull"} {Box 10 20 20} {Position 20 0 10} {able clear {bullet}}}
      {Volume "sensor" {Bone "hull"} {Box 10 20 20} {Position 0 0 10} {able clear {select}}})",
                            Vec3(100, 0, 0));
  // With kTestVolumes the hits name the volumes of an entity instead of its box, and the category
  // flag chooses which volumes count.
  constexpr uint32_t kVolumes = eLineTrace::kTestEntities | eLineTrace::kTestVolumes | eLineTrace::kCategoryBullet;
  std::vector<eTraceHit> hits = Trace(kVolumes, Vec3(0, 0, 10), Vec3(100, 0, 10));
  ASSERT_EQ(hits.size(), 2u) << "the select volume is not of the category";
  EXPECT_EQ(hits[0].volume->GetName().GetText(), "front");
  EXPECT_NEAR(hits[0].distance, 75.0f, 1e-3f);
  EXPECT_NEAR(hits[0].point.x, 75.0f, 1e-3f);
  EXPECT_EQ(hits[0].kind, eTraceHit::kEntityVolume);
  EXPECT_EQ(hits[0].entity, pair);
  // The volume tests are rays: the back one lies beyond the segment's end.
  EXPECT_EQ(hits[1].volume->GetName().GetText(), "back");
  EXPECT_NEAR(hits[1].distance, 115.0f, 1e-3f);

  // kWithinLength compares each distance with the segment's length: 75 stays below 100, while 115
  // is dropped.
  hits = Trace(kVolumes | eLineTrace::kWithinLength, Vec3(0, 0, 10), Vec3(100, 0, 10));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].volume->GetName().GetText(), "front");

  // The select category finds the sensor, thick or thin.
  hits = Trace(eLineTrace::kTestEntities | eLineTrace::kTestVolumes | eLineTrace::kStuffHolders, Vec3(0, 0, 10),
               Vec3(200, 0, 10));
  // kStuffHolders works in both filters. It would select the sensor's select category, but it also
  // asks the entity itself to hold stuff, and this one is turned down there.
  EXPECT_TRUE(hits.empty()) << "a stuff holder's category, but the entity holds no stuff";
}

// An opening cancels a wall hit only where the ray passes through it. At y 0, z 25 the wall's
// stretch of -5..5 lies inside the window's -6..6, so nothing is left to hit. At y 30 the ray is
// outside the window's y -10..10 and meets the wall's face at x -5, 45 units from the start at
// -50.
TEST_F(LineTrace, AThinTraceThroughAWindowPassesTheWallAndBesideItHitsTheWall) {
  eGameEntity* wall = WallWithWindow();
  constexpr uint32_t kFlags = eLineTrace::kTestEntities | eLineTrace::kTestVolumes | eLineTrace::kCategoryBullet;
  EXPECT_TRUE(Trace(kFlags, Vec3(-50, 0, 25), Vec3(50, 0, 25)).empty()) << "through the window";
  std::vector<eTraceHit> beside = Trace(kFlags, Vec3(-50, 30, 25), Vec3(50, 30, 25));
  ASSERT_EQ(beside.size(), 1u);
  EXPECT_EQ(beside[0].entity, wall);
  EXPECT_EQ(beside[0].volume->GetName().GetText(), "wall");
  EXPECT_NEAR(beside[0].distance, 45.0f, 1e-3f);
  // A thick trace ignores openings: the window does not help it.
  EXPECT_FALSE(Trace(kFlags | eLineTrace::kThick, Vec3(-50, 0, 25), Vec3(50, 0, 25)).empty());
}

// Run adds to the list it is given and then sorts all of it. The earlier distances must therefore
// be measured from the same start along the same ray, since the points are computed from this
// trace. The terrain entry handed in with distance 70 and no point comes back as (70, 0, 10),
// between the boxes at 40 and 90.
TEST_F(LineTrace, NewHitsJoinTheListAndTheWholeListIsSortedWithPointsOnTheRay) {
  eGameEntity* crate = Crate(Vec3(50, 0, 0));
  Place(R"({Skeleton {Bone "hull"}} {Volume "hull" {Bone "hull"} {Box 20 20 20} {Position 0 0 10}
           {able clear {visible}}})",
        Vec3(100, 0, 0));
  std::vector<eTraceHit> hits(1);
  hits[0].kind = eTraceHit::kTerrain;
  hits[0].distance = 70.0f;
  eLineTrace trace(eLineTrace::kTestEntities, nullptr, -1);
  trace.SetSegment(Vec3(0, 0, 10), Vec3(200, 0, 10));
  EXPECT_TRUE(trace.Run(&hits));
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].entity, crate);
  EXPECT_EQ(hits[1].kind, eTraceHit::kTerrain);
  EXPECT_NEAR(hits[1].point.x, 70.0f, 1e-4f);
  EXPECT_NEAR(hits[1].point.z, 10.0f, 1e-4f);
  EXPECT_EQ(hits[2].kind, eTraceHit::kEntityBox);
  // The sweep that fills in the points leaves box hits at zero.
  EXPECT_EQ(hits[2].point.x, 0.0f);

  // Volume hits of both entities, by the default category (visible).
  hits.clear();
  eLineTrace volumes(eLineTrace::kTestEntities | eLineTrace::kTestVolumes, nullptr, -1);
  volumes.SetSegment(Vec3(0, 0, 10), Vec3(200, 0, 10));
  EXPECT_TRUE(volumes.Run(&hits));
  // With no category flag set a trace looks for visible volumes, which leaves the second entity
  // alone, entered at 90.
  ASSERT_EQ(hits.size(), 1u) << "the crate's volume is of the bullet category only";
  EXPECT_NEAR(hits[0].distance, 90.0f, 1e-3f);
}

// --- Filters ----------------------------------------------------------------------------------

class eActorDouble : public eGameEntity {
 public:
  // Setting the kind bits is enough for the filter to treat the entity as an actor, so no real
  // actor has to be built.
  eActorDouble() { SetKind(KindGameEntity | KindActor); }
};

// Calls AcceptEntity directly on entities that are in no storage, so each row shows the filter
// alone. Each entity differs from the plain one in the property that some flag asks about.
TEST_F(LineTrace, TheEntityFilterAsksEachFlagOfTheWord) {
  const tRef<eGameEntity> plain = EntityTests::ParseGameEntity("{game_entity}");
  const tRef<eGameEntity> creature = EntityTests::ParseGameEntity(R"({game_entity {Props "creature"}})");
  const tRef<eGameEntity> target = EntityTests::ParseGameEntity(R"({game_entity {Props "target" "nocover"}})");
  const tRef<eGameEntity> actor(new eActorDouble(), kAdoptRef);
  const tRef<eGameEntity> living(new eActorDouble(), kAdoptRef);
  const tRef<eGameEntity> hidden = EntityTests::ParseGameEntity("{game_entity}");
  hidden->SetState(eEntity::StateShown, false);
  const tRef<eGameEntity> visible = EntityTests::ParseGameEntity("{game_entity}");
  // kVisibleOnly asks for this state and not for StateShown, so entities that are merely shown
  // fail it.
  visible->SetState(eEntity::StateShownThroughFog, true);
  const tRef<eGameEntity> owner = EntityTests::ParseGameEntity("{game_entity}");
  const tRef<eGameEntity> carried = EntityTests::ParseGameEntity("{game_entity}");
  // The two link kinds keep two flags apart: kNotLinkedToIgnored refuses both the carried and the
  // held entity, kNotHeld only the held one.
  carried->CreateLinker().SetLink(owner.Get(), Entity::eLinker::LinkCarried);
  const tRef<eGameEntity> held = EntityTests::ParseGameEntity("{game_entity}");
  held->CreateLinker().SetLink(owner.Get(), Entity::eLinker::LinkHeld);
  // The filter learns whether an actor lives through this call. The answer 0x2 passes
  // kLivingActors and 0x4 does not, which separates two otherwise equal doubles.
  Scene::ActorCalls().getVitalityState.Bind(
      [&](const eGameEntity* entity) { return entity == living.Get() ? 0x2u : 0x4u; });

  struct eCase {
    uint32_t flags;
    std::vector<const eGameEntity*> accepted;
  };
  // The accepted entities are compared as an ordered list, so each expected list below has to
  // follow this order.
  const std::vector<const eGameEntity*> all = {plain.Get(),  creature.Get(), target.Get(),  actor.Get(), living.Get(),
                                               hidden.Get(), visible.Get(),  carried.Get(), held.Get()};
  const auto allBut = [&](std::initializer_list<const eGameEntity*> out) {
    std::vector<const eGameEntity*> kept;
    for (const eGameEntity* entity : all) {
      if (std::find(out.begin(), out.end(), entity) == out.end()) kept.push_back(entity);
    }
    return kept;
  };
  // Without flags the filter refuses only the ignored entity and null. Several flags must all be
  // met at once, as in the last row. No entity here holds stuff, so kStuffHolders accepts none.
  const eCase cases[] = {
      {0, all},
      {eLineTrace::kVisibleOnly, {visible.Get()}},
      {eLineTrace::kShownOnly, allBut({hidden.Get()})},
      {eLineTrace::kNoNoCover, allBut({target.Get()})},
      {eLineTrace::kStuffHolders, {}},
      {eLineTrace::kCreaturesOrTargets, {creature.Get(), target.Get()}},
      {eLineTrace::kLivingActors, {living.Get()}},
      {eLineTrace::kActorsOnly, {actor.Get(), living.Get()}},
      {eLineTrace::kNoCreatures, allBut({creature.Get()})},
      {eLineTrace::kNotLinkedToIgnored, allBut({carried.Get(), held.Get()})},
      {eLineTrace::kNotHeld, allBut({held.Get()})},
      {eLineTrace::kActorsOnly | eLineTrace::kShownOnly, {actor.Get(), living.Get()}},
  };
  for (const eCase& c : cases) {
    // The owner is the ignored entity in every row, because the link flags compare an entity's
    // link with the ignored one.
    const eLineTrace trace(c.flags, owner.Get(), -1);
    std::vector<const eGameEntity*> accepted;
    for (const eGameEntity* entity : all) {
      if (trace.AcceptEntity(entity)) accepted.push_back(entity);
    }
    EXPECT_EQ(accepted, c.accepted) << std::hex << c.flags;
    EXPECT_FALSE(trace.AcceptEntity(owner.Get())) << "the ignored entity never";
    EXPECT_FALSE(trace.AcceptEntity(nullptr));
  }
  // Without an ignored entity, linking excludes nothing.
  EXPECT_TRUE(eLineTrace(eLineTrace::kNotLinkedToIgnored, nullptr, -1).AcceptEntity(carried.Get()));
  // The bound function refers to locals of this test, so it must be gone before they are.
  Scene::ActorCalls().getVitalityState.Unbind();
}

// One trace looks for one category only. When several category flags are set the first in the
// order touch, contact, bullet, select wins, and with none of them the category is visible. The
// further flags then remove volumes from that choice.
TEST_F(LineTrace, TheVolumeFilterSelectsOneCategoryAndDropsOpeningsWindowsAndHiddenOrExteriorBones) {
  // The rack volume hangs on the bone "box", which has a plain name itself. Only its parent is
  // called exterior_rack, so the kNoExterior row shows that the exterior property reaches down to
  // child bones.
  const eGameEntity* tank = Place(R"({Skeleton {Bone "hull" {Bone "exterior_rack" {Bone "box"}} {Bone "turret"}}}
      {Volume "touch" {Bone "hull"} {Box 1 1 1} {able clear {touch}}}
      {Volume "contact" {Bone "hull"} {Box 1 1 1} {able clear {contact}}}
      {Volume "bullet" {Bone "turret"} {Box 1 1 1} {able clear {bullet}}}
      {Volume "select" {Bone "hull"} {Box 1 1 1} {able clear {select}}}
      {Volume "visible" {Bone "hull"} {Box 1 1 1} {able clear {visible}}}
      {Volume "window" {Bone "hull"} {Box 1 1 1} {able clear {visible} {window}}}
      {Volume "hole" {Bone "hull"} {Box 1 1 1} {able clear {visible} {hole}}}
      {Volume "rack" {Bone "box"} {Box 1 1 1} {able clear {visible}}})",
                                  Vec3(0, 0, 0));
  eSkeleton* skeleton = tank->GetSkeleton();
  ASSERT_NE(skeleton, nullptr);
  // The bullet volume is the only one on the turret. Hiding that bone empties the kVisibleBones
  // row, while the row without that flag still finds the volume.
  skeleton->FindBone(eTag("turret"))->SetFlag(eBone::FlagVisible, false);
  struct eCase {
    uint32_t flags;
    std::vector<std::string> accepted;
  };
  // The second row sets three categories and gets touch alone, the third drops touch and gets
  // contact. The seventh row needs both flags: kNoWindows removes "window" and kNoOpenings removes
  // "hole".
  const eCase cases[] = {
      {0, {"visible", "window", "hole", "rack"}},
      {eLineTrace::kCategoryTouch | eLineTrace::kCategoryContact | eLineTrace::kCategoryBullet, {"touch"}},
      {eLineTrace::kCategoryContact | eLineTrace::kCategoryBullet | eLineTrace::kStuffHolders, {"contact"}},
      {eLineTrace::kCategoryBullet | eLineTrace::kStuffHolders, {"bullet"}},
      {eLineTrace::kStuffHolders, {"select"}},
      {eLineTrace::kNoWindows | eLineTrace::kNoOpenings, {"visible", "rack"}},
      {eLineTrace::kNoExterior, {"visible", "window", "hole"}},
      {eLineTrace::kVisibleBones | eLineTrace::kCategoryBullet, {}},
  };
  for (const eCase& c : cases) {
    const eLineTrace trace(c.flags, nullptr, -1);
    std::vector<std::string> accepted;
    // The names are gathered in the order in which the volumes are declared above, and the
    // expected lists rely on it.
    for (const Entity::eVolume* volume : tank->GetVolumeSet().Volumes()) {
      if (trace.AcceptVolume(*volume)) accepted.push_back(volume->GetName().GetText());
    }
    EXPECT_EQ(accepted, c.accepted) << std::hex << c.flags;
  }
}

// The clip of a segment by a box against a sampled reference in double, on
// integer boxes and segments so that ends and sides fall on faces and
// edges, with flat boxes and zero-length segments among them.
TEST(LineTraceClip, AgreesWithASampledReference) {
  // The fixed seed repeats the same rounds on a given toolchain, so a reported round number can be
  // looked up again.
  std::mt19937 random(61);
  std::uniform_int_distribution<int> coordinate(-6, 6);
  constexpr int kSamples = 4000;
  int hits = 0;
  for (int round = 0; round < 3000; ++round) {
    // Each side is the low corner plus a value from 0 up, so hi never falls below lo. In x the
    // value is halved, giving sides of 0 to 6 in half units. Every fifth round has no extent in z,
    // which makes the box flat.
    Vec3 lo(static_cast<float>(coordinate(random)), static_cast<float>(coordinate(random)),
            static_cast<float>(coordinate(random)));
    Vec3 hi(lo.x + static_cast<float>(coordinate(random) + 6) / 2.0f, lo.y + static_cast<float>(coordinate(random) + 6),
            lo.z + static_cast<float>(round % 5 == 0 ? 0 : coordinate(random) + 6));
    const Vec3 from(static_cast<float>(coordinate(random)), static_cast<float>(coordinate(random)),
                    static_cast<float>(coordinate(random)));
    // Every seventh round gives a segment without length. SetSegment turns it into length 0
    // pointing up, and the clip becomes a test of one point.
    const Vec3 to = round % 7 == 0
                        ? from
                        : Vec3(static_cast<float>(coordinate(random)), static_cast<float>(coordinate(random)),
                               static_cast<float>(coordinate(random)));
    eLineTrace segment(0, nullptr, -1);
    segment.SetSegment(from, to);
    const Vec3& d = segment.GetDirection();
    const double length = segment.GetLength();
    // A positive margin widens the box and a negative one shrinks it. The work is done in double,
    // so the reference adds hardly any rounding of its own.
    const auto inside = [&](double t, double margin) {
      const double p[3] = {from.x + d.x * t, from.y + d.y * t, from.z + d.z * t};
      const double a[3] = {lo.x, lo.y, lo.z};
      const double b[3] = {hi.x, hi.y, hi.z};
      for (int k = 0; k < 3; ++k) {
        if (p[k] < a[k] - margin || p[k] > b[k] + margin) return false;
      }
      return true;
    };
    // Coordinates within -6..6 give a length of at most about 20.8, so a step is about 0.005 at
    // most. For a segment without length the step is 0 and all samples are the same point.
    const double step = length / kSamples;
    double first = -1.0;
    bool deepInside = false;
    // Two facts are gathered: the first sample that is in the slightly widened box, and whether
    // some sample lies clearly inside it. A flat box shrunk by the negative margin has no inside,
    // so deepInside stays false for it.
    for (int i = 0; i <= kSamples; ++i) {
      const double t = step * i;
      if (first < 0.0 && inside(t, 1e-4)) first = t;
      deepInside = deepInside || inside(t, -1e-3);
    }
    float entry = 0.0f;
    float exit = 0.0f;
    const bool clipped = Scene::ClipSegmentToBox(from, d, segment.GetLength(), lo, hi, entry, exit);
    // A miss is wrong only if a sample lay well inside. A segment that merely touches a face or an
    // edge may go either way through rounding.
    if (!clipped) {
      EXPECT_FALSE(deepInside) << "round " << round;
      continue;
    }
    ++hits;
    EXPECT_LE(entry, exit);
    // The middle of the clipped stretch must be in the box. This also checks crossings too short
    // for the comparison with the samples below.
    EXPECT_TRUE(inside((entry + exit) / 2.0, 1e-3)) << "round " << round;
    // A crossing shorter than the samples' step may fall between them.
    if (exit - entry <= 2.0 * step) continue;
    ASSERT_GE(first, 0.0) << "round " << round << " " << entry << ".." << exit;
    // The first sample inside can trail the true entry by up to one step, so the tolerance grows
    // with the step.
    EXPECT_NEAR(entry, first, step + 1e-3) << "round " << round;
  }
  // Guards against a clip that nearly always reports a miss, which the checks on misses alone
  // might let through.
  EXPECT_GT(hits, 150);
}

// --- The occluder set -------------------------------------------------------------------------

TEST_F(LineTrace, AnOccluderSetSeesThroughAWindowAndNotThroughTheWallBesideIt) {
  eGameEntity* wall = WallWithWindow();
  Crate(Vec3(0, 200, 0), R"({Props "nocover"})");
  Scene::eOccluderSet set;
  // Build gathers the entities in the given box and sorts their volumes into solids, which block,
  // and openings, which let a line through. Here the wall is the solid and the window the opening.
  set.Build(0x186012, eBoundingBox3(Vec3(-300, -300, -10), Vec3(300, 300, 100)), nullptr);
  ASSERT_EQ(set.GetOccluders().size(), 1u) << "the nocover crate is left out";
  const Scene::eOccluderSet::eOccluder& occluder = set.GetOccluders()[0];
  EXPECT_EQ(occluder.entity, wall);
  ASSERT_EQ(occluder.solids.size(), 1u);
  ASSERT_EQ(occluder.openings.size(), 1u);
  EXPECT_FALSE(set.IsBlocked(Vec3(-50, 0, 25), Vec3(50, 0, 25))) << "through the window";
  EXPECT_TRUE(set.IsBlocked(Vec3(-50, 30, 25), Vec3(50, 30, 25))) << "beside it";
  // The window begins at z 15, so a line at z 10 meets solid wall although it has the same y as
  // the one that passes.
  EXPECT_TRUE(set.IsBlocked(Vec3(-50, 0, 10), Vec3(50, 0, 10))) << "below it";
  // This segment stops at x -10, before the wall's face at -5. Unlike the volume rays of a trace,
  // the test does not look beyond the segment's end.
  EXPECT_FALSE(set.IsBlocked(Vec3(-50, 30, 25), Vec3(-10, 30, 25))) << "short of the wall";
  EXPECT_FALSE(set.IsBlocked(Vec3(-50, 30, 60), Vec3(50, 30, 60))) << "over it";

  // Outside the box nothing is gathered.
  set.Build(0x186012, eBoundingBox3(Vec3(300, 300, -10), Vec3(400, 400, 100)), nullptr);
  // Build replaces what was gathered before: the line at y 30 that the wall blocked a moment ago
  // is now free.
  EXPECT_TRUE(set.GetOccluders().empty());
  EXPECT_FALSE(set.IsBlocked(Vec3(-50, 30, 25), Vec3(50, 30, 25)));
}

// Takes the intervals out of the stretch a..b and asks whether something is left. They need not be
// sorted. For 0..10 the interval 2..4 leaves 0..2 and 4..10; then -1..2.5 covers the left part and
// 3..11 the right one, so nothing stays open.
TEST(OccluderSetCover, AStretchIsUncoveredWhenSomePartOfItLiesOutsideEveryInterval) {
  using eIntervals = std::vector<Scene::eOccluderSet::eInterval>;
  struct eCase {
    float a;
    float b;
    eIntervals intervals;
    bool uncovered;
  };
  // In the fourth row the gap 4..5 stays open between the two covers. In the last row the
  // intervals only touch the ends at 0 and 10 and take nothing away.
  const eCase cases[] = {
      {0, 10, {}, true},
      {0, 10, {{-1, 11}}, false},
      {0, 10, {{-1, 4}, {3, 11}}, false},
      {0, 10, {{-1, 4}, {5, 11}}, true},
      {0, 10, {{2, 4}}, true},                        // split: both parts open
      {0, 10, {{2, 4}, {-1, 2.5f}, {3, 11}}, false},  // split, then each part covered
      {0, 10, {{2, 4}, {-1, 2.5f}}, true},            // the right part stays open
      {0, 10, {{10, 12}, {-5, 0}}, true},             // touching only
  };
  for (const eCase& c : cases) {
    EXPECT_EQ(Scene::eOccluderSet::IsUncovered(c.a, c.b, c.intervals), c.uncovered)
        << c.a << ".." << c.b << " with " << c.intervals.size();
  }
}

// --- Linking into places -----------------------------------------------------------------------

TEST_F(LineTrace, LinkingIntoAPlaceFillsTheFirstOpenPlaceOrWarnsWhenNoneIsLeft) {
  const tRef<eGameEntity> truck =
      EntityTests::ParseGameEntity(R"({game_entity {Placer {Place "broken"} {Place "cargo"} {Place "rear"}}})");
  const tRef<eGameEntity> crate = EntityTests::ParseGameEntity("{game_entity}");
  // A holder that is not spawned notes its occupant by identifier, so the crate needs one that can
  // be recognised.
  crate->SetId(7);
  Entity::ePlacer& placer = truck->GetPlacer();
  ASSERT_EQ(placer.Size(), 3u);
  placer.GetPlace(0)->Set(Entity::ePlacer::FlagBroken, true);

  // Not spawned yet: the place keeps the identifier for the refresh.
  EXPECT_TRUE(Entity::LinkToPlace(crate.Get(), truck.Get(), -1));
  // The index -1 asks for any open place. Place 0 is broken, so the search settles on place 1.
  EXPECT_EQ(placer.GetPlaces()[1].occupantId, 7);
  // A given index takes exactly that place. That the same crate is already noted in place 1
  // doesn't prevent it.
  EXPECT_TRUE(Entity::LinkToPlace(crate.Get(), truck.Get(), 2));
  EXPECT_EQ(placer.GetPlaces()[2].occupantId, 7);
  {
    CoreTests::eWarnings warnings;
    // Place 0 is broken and places 1 and 2 are reserved, so nothing is open. The call returns
    // false and gives one warning that names both entities.
    EXPECT_FALSE(Entity::LinkToPlace(crate.Get(), truck.Get(), -1));
    EXPECT_EQ(warnings.Count("Link failed: "), 1u);
    EXPECT_EQ(warnings.Count(Entity::GetDebugName(crate.Get()) + " to " + Entity::GetDebugName(truck.Get())), 1u);
  }
  // The places are numbered 0..2. An index past them throws, while a lack of open places only
  // returns false.
  EXPECT_THROW((void)Entity::LinkToPlace(crate.Get(), truck.Get(), 3), std::out_of_range);

  // A spawned holder takes the entity into the place at once.
  const tRef<eGameEntity> spawned =
      EntityTests::GameCopyOf(*EntityTests::ParseGameEntity(R"({game_entity {Placer {Place "cargo"}}})"));
  // The state is set by hand, and it alone decides that the link stores the entity itself and not
  // just its identifier.
  spawned->SetState(eEntity::StateSpawned, true);
  EXPECT_TRUE(Entity::LinkToPlace(crate.Get(), spawned.Get(), -1));
  EXPECT_EQ(spawned->GetPlacer().GetPlaces()[0].GetOccupant(), crate.Get());
  {
    CoreTests::eWarnings warnings;
    EXPECT_FALSE(Entity::LinkToPlace(crate.Get(), spawned.Get(), -1)) << "full";
    EXPECT_EQ(warnings.Count("Link failed: "), 1u);
  }
  spawned->GetPlacer().FreePlaceOf(crate.Get());
}

// --- The decal walk and the bound entries -------------------------------------------------------

// A poly view that reports itself as a decal target and records the switch.
class eDecalTargetDouble : public ePolyView {
 public:
  // Only the x axis is compared: the view offers itself when the box reaches at least as far as
  // its bone. A box up to 120 thus takes a bone at 100 and leaves one at 150. The decal switch is
  // recorded only when a target is given, so an empty record means the view was never taken.
  void CollectDecalTargets(const eBoundingVolume& volume, std::vector<eDecalTarget>& out, const Mat34& world) override {
    eBoundingBox3 box;
    volume.GetBoundingBox(box);
    if (box.max.x < world.T.x) return;
    eDecalTarget target;
    target.view = this;
    target.world = world;
    out.push_back(target);
    dynamicSeen.push_back(Entity::GetDynamicDecals());
  }
  std::vector<bool> dynamicSeen;
};

TEST_F(LineTrace, DecalsCollectThePolyViewsOfTheListedEntitiesWithTheirBonesMatrices) {
  // The rock's bone hangs on the ground's, so its world position is 100 + 50 = 150, not the 50
  // written in the description.
  eGameEntity* land =
      Place(R"({Skeleton {Bone "ground" {Position 100 0 0} {Bone "rock" {Position 50 0 0}}}})", Vec3::Zero);
  eGameEntity* unlisted = Place(R"({Skeleton {Bone "ground"}})", Vec3::Zero);
  const tRef<eDecalTargetDouble> ground(new eDecalTargetDouble(), kAdoptRef);
  const tRef<eDecalTargetDouble> rock(new eDecalTargetDouble(), kAdoptRef);
  const tRef<eDecalTargetDouble> elsewhere(new eDecalTargetDouble(), kAdoptRef);
  land->GetSkeleton()->FindBone(eTag("ground"))->AttachView(ground.Get(), 0, true);
  land->GetSkeleton()->FindBone(eTag("rock"))->AttachView(rock.Get(), 0, true);
  unlisted->GetSkeleton()->FindBone(eTag("ground"))->AttachView(elsewhere.Get(), 0, true);
  // The decal walk visits the entities on this list and not everything in the storage. The
  // unlisted entity has a view and a bone too, and is left out for that reason alone.
  Scene::UpdateBoneFlagList(land, true);

  std::vector<ePolyView::eDecalTarget> targets;
  View::SceneCalls().collectDecalPolygons(Box3(Vec3(0, 0, -5), Vec3(200, 10, 5)), true, targets);
  // The parent bone's view comes before the child's, and each target carries the world matrix of
  // its own bone.
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].view, ground.Get());
  EXPECT_FLOAT_EQ(targets[0].world.T.x, 100.0f);
  EXPECT_EQ(targets[1].view, rock.Get());
  EXPECT_FLOAT_EQ(targets[1].world.T.x, 150.0f);
  // The call's second argument is the dynamic decal switch. It is set while the views are asked
  // and is back at its old value afterwards.
  EXPECT_EQ(ground->dynamicSeen, std::vector<bool>{true});
  EXPECT_FALSE(Entity::GetDynamicDecals()) << "the switch is put back";

  targets.clear();
  View::SceneCalls().collectDecalPolygons(Box3(Vec3(0, 0, -5), Vec3(120, 10, 5)), false, targets);
  ASSERT_EQ(targets.size(), 1u) << "the rock's bone lies beyond the box";
  // The second walk adds its own false to the first walk's true, which shows that the argument is
  // passed on each time.
  EXPECT_EQ(ground->dynamicSeen, (std::vector<bool>{true, false}));
  // The land leaves the list before TearDown releases it, so no later walk can meet a dead entity.
  Scene::UpdateBoneFlagList(land, false);
  EXPECT_TRUE(elsewhere->dynamicSeen.empty());
}

TEST_F(LineTrace, ThePhysicsAndTheViewsTraceThroughTheirEntries) {
  eGameEntity* crate = Crate(Vec3(50, 0, 0));
  eGameEntity* thrower = Crate(Vec3(-50, 0, 0));
  // The physics: volume hits of the request, merged into its list.
  Physics::eLineTraceRequest grenade(eLineTrace::kTestEntities | eLineTrace::kTestVolumes | eLineTrace::kCategoryBullet,
                                     thrower, -1);
  // The segment starts in the middle of the thrower's own crate. Were the thrower not ignored, its
  // volume would be hit at distance 0 and come first.
  grenade.SetSegment(Vec3(-50, 0, 10), Vec3(100, 0, 10));
  std::vector<Physics::eTraceHitRecord> records(1);
  records[0].kind = eTraceHit::kTerrain;
  records[0].distance = 120.0f;
  EXPECT_TRUE(grenade.Run(&records));
  ASSERT_EQ(records.size(), 2u) << "the thrower is ignored";
  // The record holds the entity as its physics base class, so the crate is cast to the same type
  // before the pointers are compared.
  EXPECT_EQ(records[0].entity, static_cast<Physics::eSimulatedEntity*>(crate));
  EXPECT_EQ(records[0].volume, crate->GetVolumeSet().Pointers()[0]);
  // The crate's volume begins at x 40 and the segment at -50, which gives 90. The record handed in
  // at 120 sorts behind it and gets the point -50 + 120 = 70.
  EXPECT_NEAR(records[0].distance, 90.0f, 1e-3f);
  EXPECT_NEAR(records[0].point.x, 40.0f, 1e-3f);
  EXPECT_NEAR(records[1].point.x, 70.0f, 1e-3f) << "the earlier record is put on the ray too";

  // The views: distances as fractions of the segment, nearest first.
  const std::vector<float> fractions =
      View::SceneCalls().traceLine(Vec3(-100, 0, 10), Vec3(100, 0, 10), eLineTrace::kTestEntities, 0, 0xFFFFFFFFu);
  ASSERT_EQ(fractions.size(), 2u);
  // No entity is ignored here, so both crates count. From x -100 the boxes are entered at -60 and
  // 40, after 40 and 140 of the 200 units.
  EXPECT_NEAR(fractions[0], 40.0f / 200.0f, 1e-5f);
  EXPECT_NEAR(fractions[1], 140.0f / 200.0f, 1e-5f);
}

// The land's ground mesh on a recording device: a decal over one square
// of it gets that square's two faces.
class DecalOnLand : public RenderTests::eRenderTest {};

TEST_F(DecalOnLand, TheLandsGroundMeshGivesTheFacesUnderTheDecal) {
  IO::eMemoryStream file;
  // The mesh is written to memory and read back through the loader, so the view gets its faces the
  // way it would from a file.
  ViewTests::FlatTerrain(4, 2, 100)->WriteBody(file);
  std::string bytes(reinterpret_cast<const char*>(file.GetBuffer()), static_cast<size_t>(file.GetLength()));
  IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetFlags(IO::eStream::Strict);
  const tRef<eBigPolyView> ground(new eBigPolyView("/maps/map.ply"), kAdoptRef);
  ground->LoadBinary(stream);
  ground->SetFlags(ground->GetFlags() | eView::FlagGround);
  const tRef<eGameEntity> land = EntityTests::ParseGameEntity(R"({game_entity {Skeleton {Bone "ground"}}})");
  land->GetSkeleton()->AttachView(ground.Get(), 0, true);
  Scene::UpdateBoneFlagList(land.Get(), true);

  std::vector<ePolyView::eDecalTarget> targets;
  // With squares of 100 units the box 110..190 lies wholly inside the square that covers 100..200
  // on both axes, so no neighbour's faces may be added.
  View::SceneCalls().collectDecalPolygons(Box3(Vec3(110, 110, -5), Vec3(190, 190, 5)), false, targets);
  // The land is taken off the list before the assertion, since a failed one leaves the test at
  // once and would release an entity that is still listed.
  Scene::UpdateBoneFlagList(land.Get(), false);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].view, ground.Get());
  // Two triangles of three corners each make six indices.
  EXPECT_EQ(targets[0].indexCount, 6) << "the two faces of square (1, 1)";
}

// --- The ground stage -----------------------------------------------------------------------

// Terrain and entities together: 40 x 40 cells of 10 units with the water
// level at -10: ground at 0 (columns 0-9), shallow water on ground at -12
// (10-14), water on ground at -30 (15-19), a ridge of height 50 (20-21),
// ground again (22-29) and deep water on ground at -60 (30-39).
class LineTraceOverTerrain : public SceneTests::eTerrainTest {
 protected:
  // The heightmap belongs to the territory, so that must exist before the net is read into it. The
  // water level of -10 lies above the beds at -12, -30 and -60 and below the plain at 0.
  void SetUp() override {
    SceneTests::eTerrainTest::SetUp();
    const Box3 map(Vec3(-1000, -1000, -100), Vec3(1000, 1000, 100));
    Scene::GetSpatialStorage(0).Init(map);
    Scene::GetSpatialStorage(1).Init(map);
    Scene::CreateTerritory();
    eTerritory& territory = *Scene::GetCurrentTerritory();
    SceneTests::ReadNet(
        *territory.GetHeightmap(),
        SceneTests::NetFile(40, 40, Cell, {{1, "ground"}, {3, "shallow_water"}, {4, "water"}, {5, "deep_water"}},
                            {{1, "ground"}, {5, "water"}}));
    territory.SetWaterLevel(-10.0f);
  }
  // The entities are dropped before the storages are cleared, and the base fixture's tear-down
  // comes last.
  void TearDown() override {
    entities_.clear();
    Scene::GetSpatialStorage(0).Clear();
    Scene::GetSpatialStorage(1).Clear();
    SceneTests::eTerrainTest::TearDown();
  }
  // Gives the height of a cell and its entry in each of the two tables passed to ReadNet. The row
  // is ignored, so the land is the same all along y and a test only has to choose x: with cells of
  // 10 units, x 175 falls in column 17, over the bed at -30.
  static SceneTests::eNetCell Cell(int x, int) {
    if (x >= 10 && x < 15) return {-12, 3, 5};
    if (x >= 15 && x < 20) return {-30, 4, 5};
    if (x == 20 || x == 21) return {50, 1, 1};
    if (x >= 30) return {-60, 5, 5};
    return {0, 1, 1};
  }

  std::vector<tRef<eGameEntity>> entities_;
};

TEST_F(LineTraceOverTerrain, ASegmentDownThroughTheWaterLevelHitsOpenWaterWhereItCrosses) {
  struct eCase {
    const char* what;
    Vec3 from;
    Vec3 to;
    std::vector<std::pair<int32_t, float>> hits;  // kind, distance
  };
  // Starting at z 20, the water at -10 is met after 30 units and the bed at -30 after 50. Shallow
  // water gives no hit although the line crosses the level, and it ends at -11, just above the bed
  // at -12. Going up through the level gives none either, while a line lying in the water plane
  // hits at its start.
  const eCase cases[] = {
      {"down over water", Vec3(175, 50, 20), Vec3(175, 50, -20), {{eTraceHit::kWater, 30.0f}}},
      {"down over deep water", Vec3(355, 50, 20), Vec3(355, 50, -20), {{eTraceHit::kWater, 30.0f}}},
      {"down over shallow water", Vec3(125, 50, 20), Vec3(125, 50, -11), {}},
      {"up through the level", Vec3(175, 50, -20), Vec3(175, 50, 20), {}},
      {"in the water plane", Vec3(160, 50, -10), Vec3(190, 50, -10), {{eTraceHit::kWater, 0.0f}}},
      {"down onto the ground", Vec3(50, 50, 20), Vec3(50, 50, -20), {{eTraceHit::kTerrain, 20.0f}}},
      {"down into the lake's bed",
       Vec3(175, 50, 20),
       Vec3(175, 50, -40),
       {{eTraceHit::kWater, 30.0f}, {eTraceHit::kTerrain, 50.0f}}},
  };
  for (const eCase& c : cases) {
    eLineTrace trace(eLineTrace::kTestGround, nullptr, -1);
    trace.SetSegment(c.from, c.to);
    std::vector<eTraceHit> hits;
    EXPECT_EQ(trace.Run(&hits), !c.hits.empty()) << c.what;
    ASSERT_EQ(hits.size(), c.hits.size()) << c.what;
    for (size_t i = 0; i < hits.size(); ++i) {
      EXPECT_EQ(hits[i].kind, c.hits[i].first) << c.what;
      EXPECT_NEAR(hits[i].distance, c.hits[i].second, 0.05f) << c.what;
      Vec3 expected;
      // The expected point is start + direction * distance, so terrain and water hits must both
      // have their point on the ray.
      expected.SetAddScaled(c.from, trace.GetDirection(), c.hits[i].second);
      EXPECT_NEAR(hits[i].point.z, expected.z, 0.05f) << c.what;
      EXPECT_NEAR(hits[i].point.x, expected.x, 0.05f) << c.what;
    }
  }
  // Without a territory the ground stage finds nothing.
  Scene::ReleaseTerritory();
  // With the territory there, this line would meet the water and the bed, so the empty answer
  // comes from its absence.
  eLineTrace trace(eLineTrace::kTestGround, nullptr, -1);
  trace.SetSegment(Vec3(175, 50, 20), Vec3(175, 50, -40));
  EXPECT_FALSE(trace.Run(nullptr));
}

TEST_F(LineTraceOverTerrain, TerrainWaterBoxAndVolumeHitsMergeIntoOneListNearestFirst) {
  // A tall crate standing at x 140..160 in the shallow water, in the way of
  // a line that falls from over the plain, meets the ridge and would go on
  // into the deep water.
  const tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(
      R"({game_entity {Skeleton {Bone "hull"}} {Volume "hull" {Bone "hull"} {Box 20 20 200} {Position 0 0 0}}})");
  entities_.push_back(EntityTests::GameCopyOf(*prototype));
  eGameEntity* crate = entities_.back().Get();
  const Vec3 at(150, 50, 0);
  crate->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
  crate->NotifyTransform();
  crate->Refresh();

  // The line falls 60 units over 250 in x. Both traces below use this same segment, which they
  // must, because their distances are sorted together in one list.
  const Vec3 from(100, 50, 40);
  const Vec3 to(350, 50, -20);
  std::vector<eTraceHit> hits;
  eLineTrace both(eLineTrace::kTestGround | eLineTrace::kTestEntities, nullptr, -1);
  both.SetSegment(from, to);
  EXPECT_TRUE(both.Run(&hits));
  // The crate's volume has no able entry, and the default visible category still finds it.
  eLineTrace volumes(eLineTrace::kTestEntities | eLineTrace::kTestVolumes, nullptr, -1);
  volumes.SetSegment(from, to);
  EXPECT_TRUE(volumes.Run(&hits));
  // Each stage answers for itself: the ridge does not hide the water
  // crossing beyond it.
  ASSERT_EQ(hits.size(), 4u);
  // The box and the volume are entered at the same distance, so their order in the list is left
  // open and only their being different is checked.
  EXPECT_TRUE(hits[0].kind == eTraceHit::kEntityBox || hits[0].kind == eTraceHit::kEntityVolume);
  EXPECT_TRUE(hits[1].kind == eTraceHit::kEntityBox || hits[1].kind == eTraceHit::kEntityVolume);
  EXPECT_NE(hits[0].kind, hits[1].kind);
  EXPECT_EQ(hits[2].kind, eTraceHit::kTerrain);
  EXPECT_EQ(hits[3].kind, eTraceHit::kWater);
  // The crate begins at x 140, which is 40 of the 250 units in x, and the same share of the
  // slanted length gives the distance.
  const float entry = 40.0f / 250.0f * both.GetLength();  // x = 140
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(hits[i].distance, entry, 0.05f);
    EXPECT_EQ(hits[i].entity, crate);
    const Vec3& point = hits[i].point;
    if (hits[i].kind == eTraceHit::kEntityBox) {
      EXPECT_TRUE(point.x == 0.0f && point.y == 0.0f && point.z == 0.0f);
    } else {
      EXPECT_NEAR(point.x, 140.0f, 0.05f);
    }
  }
  // At x 200 the line is at 40 - 60 * 100 / 250 = 16, already below the ridge's 50, while the bed
  // before the ridge lies at -30. The hit must therefore be on the rising side.
  EXPECT_GT(hits[2].point.x, 185.0f) << "on the ridge's slope";
  EXPECT_LT(hits[2].point.x, 210.0f);
  // The line reaches the water level after falling 50 of its 60 units, at x 308.3, which is over
  // the deep water that begins at 300.
  EXPECT_NEAR(hits[3].point.x, 100.0f + 250.0f * 50.0f / 60.0f, 0.05f);
  EXPECT_NEAR(hits[3].point.z, -10.0f, 0.05f);
  EXPECT_LT(hits[2].distance, hits[3].distance);
}

}  // namespace
