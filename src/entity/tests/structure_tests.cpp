// Structures: the root's places and parts, fix points and hold groups,
// crushing and the checks that follow it, blasts, flexible parts, the
// place properties, what is saved, and the reading errors.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/quant_control.h"
#include "dda/path.h"
#include "dda/server.h"
#include "dda/value.h"
#include "entity/extenders/structure.h"
#include "entity/placement/placer.h"
#include "entity/services.h"
#include "entity/spawn.h"
#include "entity/tests/placement_test_support.h"
#include "geometry/interaction_info.h"
#include "geometry/line_trace_request.h"
#include "geometry/physics_calls.h"
#include "script/tagged_flags.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"

namespace {

using Entity::ePlacer;
using Entity::eStructureBone;
using Entity::eStructureRoot;

// Stands for the number the event table gives "check_structure". SetUp registers it, each part's
// GetCheckHandler is expected to return it, and Destroy picks bindings by it.
constexpr int32_t kCheckHandler = 7;

// A bridge: two piers standing on the ground and a deck resting on both; a
// "tower" place whose bone the model lacks.
constexpr char kBridge[] = R"({game_entity
  {Skeleton {Bone "Left" {Position -20 0 10}} {Bone "right" {Position 20 0 10}} {Bone "top" {Position 0 0 30}}}
  {Extender "structure" {place "left" "Pier"} {place "right" "pier"} {place "top" "deck" "pier"} {place "tower"}}})";
constexpr char kPier[] = R"({game_entity {Skeleton {Bone "base" {Bone "fix_foot"}}}})";
// The deck's fix bones lie 20 to either side of its base, so with the deck at the "top" bone they
// come to x -20 and 20, the same x as the feet of the two piers. One entry of under_ therefore
// answers for a pier's foot and for the deck's end above it.
constexpr char kDeck[] =
    R"({game_entity {Skeleton {Bone "base" {Bone "fix_l" {Position -20 0 0}} {Bone "fix_r" {Position 20 0 0}}}}})";

// Fixture that plays the game rules around a structure: SetUp writes the descriptions and binds
// the interaction and line trace services to lambdas which only record or look things up. A test
// sets under_ to say what the fix bones rest on, then drives the structure with Destroy and
// QuantAt and reads bindings_, raised_ and flags_ for the outcome. No recorded event is acted on,
// so a "crush_structure" leads to nothing more unless the test calls Destroy itself.
class Structure : public EntityTests::PlacementTest {
 protected:
  void SetUp() override {
    PlacementTest::SetUp();
    Write("entity/bridge.def", kBridge);
    Write("entity/pier.def", kPier);
    Write("entity/deck.def", kDeck);
    Write("entity/crate.def", R"({game_entity {Skeleton {Bone "lid"}}})");
    Write("entity/cellar.def", R"({game_entity {Skeleton {Bone "c"}} {Extender "land_patch"}})");
    // The place has a single name, which serves both as the bone to look for and as the
    // description to spawn, here the land patch above.
    Write("entity/cellar_house.def",
          R"({game_entity {Skeleton {Bone "cellar"}} {Extender "structure" {place "cellar"}}})");
    Describe();
    // The number has to be known before a bridge is spawned, since the parts take their check
    // handler while they are put into their places.
    services_.events["check_structure"] = kCheckHandler;
    Entity::eInteractionCalls& rules = Entity::InteractionCalls();
    // Keeps the handler and position of each binding in place of the rules, so that Destroy can
    // later run the very binding the part asked for.
    rules.bindExtender.Bind([this](Interaction::eEntityHandler* handler, int32_t index, int32_t position) {
      bindings_.push_back({EntityTests::eGameServices::Of(handler).entity, index, position});
    });
    rules.raise.Bind([this](eGameEntity* entity, const eTag& event) { raised_.emplace_back(entity, event.GetText()); });
    // The flags live in a set of handler and flag index pairs. A pair that isn't in the set reads
    // as off.
    rules.getTaggedFlag.Bind([this](const Interaction::eEntityHandler* handler, int32_t flag) {
      return flags_.count({handler, flag}) != 0;
    });
    rules.setTaggedFlag.Bind([this](Interaction::eEntityHandler* handler, int32_t flag, bool on) {
      if (on) {
        flags_.insert({handler, flag});
      } else {
        flags_.erase({handler, flag});
      }
    });
    // The probe from a fix bone hits what the test puts at its x.
    Physics::SceneCalls().runLineTrace.Bind(
        [this](const Physics::eLineTraceRequest& trace, std::vector<Physics::eTraceHitRecord>* hits) {
          // The keys are whole numbers, so the start's x is rounded: 19.9996 finds the entry for
          // 20. Height and y play no part, which means that bones on different levels with the
          // same x get the same answer.
          const auto found = under_.find(static_cast<int32_t>(std::lround(trace.GetStart().x)));
          // Without an entry the probe meets nothing at all. That differs from an entry holding
          // null, which stands for the terrain and does support the bone.
          if (found == under_.end()) return false;
          Physics::eTraceHitRecord hit;
          hit.kind = found->second ? Physics::eTraceHitRecord::kEntityVolume : Physics::eTraceHitRecord::kTerrain;
          hit.entity = found->second;
          // The caller may pass no list when it only wants to know whether something was hit.
          if (hits) hits->push_back(hit);
          return true;
        });
  }
  // The probe's lambda reads under_ through this, so it has to be unbound before the fixture is
  // gone.
  void TearDown() override {
    Physics::SceneCalls().runLineTrace.Unbind();
    PlacementTest::TearDown();
  }

