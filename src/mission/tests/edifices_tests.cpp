// Buildings: who counts as inside an interior area, the prefixed bones an
// answer shows and hides, a structure's parts, the half-second check from a
// random phase, the "edifice" block with its entity identifiers, and the
// scene's tear-down.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/console.h"
#include "core/eventable.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "entity/class_registry.h"
#include "entity/extenders/structure.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/placer.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/spatial_storage.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/helper_block.h"
#include "mission/objects/edifices.h"
#include "mission/tests/helper_block_text.h"
#include "scene/actor_services.h"
#include "scene/id_registries.h"
#include "scene/play_flag.h"
#include "scene/players.h"
#include "scene/scene_object.h"
#include "scene/scene_storage.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"

namespace {

using Helper::eEdifice;

// A unit: a game entity with the actor bit, its player and whether it can
// be operated kept beside it.
class eUnitDouble : public eGameEntity {
 public:
  // The actor hook bound in SetUp tests the KindActor bit, so a unit without it would come back as
  // null and could occupy nothing.
  eUnitDouble() { SetKind(KindGameEntity | KindActor); }
  // PlaceUnit casts the placed copy to this class, so an instance made from a unit must again be
  // an eUnitDouble and not a plain game entity.
  tRef<eResource> New() const override { return tRef<eResource>(new eUnitDouble(), kAdoptRef); }

  uint8_t player = 0;
  bool operatable = true;
};
tRef<eEntity> CreateUnitDouble() { return tRef<eEntity>(new eUnitDouble(), kAdoptRef); }
// The name is the outer word of kUnit, which ties that description to this class.
const Entity::eClassRegistration g_unitClass("edifice_test_unit", &CreateUnitDouble);

// A house: an interior hall (a circle of radius 30 about its origin) and
// prefixed bones, an exterior under an interior among them.
constexpr char kHouse[] = R"({game_entity
  {Skeleton {Bone "hull" {Bone "interior_hall" {Bone "exterior_lamp"} {Bone "plain"}} {Bone "exterior_roof" {Bone "beam"}}
             {Bone "interio"}}}
  {Area "interior" {Circle2 {Center 0 0} {Radius 30}}}})";
constexpr char kUnit[] = R"({edifice_test_unit {Skeleton {Bone "body"}}
  {Volume "body" {Bone "body"} {Box 2 2 4} {Position 0 0 2}} {Body {Proper Body Sensible}}})";

class Edifices : public testing::Test {
 protected:
  void SetUp() override {
    const Box3 map(Vec3(-1000, -1000, -100), Vec3(1000, 1000, 100));
    Scene::GetSpatialStorage(0).Init(map);
    Scene::GetSpatialStorage(1).Init(map);
    Scene::eActorCalls& actors = Scene::ActorCalls();
    // No real eActor exists here: the entity's own address travels under that type, and Unit()
    // turns it back. The two casts must stay a pair.
    actors.fromEntity.Bind([](eEntity* entity) {
      return entity && (entity->GetKind() & eEntity::KindActor) ? reinterpret_cast<eActor*>(entity) : nullptr;
    });
    actors.getPlayer.Bind([](const eActor* actor) { return Unit(actor).player; });
    actors.isOperatable.Bind([](const eActor* actor) { return Unit(actor).operatable; });
    Scene::SetCurrentPlayer(Scene::ePlayerId(1));
    // The probe reads g_playing each time it is asked, so a test switches between play and editor
    // by assigning the flag, without setting a new probe.
    Scene::SetManagerProbe([](Scene::eManagerFacts& facts) {
      facts.playing = g_playing;
      return true;
    });
    g_playing = true;
  }
  void TearDown() override {
    // Buildings go first, then the placed copies and their prototypes. The storages and the actor
    // hooks outlast them, so whatever an entity does on its way out still finds them.
    Helper::Edifices().Clear();
    entities_.clear();
    prototypes_.clear();
    Scene::GetSpatialStorage(0).Clear();
    Scene::GetSpatialStorage(1).Clear();
    Scene::eActorCalls& actors = Scene::ActorCalls();
    actors.fromEntity.Unbind();
    actors.getPlayer.Unbind();
    actors.isOperatable.Unbind();
    Scene::SetManagerProbe(nullptr);
    Scene::SetCurrentPlayer(Scene::ePlayerId(0));
    Core::GetQuantControl().SetTime(0);
  }

