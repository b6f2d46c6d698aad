/*
 * Builds a small world for mine tests and runs orders in it quant by quant. SetUp writes
 * descriptions, stuffs and an animation into the game folder, loads them, and binds the scene's
 * registration so that registered entities are kept in spawned. The builders then add engineers, a
 * crewed truck, lying mines and the two kinds of field; the references they return point to
 * objects the fixture holds until TearDown. Quant and Run drive one order together with the
 * animations, the inventory operations and the game time, which the order needs in order to
 * progress.
 */
#include "actor/tests/mine_fixture.h"

#include <algorithm>

#include "actor/tests/fsm_test_support.h"
#include "bone/animation_system.h"
#include "bone/tests/anm_writer.h"
#include "core/quant_control.h"
#include "dda/handlers.h"
#include "dda/server.h"
#include "entity/extenders/mine_extender.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/placer.h"
#include "entity/services.h"
#include "geometry/bounding_area.h"
#include "io/repository.h"
#include "items/box.h"
#include "items/inventory.h"
#include "items/item.h"
#include "items/location.h"
#include "items/manager.h"
#include "items/stuff.h"
#include "items/stuff_object.h"
#include "math/box3.h"
#include "scene/play/play_services.h"
#include "scene/scene_storage.h"

namespace ActorTests {

namespace {

// Reaches the protected kind setter through a pointer to member.
struct eEngineerKind : eActor {
  // Named through the derived type, as protected access demands. The pointer's own type belongs to
  // the class that declares SetKind, so it can be applied to a plain eActor.
  static constexpr auto kSetKind = &eEngineerKind::SetKind;
};

eTags Tags(const char* text) {
  eTags tags;
  tags.FromString(text, ' ');
  return tags;
}

}  // namespace

// The order matters: the files are written first, then mounted, then the descriptions and stuffs
// are read from them.
void eMineFixture::SetUp() {
  IoTests::GameFolderTest::SetUp();
  // A body in the area storage, so that a laying field finds a mine laid
  // in its cell.
  Scene::GetSpatialStorage(0).Init(Box3(Vec3(-1000, -1000, -100), Vec3(2000, 2000, 100)));
  Write("entity/minebody.def", R"({game_entity {Tag "mine"} {Skeleton {Bone "body"}}
      {Volume "body" {Bone "body"} {Box 2 2 1} {Position 0 0 0.5}} {Body {Proper Body Sensible}}
      {Extender "stuff"} {Extender "mine"}})");
  // The laying animations: two frames each, a few quanta.
  BoneTests::eAnmWriter squat;
  // Two frames for one bone: the right hand goes down from height 10 to 4.
  squat.Header(2, {"right_hand"});
  squat.Compact(0, 1).Record(0, 0x1).Position(Vec3(0, 0, 10));
  squat.Compact(1, 1).Record(0, 0x1).Position(Vec3(0, 0, 4));
  Write("anim/squat.anm", squat.Bytes());
  Write("set/stuff/dummy_checker", "{item}");
  // The mine names the body written above, which is what stands in the world when the item is
  // shown. The rock names no entity and serves as an item that is no mine.
  Write("set/stuff/mine", R"({item {Entity "minebody"} {Inventory {Size 1 1} {Weight 1}}})");
  Write("set/stuff/rock", R"({item {Inventory {Size 1 1} {Weight 1}}})");
  IO::Repository::Clear();
  IO::MountResources("", -1);
  Entity::Raw::Init();
  Stuff::Init();
  // Both bindings capture the fixture, so TearDown has to unbind them before it goes.
  Entity::SceneCalls().registerEntity.Bind([this](eEntity* entity, bool) { spawned.emplace_back(entity); });
  Scene::IdentityCalls().getSourceIdentity.Bind([this](const eEntity*) { return &identity; });
}