  struct eBinding {
    eGameEntity* entity;
    int32_t handler;
    int32_t position;
  };

  // Spawned from its description, kept by the scene.
  eGameEntity* Make(const std::string& name) {
    // The local reference ends with this function, so the returned pointer relies on the scene's
    // own one. The cast gives null when nothing was spawned or when it isn't a game entity.
    tRef<eEntity> entity = Entity::eSpawn().SetName(name).Spawn();
    return dynamic_cast<eGameEntity*>(entity.Get());
  }
  eGameEntity* Bridge() {
    eGameEntity* bridge = Make("bridge");
    EXPECT_NE(bridge, nullptr);
    return bridge;
  }
  // The place must exist, because the index is used without a check and a missing place has none.
  // An existing but empty place gives null.
  static eGameEntity* Part(eGameEntity& structure, const char* place) {
    const ePlacer& placer = structure.GetPlacer();
    return placer.GetPlaces()[static_cast<size_t>(placer.FindPlaceIndexByTag(eTag(place)))].GetOccupant();
  }
  // Only for entities with the "structure" extender, as the result of Find is dereferenced at
  // once.
  static eStructureRoot& Root(eGameEntity& structure) { return *eStructureRoot::Find(&structure); }
  // What the rules do when a part is destroyed: run its "check_structure"
  // handler, which calls the extender bound to it.
  void Destroy(eGameEntity& part) {
    // Takes the first binding of this part for the check handler and runs it with the part itself
    // as the subject. Bindings of other parts or handlers are passed over, and a part that never
    // bound the handler fails the test instead of passing silently.
    for (const eBinding& binding : bindings_) {
      if (binding.entity != &part || binding.handler != kCheckHandler) continue;
      part.RunExtenderBinding(binding.position, binding.handler, Interaction::eInfo(&part));
      return;
    }
    ADD_FAILURE() << "no check handler bound";
  }
  // Keeps the order in which the events were raised and the repeats, so a part crushed twice would
  // show up as two entries.
  std::vector<std::string> RaisedFor(const eGameEntity& entity) const {
    std::vector<std::string> events;
    for (const auto& [who, event] : raised_) {
      if (who == &entity) events.push_back(event);
    }
    return events;
  }
  bool Flag(eGameEntity& part, const char* name) const {
    // Find doesn't register the tag. A flag nobody has added yet gives a negative index and counts
    // as off.
    const int32_t index = eTaggedFlags::Find(eTag(name));
    return index >= 0 && flags_.count({part.GetInteractionHandler(), index}) != 0;
  }
  static bool Quantable(eGameEntity& structure) { return Root(structure).HasMaskBit(Entity::eExtender::EventQuant); }
  // The clock keeps this time after the event, so what follows is stamped with it: QuantAt with
  // 5000 and then Destroy make GetLastCrush return 5000.
  static void QuantAt(eGameEntity& structure, int32_t time) {
    Core::GetQuantControl().SetTime(time);
    structure.SendExtenderEvent(Entity::eExtender::EventQuant);
  }
  static std::string Property(eStructureRoot& root, const char* name) {
    DDA::eValue value;
    if (!DDA::Get(root, DDA::ePath(name), value, &typeid(std::string))) return "<none>";
    const char* text = value.UnpackStr(&typeid(std::string));
    return text ? text : "<none>";
  }
  static bool SetProperty(eStructureRoot& root, const char* name, const char* text) {
    DDA::eValue value;
    value.PackStr(text, &typeid(std::string));
    return DDA::Set(root, DDA::ePath(name), value, &typeid(std::string));
  }