  // Valid only for pointers handed out by the fromEntity hook and for entities that are
  // eUnitDouble. The casts do not adjust the address, so the eEntity part has to lie at the start
  // of the object.
  static const eUnitDouble& Unit(const eActor* actor) {
    return *reinterpret_cast<const eUnitDouble*>(reinterpret_cast<const eEntity*>(actor));
  }

  // A copy of the description placed at the point, zones in storage.
  eGameEntity* Place(const std::string& text, const Vec3& at) {
    // Both the parsed prototype and its copy are held by the fixture until TearDown or an explicit
    // clear. The returned pointer is borrowed and dies with the entry in entities_.
    prototypes_.push_back(EntityTests::ParseGameEntity(text));
    tRef<eGameEntity> entity = EntityTests::GameCopyOf(*prototypes_.back());
    entity->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    // A new transform has to be announced and refreshed before the next overlap update. The tests
    // repeat this pair after each direct write to the world matrix.
    entity->NotifyTransform();
    entity->Refresh();
    entities_.push_back(entity);
    return entity.Get();
  }
  eUnitDouble* PlaceUnit(const Vec3& at, uint8_t player) {
    auto* unit = static_cast<eUnitDouble*>(Place(kUnit, at));
    unit->player = player;
    return unit;
  }
  // The overlaps of this quant, then the building's check.
  static bool Occupied(const eEdifice& house) {
    // The check depends on the overlaps found here; without the update a unit that has just been
    // placed or moved would be judged by the earlier ones.
    Scene::GetSpatialStorage(0).Update();
    return house.IsOccupied();
  }
  static bool Visible(eGameEntity& entity, const char* bone) {
    const eBone* found = entity.GetSkeleton()->FindBone(eTag(bone));
    // EXPECT is used because a function that returns a value cannot hold an ASSERT. A missing bone
    // is reported by name and then counts as hidden.
    EXPECT_NE(found, nullptr) << bone;
    return found && found->HasFlag(eBone::FlagVisible);
  }
  std::string Shown(eGameEntity& entity) {
    // One digit per bone in the order of the list below, 1 for visible: "101001" means that
    // interior_hall, plain and interio are shown.
    std::string shown;
    for (const char* bone : {"interior_hall", "exterior_lamp", "plain", "exterior_roof", "beam", "interio"}) {
      shown += Visible(entity, bone) ? "1" : "0";
    }
    return shown;
  }

  // Static, so that the probe's lambda can read it without a capture; SetUp therefore has to reset
  // it for each test.
  static inline bool g_playing = true;
  std::vector<tRef<eGameEntity>> prototypes_;
  std::vector<tRef<eGameEntity>> entities_;
};

TEST_F(Edifices, AnOperatableUnitOfThePlayerInsideAnInteriorAreaOccupiesTheBuilding) {
  eGameEntity* house = Place(kHouse, Vec3(100, 100, 0));
  eEdifice building;
  building.AddEntity(house);
  building.AddEntity(house);
  // Adding the same entity again leaves a single link.
  EXPECT_EQ(building.GetEntityCount(), 1u);
  EXPECT_FALSE(Occupied(building));

  // The unit stands 10 from the circle's centre, well within the radius of 30, and belongs to
  // player 1, the current one.
  eUnitDouble* unit = PlaceUnit(Vec3(110, 100, 0), 1);
  EXPECT_TRUE(Occupied(building));

  struct eCase {
    const char* what;
    uint8_t player;
    bool operatable;
    bool playing;
    bool occupied;
  };
  // The unit stays where it is, so only the three flags decide. In play it must belong to the
  // current player; in the editor the owner does not matter, but it must be operatable in both.
  for (const eCase c :
       {eCase{"an enemy in play", 2, true, true, false}, eCase{"an enemy in the editor", 2, true, false, true},
        eCase{"a unit that cannot act", 1, false, true, false}, eCase{"nor in the editor", 2, false, false, false}}) {
    unit->player = c.player;
    unit->operatable = c.operatable;
    g_playing = c.playing;
    EXPECT_EQ(Occupied(building), c.occupied) << c.what;
  }

  // In the area's box but outside its circle: not inside.
  unit->player = 1;
  unit->operatable = true;
  g_playing = true;
  // Each axis is off by 27, less than the radius of 30, but the distance is the root of 27 x 27 +
  // 27 x 27 = 1458, about 38.
  unit->WorldMatrix().T = Vec3(127, 127, 0);
  unit->NotifyTransform();
  unit->Refresh();
  EXPECT_FALSE(Occupied(building));
  unit->WorldMatrix().T = Vec3(100, 100, 0);
  unit->NotifyTransform();
  unit->Refresh();
  EXPECT_TRUE(Occupied(building));

  // The console switch empties every building.
  Core::eConsoleVariable* interior = Core::FindVariable("v_interior");
  interior->SetInt(0);
  EXPECT_FALSE(Occupied(building));
  // The variable is global and TearDown does not restore it, so it has to be switched on again
  // here.
  interior->SetInt(1);

  // A link whose entity is gone drops out.
  entities_.clear();
  // The building's link does not keep its entity alive: once the fixture lets go, index 0 yields
  // null instead of a stale pointer.
  EXPECT_EQ(building.GetEntity(0), nullptr);
  EXPECT_FALSE(Occupied(building));
}