// Takes things down from the users to what they use: entities and units first, then the prototypes
// the units were spawned from, and the stuffs and descriptions last. Each object is shut down
// before its reference is dropped.
void eMineFixture::TearDown() {
  Scene::IdentityCalls().getSourceIdentity.Unbind();
  for (const tRef<eEntity>& entity : spawned) entity->Shutdown();
  spawned.clear();
  refreshed_.clear();
  for (const tRef<eGameEntity>& mine : mines_) mine->Shutdown();
  mines_.clear();
  for (const tRef<eActor>& unit : units_) unit->Shutdown();
  units_.clear();
  prototypes_.clear();
  Entity::SceneCalls().registerEntity.Unbind();
  Scene::GetSpatialStorage(0).Clear();
  Stuff::Deinit();
  Entity::Raw::eDescs::Clear(true);
  IoTests::GameFolderTest::TearDown();
}

// The box text is a list of item entries for a box of 4 x 2 cells; an empty string gives an empty
// box. The unit is made human by adding the kind bit, which leaves its other kind bits as they
// are.
eActor& eMineFixture::Engineer(const Vec3& at, const std::string& box, uint8_t player) {
  const std::string text = R"({actor {Skeleton {Bone "right_hand"}
        {Animation {sequence "squat_repair_1" {file "/anim/squat.anm"} {speed 0.1}}
                   {sequence "squat_repair_2" {file "/anim/squat.anm"} {speed 0.1}}}}
      {Extender "inventory" {box {size 4 2} {weight 10} )" + box + R"(} {hand_right}} {Brain "actor"}})";
  // The prototype is kept in a list of its own, so it outlives the unit spawned from it.
  prototypes_.push_back(ReadDescription(text));
  EXPECT_NE(prototypes_.back(), nullptr) << text;
  units_.push_back(Spawn(*prototypes_.back()));
  eActor& engineer = *units_.back();
  (engineer.*eEngineerKind::kSetKind)(static_cast<uint8_t>(engineer.GetKind() | eEntity::KindHuman));
  engineer.ChangePlayer(player);
  tRef<eScriptedChassis> chassis = world.GiveChassis(engineer);
  chassis->speed = 10000.0f;  // there within a quant
  // Hand reach (1.5 x 30 + 1) over the whole fixture zone.
  chassis->unitRadius = 30.0f;
  world.Place(engineer, at);
  return engineer;
}

// Takes at most 8 mines, since the box has 4 x 2 cells.
eActor& eMineFixture::Truck(const Vec3& at, int mines) {
  std::string box;
  // Fills the box row by row: the sixth mine, i = 5, goes to cell 1 1. A ninth would get cell 0 2,
  // below the last row.
  for (int i = 0; i < mines; ++i) box += "{item \"mine\" {cell " + std::to_string(i % 4) + " " + std::to_string(i / 4) + "}}";
  // A door on each side from which both places are reached at once.
  const std::string text = R"({actor {Skeleton {Bone "body"
          {Bone "entry_l" {Position 0 -30 0} {Orientation 0 1 0 -1 0 0 0 0 1}}
          {Bone "entry_r" {Position 0 30 0} {Orientation 0 -1 0 1 0 0 0 0 1}}}}
      {Extender "inventory" {box {size 4 2} {weight 100} )" + box + R"(}}
      {Placer {Crew 1} {Place "driver"} {Place "cargo"}}
      {Boarder {Door "entry_l"} {Door "entry_r"} {Link "entry_l" "driver"} {Link "entry_r" "driver"}
               {Link "entry_l" "cargo"} {Link "entry_r" "cargo"}}
      {Brain "actor"}})";
  prototypes_.push_back(ReadDescription(text));
  units_.push_back(Spawn(*prototypes_.back()));
  eActor& truck = *units_.back();
  truck.ChangePlayer(2);
  world.GiveChassis(truck);
  world.Place(truck, at);
  // Place 0 is the driver and place 1 the cargo, in the order of the description. Engineer() adds
  // to units_ while truck is in use; that moves only the references in the list, not the actor
  // itself.
  for (int place = 0; place < 2; ++place) {
    eActor& crew = Engineer(at, "");
    // Gives the crew the mids 11 and 12, so that a test can tell them apart.
    crew.SetMid(static_cast<uint16_t>(11 + place));
    EXPECT_TRUE(truck.GetPlacer().TakePlace(&crew, place));
  }
  return truck;
}