  // Guards the global quant control, whose time QuantAt changes, so one test's clock doesn't reach
  // the next.
  const CoreTests::eQuantControlState time_;
  std::vector<eBinding> bindings_;
  std::vector<std::pair<eGameEntity*, std::string>> raised_;
  std::set<std::pair<const Interaction::eEntityHandler*, int32_t>> flags_;
  // What a fix bone's probe hits by its x: null the terrain.
  std::map<int32_t, eGameEntity*> under_;
};

TEST_F(Structure, PlacesHoldTheirPartsAtTheModelsBones) {
  const CoreTests::eWarnings warnings;
  eGameEntity* bridge = Bridge();
  ASSERT_NE(bridge, nullptr);
  // The log capture has to be created before the bridge, because the warning comes while the
  // structure is being built.
  EXPECT_EQ(warnings.Count("Bone \"tower\" not found in structure"), 1u);
  const ePlacer& placer = bridge->GetPlacer();
  // The place whose bone is missing still counts, so the indices of the places match those of the
  // records below: "tower" is 3 in both.
  ASSERT_EQ(placer.Size(), 4u);
  // The model's spelling of the bone names the place; a place without
  // descriptions names the bone as its description.
  EXPECT_EQ(placer.GetPlaces()[0].name.GetText(), "left");
  EXPECT_EQ(placer.GetPlaces()[0].linkBoneName.GetText(), "left");
  EXPECT_EQ(placer.GetPlaces()[0].entityName, "pier");
  EXPECT_EQ(placer.GetPlaces()[0].flags, ePlacer::FlagAttach | ePlacer::FlagNoCollectWhenSpawn);
  // With no bone found the place has neither a name nor a link bone, but it keeps the description
  // it would have spawned.
  EXPECT_TRUE(placer.GetPlaces()[3].name.IsEmpty());
  EXPECT_TRUE(placer.GetPlaces()[3].linkBoneName.IsEmpty());
  EXPECT_EQ(placer.GetPlaces()[3].entityName, "tower");
  const std::vector<eStructureRoot::ePlaceRecord>& records = Root(*bridge).GetPlaceRecords();
  ASSERT_EQ(records.size(), 4u);
  // The record keeps all the choices of the place in their order, while only the first, "deck",
  // was spawned. The others remain available to the place property.
  EXPECT_EQ(records[2].names, (std::vector<std::string>{"deck", "pier"}));
  EXPECT_EQ(records[3].names, std::vector<std::string>{"tower"});

  // The parts were spawned, made parts of the bridge and put into their
  // places at the bones.
  for (const char* name : {"left", "right", "top"}) {
    eGameEntity* part = Part(*bridge, name);
    ASSERT_NE(part, nullptr) << name;
    const eStructureBone* bone = eStructureBone::Find(part);
    ASSERT_NE(bone, nullptr) << name;
    EXPECT_EQ(bone->GetRoot(), bridge);
    EXPECT_EQ(bone->GetCheckHandler(), kCheckHandler);
  }
  EXPECT_NEAR(Part(*bridge, "top")->GetPosition().z, 30.0f, 1e-3f);
  EXPECT_EQ(Part(*bridge, "top")->GetDescName(), "deck");
  EXPECT_TRUE(eStructureRoot::HasBones(bridge));
  EXPECT_FALSE(eStructureRoot::HasLandPart(bridge));
  // The size reaches the farthest bone; the fade covers the whole bridge.
  EXPECT_NEAR(bridge->GetGeneric()->sizeFactor, 20.0f, 1e-3f);
  EXPECT_TRUE(bridge->HasState(eEntity::StateZNearFade));
  // A refresh finds its parts where they are, and says nothing.
  const CoreTests::eWarnings again;
  bridge->Refresh();
  EXPECT_TRUE(again.Lines().empty()) << testing::PrintToString(again.Lines());

  // The bridge is grouped as a whole.
  bridge->SetState(eEntity::StateNoGroupMesh, true);
  // The state set on the bridge reaches the parts only through this call, so they group or stay
  // ungrouped together with it.
  bridge->UpdateMeshGroup();
  EXPECT_TRUE(Part(*bridge, "left")->HasState(eEntity::StateNoGroupMesh));
  EXPECT_TRUE(Part(*bridge, "top")->HasState(eEntity::StateNoGroupMesh));
}