TEST_F(Edifices, AnAnswerShowsInteriorBonesAndHidesExteriorOnesTheDeeperPrefixWinning) {
  eGameEntity* house = Place(kHouse, Vec3::Zero);
  // interior_hall, exterior_lamp, plain, exterior_roof, beam, interio
  Helper::ApplyInteriorBones(*house->GetSkeleton(), true);
  // exterior_lamp follows its own prefix although it hangs under interior_hall, while plain and
  // beam follow their parents. "interio" lacks the full prefix and stays visible.
  EXPECT_EQ(Shown(*house), "101001");
  Helper::ApplyInteriorBones(*house->GetSkeleton(), false);
  // The opposite answer flips the five bones governed by a prefix; interio is untouched again.
  EXPECT_EQ(Shown(*house), "010111");
}

TEST_F(Edifices, AStructureStandsForThePartsInItsPlaces) {
  eGameEntity* shed = Place(kHouse, Vec3(300, 0, 0));
  eGameEntity* house = Place(R"({game_entity {Skeleton {Bone "a"} {Bone "b"} {Bone "c"}}
                                  {Extender "structure" {place "a"} {place "b"} {place "c"}}})",
                             Vec3::Zero);
  eGameEntity* wing = Place(kHouse, Vec3::Zero);
  eGameEntity* loose = Place(kHouse, Vec3::Zero);
  eGameEntity* tower = Place(kHouse, Vec3::Zero);
  Entity::eStructureRoot* root = Entity::eStructureRoot::Find(house);
  ASSERT_NE(root, nullptr);
  root->AttachBone(wing, 0);
  root->AttachBone(tower, 2);
  // This one takes place 1 through the placer alone and gets no structure bone, so it is an
  // occupant but not a part.
  ASSERT_TRUE(house->GetPlacer().TakePlace(loose, 1));

  std::vector<SoftLink<eGameEntity>> links;
  links.emplace_back(house);
  links.emplace_back(shed);
  // Starting with an entry shows whether the list is emptied: a call that merely appended would
  // leave shed at the front as well. The structure itself gives way to its parts in place order,
  // while shed, without a structure, stands for itself.
  std::vector<eGameEntity*> parts{shed};
  Helper::CollectEdificeParts(links, parts);
  // Only occupants with a structure bone are parts; the scratch list is
  // emptied first.
  EXPECT_EQ(parts, (std::vector<eGameEntity*>{wing, tower, shed}));
}