eGameEntity& eMineFixture::LyingMine(const Vec3& at, bool armed, uint8_t player) {
  eStuffObject data;
  data.stuff = Stuff::Find(Tags("mine"), false);
  data.amount = 1;
  auto* item = new Inventory::eItem(data);
  eGameEntity* entity = item->ShowInWorld(nullptr);
  EXPECT_NE(entity, nullptr);
  // Only the position is set, and at the exact height given. The orientation is passed as null.
  entity->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
  entity->NotifyTransform();
  // Arming goes through the "mined" property by its path, then the miner's player is recorded. For
  // an unarmed mine the player argument is not used.
  if (armed) {
    DDA::eValue mined;
    DDA::eValueTraits<bool>::Store(mined, true);
    DDA::Set(*MineOf(*entity), DDA::ePath("mined"), mined, &typeid(bool));
    MineOf(*entity)->SetMiner(player);
  }
  return *entity;
}

tRef<Helper::Mining::eLayingField> eMineFixture::LayingField() {
  tRef<Helper::Mining::eLayingField> field(new Helper::Mining::eLayingField(2, 0), kAdoptRef);
  field->Fill(eBoundingBox2(Vec2(200, 200), Vec2(250, 250)), "fixture");
  // Checks the number of cells here, so that a change in how the zone is divided shows up in the
  // fixture first.
  EXPECT_EQ(field->GetCells().size(), 4u);
  return field;
}

tRef<Helper::Defusing::eScavengingField> eMineFixture::ScavengingField() {
  tRef<Helper::Defusing::eScavengingField> field(new Helper::Defusing::eScavengingField(2), kAdoptRef);
  for (const Vec3& at : {Vec3(300, 300, 0), Vec3(340, 300, 0)}) {
    // Each cell refers to its mine by entity. The two mines lie 40 apart along x.
    field->GetCells().emplace_back().mine.Set(&LyingMine(at));
  }
  return field;
}

// The order of the steps counts. An operation the order starts gets its first pass in the same
// quant, but the order can see it finished only in its next update. Time advances last, so the
// order and the operations of one quant share the same time.
int32_t eMineFixture::Quant(Order::eOrder& order) {
  // The scene refreshes what was spawned before its next quant: a dropped
  // mine's body enters the area storage.
  // (What a test let go of may be gone, its address another's.)
  std::erase_if(refreshed_, [this](const eEntity* entity) {
    return std::none_of(spawned.begin(), spawned.end(), [entity](const tRef<eEntity>& kept) { return kept.Get() == entity; });
  });
  for (const tRef<eEntity>& entity : spawned) {
    // An entity is refreshed once, in the first quant after it was spawned.
    if (std::find(refreshed_.begin(), refreshed_.end(), entity.Get()) != refreshed_.end()) continue;
    refreshed_.push_back(entity.Get());
    entity->Refresh();
  }
  // Every unit's animation moves on, not just that of the order's owner, since a truck's crew may
  // be the ones at work.
  for (const tRef<eActor>& unit : units_) unit->GetAnimationSystem().NextQuant();
  const int32_t result = order.Update();
  for (const tRef<eActor>& unit : units_) Inventory::GetManager(unit.Get()).RunOperations();
  world.Advance(Core::GetQuantControl().GetQuantStep());
  return result;
}

// Returns the order's result as soon as it stops running, or -1 when the limit is used up first.
// With a limit of 0 the order is never updated.
int32_t eMineFixture::Run(Order::eOrder& order, int limit) {
  for (int i = 0; i < limit; ++i) {
    const int32_t result = Quant(order);
    if (result != Order::eOrder::Running) return result;
  }
  return -1;
}

// Each search goes on from the place found before, which is what ends the loop. It counts places
// in the box, not amounts, so a stack counts as one; a unit without a box gives 0.
int32_t eMineFixture::CountInBox(const eActor& unit, const char* tags) {
  Inventory::eBox* box = Inventory::GetBox(&unit);
  if (!box) return 0;
  Inventory::eLocation location;
  location.InitBox(box);
  int32_t count = 0;
  while (location.FindInBox(Tags(tags))) ++count;
  return count;
}

// Null when the entity has no extender of that tag or it is of another class.
Entity::eMineExtender* eMineFixture::MineOf(eGameEntity& entity) {
  return dynamic_cast<Entity::eMineExtender*>(entity.FindExtender(eTag("mine")));
}

}  // namespace ActorTests