// Checks both halves of the rule on lone parts. A part holds when at least one of its groups has
// all its fix points resting on something; otherwise it is crushed and raises the event once.
// Without declared groups, each low fix point is a group of its own and the high ones together
// make one more, provided there are at least two of them. A part with no groups at all isn't
// checked.
TEST_F(Structure, FixPointsMakeHoldGroupsAndDecideWhetherAPartHolds) {
  struct eCase {
    const char* label;
    const char* model;  // the fix bones; bone x = their place in the probe map
    const char* keys;   // the structure bone's keys
    // Each inner list holds indices of fix points, not their x, so {2, 3} means the third and
    // fourth fix bones found. A bone may belong to several groups, and a declared name without a
    // bone still takes an index.
    std::vector<std::vector<int32_t>> groups;
    std::set<int32_t> supported;  // the x of the fix bones that rest on something
    bool crushed;
  };
  // Heights of 0, 2.5 and 10 span 10, and a fifth of that is 2, so the bone at 2.5 counts as high
  // and joins the one at 10 in the group {1, 2}. With two high bones and only one resting, that
  // group fails, and the part is crushed unless a low bone rests. A declared group without names
  // has nothing that could fail, so it holds even with no support.
  const std::vector<eCase> cases = {
      {"one height, one resting",
       R"({Bone "fix1" {Position 1 0 5}} {Bone "fix2" {Position 2 0 5}})",
       "",
       {{0}, {1}},
       {2},
       false},
      {"one height, none resting",
       R"({Bone "fix1" {Position 1 0 5}} {Bone "fix2" {Position 2 0 5}})",
       "",
       {{0}, {1}},
       {},
       true},
      {"high ones hold together",
       R"({Bone "Fix1" {Position 1 0 0} {Bone "fix2" {Position 2 0 1}}}
         {Bone "fix3" {Position 3 0 10}} {Bone "fix4" {Position 4 0 10}} {Bone "other" {Position 5 0 0}})",
       "",
       {{0}, {1}, {2, 3}},
       {3, 4},
       false},
      {"just above a fifth of the span",
       R"({Bone "fix1" {Position 1 0 0}} {Bone "fix2" {Position 2 0 2.5}}
         {Bone "fix3" {Position 3 0 10}})",
       "",
       {{0}, {1, 2}},
       {1},
       false},
      {"half the high ones",
       R"({Bone "fix1" {Position 1 0 0}} {Bone "fix3" {Position 3 0 10}}
         {Bone "fix4" {Position 4 0 10}})",
       "",
       {{0}, {1, 2}},
       {4},
       true},
      {"one high one alone is no group",
       R"({Bone "fix1" {Position 1 0 0}} {Bone "fix3" {Position 3 0 10}})",
       "",
       {{0}},
       {3},
       true},
      {"declared groups reuse names",
       R"({Bone "fixa" {Position 1 0 0}} {Bone "fixb" {Position 2 0 0}})",
       R"({hold "a" "B"} {hold "b"})",
       {{0, 1}, {1}},
       {2},
       false},
      {"a missing fix bone never rests",
       R"({Bone "fixa" {Position 1 0 0}})",
       R"({hold "a" "gone"})",
       {{0, 1}},
       {1},
       true},
      {"an empty group always holds",
       R"({Bone "fixa" {Position 1 0 0}})",
       R"({hold "a"} {hold})",
       {{0}, {}},
       {},
       false},
      {"no fix bones, no check", R"({Bone "plain" {Position 1 0 0}})", "", {}, {}, false},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Without keys no extender is written in the description, so the part gets its structure bone
    // from GetOrCreateExtender and its groups are worked out from the bones alone.
    const std::string keys = *c.keys ? std::string("{Extender \"structure_bone\" ") + c.keys + "}" : "";
    const tRef<eGameEntity> prototype =
        EntityTests::ParseGameEntity(std::string("{game_entity {Skeleton ") + c.model + "} " + keys + "}");
    const tRef<eGameEntity> part = EntityTests::GameCopyOf(*prototype);
    auto& bone = static_cast<eStructureBone&>(*part->GetOrCreateExtender(eTag("structure_bone")));
    // Called by hand because no structure places this part. The groups and fix points are read
    // only after it.
    bone.Bind();
    EXPECT_EQ(bone.GetHoldGroups(), c.groups);
    under_.clear();
    // Null means terrain to the probe, so only support from the ground is tried here. Support by
    // other entities is left to the bridge tests.
    for (int32_t x : c.supported) under_[x] = nullptr;
    raised_.clear();
    bone.CheckStructure();
    EXPECT_EQ(bone.IsCrushed(), c.crushed);
    EXPECT_EQ(RaisedFor(*part), c.crushed ? std::vector<std::string>{"crush_structure"} : std::vector<std::string>{});
  }
}