TEST_F(Edifices, TheCheckRunsEveryHalfSecondFromARandomPhaseAndAppliesOnlyChanges) {
  eGameEntity* house = Place(kHouse, Vec3::Zero);
  Helper::Edifices().FindOrCreate("house", nullptr);
  // The building has to be in the global list, because the events that run its check are sent to
  // that list.
  eEdifice& building = *Helper::Edifices().Find("house");
  building.AddEntity(house);
  PlaceUnit(Vec3(5, 0, 0), 1);
  // quantAt does not update the storage. One update is enough, as the unit never moves in this
  // test.
  Scene::GetSpatialStorage(0).Update();

  eRandom random;
  random.SetSeed(77);
  eRandom expected = random;
  // A copy of the seeded generator foretells the draw without raising the count of the real one. A
  // draw of 8388608, for example, would give a phase of 250.
  const int32_t phase = static_cast<int32_t>(static_cast<double>(expected.Next()) / 16777216.0 * 500.0);
  eRandom* saved = Core::g_CurrentRandom;
  // The global now points at a local variable, so the saved pointer must be put back before the
  // test returns.
  Core::g_CurrentRandom = &random;
  const auto quantAt = [](int32_t ms) {
    Core::GetQuantControl().SetTime(ms);
    eEvent quant;
    quant.id = Helper::kEventQuant;
    Helper::Edifices().HandleEvent(quant);
  };

  quantAt(1000);  // the first check runs at once and draws the phase
  EXPECT_EQ(random.GetCount(), 1u);
  EXPECT_EQ(building.GetNextCheck(), 1000 + phase);
  EXPECT_TRUE(building.IsInside());
  EXPECT_EQ(Shown(*house), "101001");

  // Bones changed by hand stay until the answer changes.
  house->GetSkeleton()->FindBone(eTag("exterior_roof"))->SetVisibility(true);
  // Reaching the due time exactly is enough to run the check. The answer is the same as before, so
  // no bones are applied and the roof stays shown.
  quantAt(1000 + phase);
  EXPECT_EQ(building.GetNextCheck(), 1500 + phase);
  EXPECT_TRUE(Visible(*house, "exterior_roof"));

  g_playing = true;
  Core::FindVariable("v_interior")->SetInt(0);
  // One millisecond early: the switch is already off, but the old answer stands until the check is
  // due.
  quantAt(1499 + phase);
  EXPECT_TRUE(building.IsInside());
  quantAt(1500 + phase);
  EXPECT_FALSE(building.IsInside());
  EXPECT_EQ(Shown(*house), "010111");
  Core::FindVariable("v_interior")->SetInt(1);
  // The phase is drawn once; later checks just add 500 to the due time.
  EXPECT_EQ(random.GetCount(), 1u);
  Core::g_CurrentRandom = saved;

  eEvent gone;
  gone.id = Helper::kEventWorldGone;
  Helper::Edifices().HandleEvent(gone);
  EXPECT_TRUE(Helper::Edifices().empty());
}

TEST_F(Edifices, TheMapBlockNamesTheEntitiesByIdentifierAndWarnsOncePerMissingOne) {
  auto scene = tRef<eScene>(new eScene(), kAdoptRef);
  // The scene is held by the local reference, and the current scene is set back to null before
  // that reference ends.
  Scene::SetCurrent(scene.Get());
  eGameEntity* house = Place(kHouse, Vec3::Zero);
  eGameEntity* shed = Place(kHouse, Vec3(200, 0, 0));
  house->SetLayer(1);
  shed->SetLayer(1);
  Scene::RegisterEntity(house, true);
  Scene::RegisterEntity(shed, true);
  const uint16_t houseId = house->GetId();
  const uint16_t shedId = shed->GetId();

  const auto load = [](const std::string& text) { MissionTests::LoadHelperBlock(text); };
  char text[128];
  // Identifiers are known only after registration, so the text is built here. It mixes hexadecimal
  // and decimal, names a missing entity twice and writes the building's name with a capital.
  std::snprintf(text, sizeof text, "{edifice {House {entities 0x%x 0x7777 %d 0x7777}} {empty}}", houseId, shedId);
  {
    CoreTests::eWarnings warnings;
    load(text);
    EXPECT_EQ(warnings.Count("Edifice item failed: entity 0x7777 not found"), 1u);
  }
  ASSERT_EQ(Helper::Edifices().size(), 2u);
  eEdifice& building = *Helper::Edifices().Find("house");
  // Missing entities leave no gap: shed is third in the text but gets index 1.
  ASSERT_EQ(building.GetEntityCount(), 2u);
  EXPECT_EQ(building.GetEntity(1), shed);

  const auto saved = [] {
    return IoTests::Written([](eSDLWriter& writer) { Helper::Save(writer, Helper::kPartMap); });
  };
  char expected[128];
  // Saving writes the name in lower case and both identifiers in hexadecimal, without the missing
  // ones. The building without entities keeps its block.
  std::snprintf(expected, sizeof expected,
                "{edifice\r\n\t{house\r\n\t\t{entities 0x%x 0x%x}\r\n\t}\r\n\t{empty}\r\n}\r\n", houseId, shedId);
  EXPECT_EQ(saved(), expected);
  // The mission part holds no buildings.
  EXPECT_EQ(IoTests::Written([](eSDLWriter& writer) { Helper::Save(writer, Helper::kPartMission); }), "");

  building.RemoveEntity(0);
  // An index past the end is ignored; shed has moved up to index 0 by then.
  building.RemoveEntity(5);
  EXPECT_EQ(building.GetEntity(0), shed);

  // The fixture releases the entities only in TearDown, after the local scene has gone, so they
  // have to be unregistered while it is still current.
  Scene::RegisterEntity(house, false);
  Scene::RegisterEntity(shed, false);
  Scene::SetCurrent(nullptr);
}

}  // namespace