// Follows one collapse along the clock: the left pier is destroyed at 5000, the deck survives the
// check at 5100 on its right end, falls at 5200 and is left alone at 5300. The structure asks for
// quanta only while it is checking, from the crush at 5000 until 7000.
TEST_F(Structure, ACrushedPartMakesTheStructureCheckTheOthersForTwoSeconds) {
  eGameEntity* bridge = Bridge();
  ASSERT_NE(bridge, nullptr);
  eGameEntity* left = Part(*bridge, "left");
  eGameEntity* right = Part(*bridge, "right");
  eGameEntity* deck = Part(*bridge, "top");
  ASSERT_TRUE(left && right && deck);
  // The crate is in the scene but isn't a part of the bridge, which is what makes it useless as
  // support later on.
  eGameEntity* crate = Make("crate");
  // The piers stand on the ground, the deck's ends on the piers.
  under_ = {{-20, nullptr}, {20, nullptr}};
  EXPECT_FALSE(Quantable(*bridge));

  QuantAt(*bridge, 5000);
  Destroy(*left);
  // The rules took the left pier away; a crate lies there now, which holds
  // up nothing of the bridge's. The deck's right end still rests.
  under_[-20] = crate;
  const eStructureBone& leftBone = *eStructureBone::Find(left);
  // Destroying the part marks it crushed and drops its fix points. No "crush_structure" is raised
  // for it, since the rules have already dealt with this part.
  EXPECT_TRUE(leftBone.IsCrushed());
  EXPECT_TRUE(leftBone.GetFixPoints().empty());
  EXPECT_TRUE(Quantable(*bridge));
  EXPECT_EQ(Root(*bridge).GetLastCrush(), 5000);
  EXPECT_TRUE(raised_.empty());
  // The checks run ten times a second.
  under_[20] = right;
  QuantAt(*bridge, 5100);
  EXPECT_FALSE(eStructureBone::Find(deck)->IsCrushed());

  // Without the right pier the deck has nothing left.
  under_.erase(20);
  QuantAt(*bridge, 5200);
  EXPECT_TRUE(eStructureBone::Find(deck)->IsCrushed());
  EXPECT_EQ(RaisedFor(*deck), std::vector<std::string>{"crush_structure"});
  EXPECT_EQ(RaisedFor(*right), std::vector<std::string>{"crush_structure"});
  EXPECT_TRUE(RaisedFor(*left).empty());
  // A crushed part is never crushed again.
  QuantAt(*bridge, 5300);
  // One event each for the deck and the right pier, with none added by the third check.
  EXPECT_EQ(raised_.size(), 2u);

  // The window is counted from the crush at 5000: at 6999 only 1999 ms have gone by, at 7000 it is
  // the full 2000 and the quanta stop. The parts crushed by the checks in between don't prolong
  // it.
  QuantAt(*bridge, 6999);
  EXPECT_TRUE(Quantable(*bridge));
  QuantAt(*bridge, 7000);
  EXPECT_FALSE(Quantable(*bridge));
}

// When the destroyed part carries "blast_one", the structure sets "blast_disable" on its other
// parts and not on the part itself. The piers keep their ground in under_ throughout, so no
// collapse mixes into the result.
TEST_F(Structure, APartThatBlastsAloneDisablesTheOthersUntilTheReset) {
  eGameEntity* bridge = Bridge();
  ASSERT_NE(bridge, nullptr);
  eGameEntity* left = Part(*bridge, "left");
  eGameEntity* right = Part(*bridge, "right");
  eGameEntity* deck = Part(*bridge, "top");
  under_ = {{-20, nullptr}, {20, nullptr}};
  QuantAt(*bridge, 1000);
  // The flags are stored by handler, so the part needs one before the flag can be set. FindOrAdd
  // registers the tag in case nobody has used it yet.
  flags_.insert({left->CreateInteractionHandler(), eTaggedFlags::FindOrAdd(eTag("blast_one"))});
  Destroy(*left);
  EXPECT_FALSE(Flag(*left, "blast_disable"));
  EXPECT_TRUE(Flag(*right, "blast_disable"));
  EXPECT_TRUE(Flag(*deck, "blast_disable"));
  // The reset comes within the second.
  QuantAt(*bridge, 2000);
  EXPECT_FALSE(Flag(*right, "blast_disable"));
  EXPECT_FALSE(Flag(*deck, "blast_disable"));

  // A part without the flag disables nothing.
  Destroy(*right);
  EXPECT_FALSE(Flag(*deck, "blast_disable"));
}

TEST_F(Structure, FlexiblePartsAreLinkedUpToAHundred) {
  eGameEntity* bridge = Bridge();
  eGameEntity* crate = Make("crate");
  eGameEntity* other = Make("crate");
  ASSERT_TRUE(bridge && crate && other);
  {
    // Only a structure takes parts.
    const CoreTests::eWarnings warnings;
    EXPECT_FALSE(eStructureRoot::Link(crate, other));
    EXPECT_EQ(warnings.Count("Link to structure failed: "), 1u) << testing::PrintToString(warnings.Lines());
    // The refused link leaves no trace on the would-be part, not even an unused structure bone.
    EXPECT_EQ(eStructureBone::Find(crate), nullptr);
  }
  ASSERT_TRUE(eStructureRoot::Link(crate, bridge));
  ePlacer& placer = bridge->GetPlacer();
  const int16_t index = placer.FindPlaceIndexByTag(eTag("editor_flexible_0"));
  ASSERT_GE(index, 0);
  // Read only before the loop below adds more places, since adding them may move the stored places
  // and leave this reference dangling.
  const ePlacer::ePlace& place = placer.GetPlaces()[static_cast<size_t>(index)];
  EXPECT_EQ(place.flags, ePlacer::FlagAttach | ePlacer::FlagFlexible | ePlacer::FlagNoCollectWhenSpawn);
  EXPECT_EQ(place.handleBoneName.GetText(), "attach");
  EXPECT_NE(place.linkBone, nullptr);
  EXPECT_EQ(place.GetOccupant(), crate);
  ASSERT_NE(eStructureBone::Find(crate), nullptr);
  EXPECT_EQ(eStructureBone::Find(crate)->GetRoot(), bridge);

  // The names in use are skipped; the hundred-and-first is refused.
  for (int i = 1; i < eStructureRoot::kMaxFlexible; ++i) {
    ePlacer::ePlace taken;
    taken.name = eTag("editor_flexible_" + std::to_string(i));
    taken.flags = ePlacer::FlagFlexible;
    (void)placer.AddPlace(taken);
  }
  const size_t before = placer.Size();
  const CoreTests::eWarnings warnings;
  EXPECT_FALSE(eStructureRoot::Link(other, bridge));
  EXPECT_EQ(warnings.Count("Flexible items count is more then 100"), 1u);
  // The refusal comes before anything is changed: no place is added and the crate gets no
  // structure bone.
  EXPECT_EQ(placer.Size(), before);
  EXPECT_EQ(eStructureBone::Find(other), nullptr);
}

TEST_F(Structure, APlacePropertyChoosesOrEmptiesThePlacesPart) {
  eGameEntity* bridge = Bridge();
  ASSERT_NE(bridge, nullptr);
  eStructureRoot& root = Root(*bridge);
  EXPECT_EQ(Property(root, "top"), "deck");
  // The reference keeps the deck alive after the structure removes it, so that its state can still
  // be read below.
  const tRef<eGameEntity> deck(Part(*bridge, "top"));

  // Empty text unlinks and removes the part and marks the place with FlagUnlinked. The flag is
  // what tells a place emptied on purpose from one waiting for its part, so the Refresh below
  // doesn't spawn the deck again.
  ASSERT_TRUE(SetProperty(root, "top", ""));
  const ePlacer::ePlace& place = bridge->GetPlacer().GetPlaces()[2];
  EXPECT_EQ(place.GetOccupant(), nullptr);
  EXPECT_TRUE(place.Has(ePlacer::FlagUnlinked));
  EXPECT_TRUE(deck->HasState(eEntity::StateRemoved));
  EXPECT_EQ(Property(root, "top"), "");
  bridge->Refresh();
  EXPECT_EQ(place.GetOccupant(), nullptr);

  // "Pier" matches one of the place's recorded names whatever its case. Choosing it clears
  // FlagUnlinked, spawns the new part and links it to the bridge, and the property then reads back
  // in lower case.
  ASSERT_TRUE(SetProperty(root, "top", "Pier"));
  eGameEntity* pier = Part(*bridge, "top");
  ASSERT_NE(pier, nullptr);
  EXPECT_FALSE(place.Has(ePlacer::FlagUnlinked));
  EXPECT_EQ(pier->GetDescName(), "pier");
  ASSERT_NE(eStructureBone::Find(pier), nullptr);
  EXPECT_EQ(eStructureBone::Find(pier)->GetRoot(), bridge);
  EXPECT_EQ(Property(root, "top"), "pier");
}

TEST_F(Structure, ALandPartIsFoundInItsPlaceOrItsDescription) {
  eGameEntity* house = Make("cellar_house");
  ASSERT_NE(house, nullptr);
  EXPECT_TRUE(eStructureRoot::HasLandPart(house));
  // Not spawned yet: the place names the description only.
  const tRef<eEntity> unspawned = Entity::eSpawn().SetName("cellar_house").SetCreateOnly().Spawn();
  ASSERT_TRUE(unspawned);
  EXPECT_EQ(dynamic_cast<eGameEntity&>(*unspawned).GetPlacer().GetPlaces()[0].GetOccupant(), nullptr);
  EXPECT_TRUE(eStructureRoot::HasLandPart(unspawned.Get()));
  // The cellar is a land patch itself but has no places, and the question is about a structure's
  // parts.
  EXPECT_FALSE(eStructureRoot::HasLandPart(Make("cellar")));
  EXPECT_FALSE(eStructureRoot::HasLandPart(nullptr));
}

TEST_F(Structure, OnlyACrushedPartSavesAndReadsBackCrushed) {
  eGameEntity* bridge = Bridge();
  ASSERT_NE(bridge, nullptr);
  eGameEntity* deck = Part(*bridge, "top");
  const auto& prototype = dynamic_cast<const eGameEntity&>(*Entity::Raw::GetPrototype("deck"));
  // Written against its own prototype, an intact part has nothing to save about the structure. The
  // search for "structure" below would find "structure_bone" as well, so it covers both extenders.
  EXPECT_EQ(EntityTests::WrittenGame(*deck, prototype).find("structure_bone"), std::string::npos);
  EXPECT_EQ(EntityTests::WrittenGame(*bridge, *Entity::Raw::GetPrototype("bridge")).find("structure"),
            std::string::npos);

  eStructureBone::Find(deck)->Crush();
  const std::string written = EntityTests::WrittenGame(*deck, prototype);
  EXPECT_NE(written.find("{crushed}"), std::string::npos) << written;
  // The copy is made from the prototype plus the saved text, as a loaded part would be. Writing it
  // again must give the same text, so nothing is lost or added on the way.
  const tRef<eGameEntity> read = EntityTests::GameCopyOf(const_cast<eGameEntity&>(prototype), written);
  const eStructureBone* bone = eStructureBone::Find(read.Get());
  ASSERT_NE(bone, nullptr);
  EXPECT_TRUE(bone->IsCrushed());
  EXPECT_EQ(EntityTests::WrittenGame(*read, prototype), written);
}

TEST_F(Structure, UnknownKeysAndSimulationAreRefused) {
  // Each extender is given a key it doesn't know: a structure bone takes "hold" and a structure
  // takes "place", so "fix" and "bone" must stop the reading with an error.
  for (const char* text : {R"({game_entity {Extender "structure_bone" {fix "a"}}})",
                           R"({game_entity {Extender "structure" {bone "a"}}})"}) {
    EXPECT_EQ(CoreTests::FatalMessage([&] { (void)EntityTests::ParseGameEntity(text); }), "unexpected token") << text;
  }
  Write("entity/moving.def",
        R"({game_entity {Simulation {Able}} {Skeleton {Bone "p"}} {Extender "structure" {place "p" "crate"}}})");
  // The descriptions were already gathered in SetUp, so they are gathered again for the one just
  // written.
  Describe();
  const CoreTests::eWarnings warnings;
  eGameEntity* moving = Make("moving");
  ASSERT_NE(moving, nullptr);
  // Simulation doesn't stop the spawning: the structure warns and switches it off, and the entity
  // is still usable.
  EXPECT_EQ(warnings.Count("simulation enabled for structure "), 1u);
  EXPECT_FALSE(moving->CanSimulate());
}

}  // namespace
