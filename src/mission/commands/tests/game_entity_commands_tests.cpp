// What the game-entity commands do when they run: entities removed in
// selection order, taken out of their places, given a function call or an
// interaction event, their tags, activity, impregnability and marks
// changed, containers filled and emptied place by place, units sent to
// board the first vehicle in reach.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/quant_control.h"
#include "core/tags.h"
#include "entity/extenders/structure.h"
#include "entity/game_entity/linker.h"
#include "entity/placement/placer.h"
#include "mission/commands/game_entity_commands.h"
#include "mission/commands/tests/command_doubles.h"
#include "mission/commands/tests/command_run_support.h"
#include "mission/commands/tests/every_parameter_texts.h"
#include "mission/objects/zones.h"
#include "mission/tests/helper_block_text.h"
#include "testsupport/core/log_capture.h"

namespace game_entity_commands_tests {

using CommandTests::eFakeActor;

// The remove events every recording unit received, as mission ids in order.
std::vector<uint16_t>& Removed() {
  // One list serves all recording units, since the order between units is what matters. It
  // outlives each test, so the fixture's SetUp empties it.
  static std::vector<uint16_t> removed;
  return removed;
}

// A unit that records its remove event and declares the function
// "test/Gear".
class eRecordingUnit : public eFakeActor {
 public:
  // The id is noted before the base class acts on the event, and the event is then passed on, so
  // the unit is still removed as usual.
  void HandleEvent(eEntityEvent& event) override {
    if (event.kind == EventRemove) Removed().push_back(record.id);
    eFakeActor::HandleEvent(event);
  }
  // The group "test" and the function "Gear" together form the path "test/Gear" that "rt_function"
  // calls. DeclareFunction answers FunctionExecute when the current request runs this function;
  // for other requests the declaration only makes the name known.
  void DDA_Handle() override {
    eFakeActor::DDA_Handle();
    if (DDA::BeginGroup("test")) {
      if (DDA::DeclareFunction("Gear", nullptr) == DDA::FunctionExecute) {
        // The type asked for must be the one registered under "test/Gear", as its gear field
        // already holds the argument from the mission text.
        gears.push_back(DDA::FunctionObject<CommandTests::eTestGear>()->gear);
      }
      // EndGroup pairs only with a BeginGroup that returned true, so it stays inside the
      // condition.
      DDA::EndGroup();
    }
  }
  // One value for each execution, in order of the calls; empty means the function never ran.
  std::vector<int> gears;
};

// Adds to the command world what these commands reach outside themselves: board orders and
// interaction events become short texts that tests compare, and linked units are noted so that
// they can be released at the end.
class GameEntityCommands : public CommandTests::eCommandWorld {
 protected:
  void SetUp() override {
    CommandTests::eCommandWorld::SetUp();
    Removed().clear();
    // Turns a board order into text, for example "board 5 gunner". The vehicle's id is found by
    // going from the entity to its actor, and Orders() later shows the ordered unit's id in front.
    Helper::OrderMakerCalls().newBoard.Bind([this](eGameEntity* vehicle, const eTag& place) {
      return Order("board " + std::to_string(Fake(Scene::ActorCalls().fromEntity(vehicle)).record.id) + " " +
                   place.GetText());
    });
    // Keeps the entity's id and the event name, for example "1 burn", instead of playing the
    // interaction.
    Helper::InteractionCalls().raise.Bind([this](eGameEntity* entity, const eTag& event) {
      raised_.push_back(std::to_string(dynamic_cast<eFakeActor*>(entity)->record.id) + " " + event.GetText());
    });
  }
  void TearDown() override {
    // The bound function captures this fixture, so it is removed before the fixture goes away.
    Helper::InteractionCalls().raise.Unbind();
    // Links are undone before the base class clears its world, while the units and their parents
    // still exist. Only units made by Crew are listed here, so a test that links a unit should
    // make it that way.
    for (eFakeActor* unit : placed_) {
      if (unit->IsLinked()) unit->GetLinker().SetLink(nullptr, Entity::eLinker::LinkNone);
    }
    CommandTests::eCommandWorld::TearDown();
  }
  Helper::eRegisteredCommand& Run(const std::string& text) { return runner_.Run(text); }
  // Does by hand what is needed for a selector to find a unit of this class by id: the record gets
  // its entity and id first, and only then is the unit registered.
  eRecordingUnit* Recording(uint16_t mid, float x = 0.0f, float y = 0.0f) {
    auto* unit = Place(new eRecordingUnit(), x, y);
    unit->SetHuman(true);
    unit->record.entity = unit;
    unit->record.id = mid;
    Scene::RegisterEntity(unit, true);
    return unit;
  }
  // A vehicle with places of the names.
  eFakeActor* Container(uint16_t mid, std::initializer_list<const char*> names) {
    // Places are added in the order of the names, so "driver" in {"driver", "gunner"} is place 0,
    // both for TakePlace and in the text of Occupants.
    eFakeActor* vehicle = Vehicle(mid);
    Entity::ePlacer& placer = vehicle->CreatePlacer();
    for (const char* name : names) {
      Entity::ePlacer::ePlace place;
      place.name = eTag(name);
      placer.AddPlace(place);
    }
    return vehicle;
  }
  eFakeActor* Crew(uint16_t mid) {
    eFakeActor* unit = Soldier(mid);
    placed_.push_back(unit);
    return unit;
  }
  // A bone of the name on the entity's skeleton (made when it has none).
  static void GiveBone(eGameEntity& entity, const char* name) {
    // The reference takes over the count that new gives and drops it on return; from then on the
    // attached skeleton keeps the bone.
    tRef<eBone> bone(new eBone(), kAdoptRef);
    bone->SetTag(eTag(name));
    bone->AttachTo(&entity.GetOrCreateSkeleton());
  }
  // Each place's occupant's mission id, "-" for none.
  static std::string Occupants(const eGameEntity& container) {
    // Places are listed in index order, so four places with only the second taken by unit 11 read
    // "- 11 - -". A container without places gives an empty text, which differs from one whose
    // places are all free.
    std::string text;
    for (const Entity::ePlacer::ePlace& place : container.GetPlacer().GetPlaces()) {
      const auto* occupant = dynamic_cast<const eFakeActor*>(place.GetOccupant());
      text += (text.empty() ? "" : " ") + (occupant ? std::to_string(occupant->record.id) : std::string("-"));
    }
    return text;
  }

  CommandTests::eCommandRunner runner_;
  // Units that may be linked, not owned here; TearDown walks them.
  std::vector<eFakeActor*> placed_;
  std::vector<std::string> raised_;
};

// The ids are selected as 3 1 2, which is neither the order of creation nor of size, so sorting or
// walking the world would be noticed.
TEST_F(GameEntityCommands, DeleteRemovesEveryEntityInSelectionOrder) {
  for (uint16_t mid : {1, 2, 3}) Recording(mid);
  Run("{delete {selector {mids 3 1 2}}}");
  EXPECT_EQ(Removed(), (std::vector<uint16_t>{3, 1, 2}));
}

// Each row runs on a fresh soldier, so no row sees the changes of another. In the second row "x"
// is both removed and added and remains, which shows that removal comes first; the other order
// would leave only "y".
TEST_F(GameEntityCommands, EntityStateChangesTagsMarksImpregnabilityAndActivity) {
  const struct {
    const char* parameters;
    const char* tags;  // the tags after, the unit starting with "x y"
    // 0 is the state of an untouched unit; the word "full" gives 2.
    int32_t impregnability;
    bool examined;
    // A new soldier starts discovered and not examined, so only the row that sets both marks
    // expects otherwise.
    bool discovered;
    bool hidden;
  } cases[] = {
      {"{tag_add \"x\"}", "x y", 0, false, true, false},
      {"{tag_remove \"x\"} {tag_add \"x\"}", "x y", 0, false, true, false},
      {"{tag_remove \"x\"}", "y", 0, false, true, false},
      {"{impregnability full}", "x y", 2, false, true, false},
      {"{examined on} {discovered off}", "x y", 0, true, false, false},
      {"{inactive on}", "x y hidden", 0, false, true, true},
  };
  uint16_t mid = 1;
  for (const auto& one : cases) {
    eFakeActor* unit = Soldier(mid);
    eTags tags;
    tags.FromString("x y", ' ');
    unit->SetTags(tags);
    Run("{entity_state {selector {mids " + std::to_string(mid) + "}} " + one.parameters + "}");
    EXPECT_EQ(unit->GetTags().ToString(' '), one.tags) << one.parameters;
    EXPECT_EQ(unit->GetImpregnability(), one.impregnability) << one.parameters;
    EXPECT_EQ(unit->HasFlag(eGameEntity::FlagExamined), one.examined) << one.parameters;
    EXPECT_EQ(unit->HasFlag(eGameEntity::FlagDiscovered), one.discovered) << one.parameters;
    // Inactivity shows twice: as this state and as the extra "hidden" tag in the row's expected
    // tags.
    EXPECT_EQ(unit->HasState(eEntity::StateHidden), one.hidden) << one.parameters;
    ++mid;
  }
}

// The zone keeps a list that its own Update rebuilds, so a command's effect on it appears only
// with the next refresh. The test steps the clock by hand to separate the two moments.
TEST_F(GameEntityCommands, AnInactiveUnitLeavesItsZoneAtTheNextRefreshAndComesBackWhenActiveAgain) {
  MissionTests::LoadHelperBlock(R"({zone "circle" {Name "field"} {position 0 0 0} {Radius 100}})");
  Helper::eZone* field = Helper::eZones::Instance().Find(Helper::eRemapableId(std::string_view("field")));
  ASSERT_NE(field, nullptr);
  // Standing 50 from the centre of a circle of radius 100, the unit is inside throughout, so only
  // its activity can change the list.
  eFakeActor* unit = Soldier(3, 50.0f, 0.0f);
  // Builds the list anew on each call, so every check sees the zone as it is then.
  const auto inside = [field] {
    std::vector<eGameEntity*> units;
    for (const SoftLink<eGameEntity>& entry : field->GetInside()) units.push_back(entry.Get());
    return units;
  };
  const std::vector<eGameEntity*> justTheUnit{unit};
  // Refreshed at once, then at most every quarter of a second.
  Core::GetQuantControl().SetTime(1000);
  field->Update();
  ASSERT_EQ(inside(), justTheUnit);

  Run("{entity_state {selector {mids 3}} {inactive on}}");
  EXPECT_EQ(inside(), justTheUnit) << "listed until the refresh";
  // 1250 is exactly 250 ms after the refresh at 1000, the shortest step at which the zone
  // refreshes again; 1500 below is the next one.
  Core::GetQuantControl().SetTime(1250);
  field->Update();
  EXPECT_TRUE(inside().empty());
  // The direct question agrees with the list: an inactive unit does not count as inside even at
  // the same spot.
  EXPECT_FALSE(field->Contains(unit));

  Run("{entity_state {selector {mids 3}} {inactive off}}");
  Core::GetQuantControl().SetTime(1500);
  field->Update();
  EXPECT_EQ(inside(), justTheUnit);
}

TEST_F(GameEntityCommands, ACrewMemberIsNotHiddenNorShown) {
  eFakeActor* tank = Container(1, {"driver"});
  eFakeActor* driver = Crew(2);
  ASSERT_TRUE(tank->GetPlacer().TakePlace(driver, 0));
  // The state is read after the unit took its place, and the command then asks for the opposite.
  // Without that the command could ask for what already holds, and the unchanged state would prove
  // nothing.
  const bool hidden = driver->HasState(eEntity::StateHidden);
  const std::string tags = driver->GetTags().ToString(' ');
  CoreTests::eWarnings warnings;
  Run(std::string("{entity_state {selector {mids 2}} {inactive ") + (hidden ? "off" : "on") + "}}");
  EXPECT_EQ(warnings.Count("Changing inactive state for linked entity"), 1u);
  EXPECT_EQ(driver->HasState(eEntity::StateHidden), hidden);
  EXPECT_EQ(driver->GetTags().ToString(' '), tags);
}

// The steps build on each other, each starting from the places the one before left, so their order
// matters.
TEST_F(GameEntityCommands, LinkerFillsTheNamedOrMaskedPlacesAndUnlinkEmptiesThemAll) {
  eFakeActor* tank = Container(1, {"gunner1", "driver", "gunner2", "commander"});
  for (uint16_t mid : {11, 12, 13, 14}) Crew(mid);
  // Two units are offered for one named place: 11 takes it and 12 stays out.
  Run("{linker {selector {mids 1}} {entities {mids 11 12}} {place {type specific} {name \"driver\"}}}");
  EXPECT_EQ(Occupants(*tank), "- 11 - -");
  Run("{linker {selector {mids 1}} {entities {mids 11 12 13 14}} {place {type mask} {name \"gun*\"}}}");
  // 11 is linked already; 12 and 13 take the gunner places, 14 stays out.
  EXPECT_EQ(Occupants(*tank), "12 11 13 -");
  // Without a place given, a unit goes to whatever is free, here only "commander".
  Run("{linker {selector {mids 1}} {entities {mids 14}}}");
  EXPECT_EQ(Occupants(*tank), "12 11 13 14");
  // With entities named, unlinking frees just those; the next command names none and empties the
  // whole container.
  Run("{linker {selector {mids 1}} {action unlink} {entities {mids 11}}}");
  EXPECT_EQ(Occupants(*tank), "12 - 13 14");
  Run("{linker {selector {mids 1}} {action unlink}}");
  EXPECT_EQ(Occupants(*tank), "- - - -");
  // Link with the default entities does nothing.
  Run("{linker {selector {mids 1}}}");
  EXPECT_EQ(Occupants(*tank), "- - - -");
}

// One command meets four trailers: one with its cannon at 0 that must be switched to 1, one
// already at 1, one linked elsewhere and one far away.
TEST_F(GameEntityCommands, TrailersAreHitchedToTheTractorsHookAfterTheirCannonIsSwitchedToMoving) {
  eFakeActor* tractor = Vehicle(1, 0.0f, 0.0f);
  GiveBone(*tractor, "link2");
  eFakeActor* gun = Crew(2);
  gun->cannon = 0;
  eFakeActor* moving = Crew(3);
  moving->cannon = 1;
  eFakeActor* linked = Crew(4);
  linked->cannon = 2;
  // Linked before the command runs, so it must keep both its parent and its cannon state 2.
  linked->CreateLinker().SetLink(moving, Entity::eLinker::LinkInside);
  eFakeActor* far = Crew(5);
  for (eFakeActor* trailer : {gun, moving, linked, far}) GiveBone(*trailer, "link1");
  // Far from the tractor's hook: the command hitches without the distance
  // check.
  Mat34 world = Mat34::Identity;
  world.T = Vec3(5000.0f, 0.0f, 0.0f);
  far->MoveOwner(world);
  far->NotifyTransform();
  // Makes sure the bone really moved with its unit; otherwise the far trailer would stand near the
  // hook and the missing distance check would go untested.
  ASSERT_GT(far->GetSkeleton()->FindBone(eTag("link1"))->GetWorldMatrix().T.x, 4000.0f);
  Run("{linker {selector {mids 1}} {entities {mids 2 3 4 5}} {place {type trailer}}}");
  EXPECT_EQ(gun->cannon, 1);
  EXPECT_EQ(moving->cannon, 1);
  for (eFakeActor* trailer : {gun, moving, far}) {
    EXPECT_EQ(trailer->GetLinker().GetParent(), tractor) << trailer->record.id;
    EXPECT_EQ(trailer->GetLinker().GetLinkKind(), Entity::eLinker::LinkHitched) << trailer->record.id;
    EXPECT_EQ(trailer->GetLinker().GetParentBoneName(), eTag("link2")) << trailer->record.id;
    EXPECT_EQ(trailer->GetLinker().GetOwnBoneName(), eTag("link1")) << trailer->record.id;
  }
  // A unit linked already is not taken.
  EXPECT_EQ(linked->cannon, 2);
  EXPECT_EQ(linked->GetLinker().GetParent(), moving);

  // Unlinking the trailers at the default takes none; a named one is
  // unhitched where it stands.
  Run("{linker {selector {mids 1}} {action unlink} {place {type trailer}}}");
  EXPECT_EQ(gun->GetLinker().GetParent(), tractor);
  // Naming unit 2 frees it alone, and without a place type in the command.
  Run("{linker {selector {mids 1}} {action unlink} {entities {mids 2}}}");
  EXPECT_EQ(gun->GetLinker().GetParent(), nullptr);
  EXPECT_EQ(gun->GetLinker().GetLinkKind(), Entity::eLinker::LinkNone);
  EXPECT_EQ(moving->GetLinker().GetParent(), tractor);

  // Without a hook there is nothing to hitch to.
  Vehicle(6);
  // The gun was unhitched above and vehicle 6 has no "link2" bone, so the missing hook is all that
  // keeps the gun free.
  Run("{linker {selector {mids 6}} {entities {mids 2}} {place {type trailer}}}");
  EXPECT_EQ(gun->GetLinker().GetParent(), nullptr);
}

TEST_F(GameEntityCommands, FlexibleLinkingPutsEachUnitIntoAPlaceOfTheStructure) {
  eFakeActor* bridge = Vehicle(1);
  GiveBone(*bridge, "attach");
  // The extender is what makes the bridge a structure; vehicle 4 goes without it to show the
  // refusal.
  bridge->GetOrCreateExtender(eTag("structure"));
  eFakeActor* crate = Crew(2);
  eFakeActor* barrel = Crew(3);
  eFakeActor* plain = Vehicle(4);
  CoreTests::eWarnings warnings;
  // Vehicle 4 comes first in the selection, so both units are refused there, giving two warnings,
  // and must still be free for the bridge afterwards.
  Run("{linker {selector {mids 4 1}} {entities {mids 2 3}} {place {type flexible}}}");
  // A container without a structure takes nothing and says so, once per
  // unit.
  EXPECT_EQ(warnings.Count("Link to structure failed: "), 2u);
  EXPECT_TRUE(plain->GetLinker().GetChildren().empty());
  for (eFakeActor* part : {crate, barrel}) {
    EXPECT_EQ(part->GetLinker().GetParent(), bridge) << part->record.id;
    EXPECT_EQ(part->GetLinker().GetLinkKind(), Entity::eLinker::LinkPlace) << part->record.id;
    const Entity::eStructureBone* bone = Entity::eStructureBone::Find(part);
    ASSERT_NE(bone, nullptr) << part->record.id;
    EXPECT_EQ(bone->GetRoot(), bridge) << part->record.id;
  }
  const Entity::ePlacer& placer = bridge->GetPlacer();
  // The bridge started without named places. One is made for each unit linked, numbered from 0 in
  // the order of the entities.
  ASSERT_EQ(placer.Size(), 2u);
  EXPECT_EQ(placer.GetPlaces()[0].name, eTag("editor_flexible_0"));
  EXPECT_EQ(placer.GetPlaces()[1].name, eTag("editor_flexible_1"));
  EXPECT_TRUE(placer.GetPlaces()[0].Has(Entity::ePlacer::FlagFlexible));
  EXPECT_EQ(Occupants(*bridge), "2 3");

  // Unlinking the flexible places frees them all.
  Run("{linker {selector {mids 1}} {action unlink} {place {type flexible}}}");
  // The places remain after their units leave, so the text is "- -" and not empty.
  EXPECT_EQ(Occupants(*bridge), "- -");
  EXPECT_EQ(crate->GetLinker().GetParent(), nullptr);
  EXPECT_EQ(barrel->GetLinker().GetParent(), nullptr);
}

TEST_F(GameEntityCommands, UnlinkTakesAUnitOutOfItsPlace) {
  eFakeActor* tank = Container(1, {"driver", "gunner"});
  eFakeActor* driver = Crew(2);
  ASSERT_TRUE(tank->GetPlacer().TakePlace(driver, 0));
  // The tank is selected too, though it sits in no place itself; its turn changes nothing.
  Run("{unlink {selector {mids 2 1}}}");
  EXPECT_EQ(Occupants(*tank), "- -");
  EXPECT_FALSE(driver->IsLinked());
}

TEST_F(GameEntityCommands, BoardTakesTheFirstVehicleWithinTheRadius) {
  eFakeActor* soldier = Soldier(1, 0.0f, 0.0f);
  Vehicle(5, 0.0f, 500.0f);
  // The distance from the soldier is about 84.9, the root of 60² + 60², which lies between the two
  // radii tried below, 100 and 50.
  Vehicle(6, 60.0f, 60.0f);
  Helper::eRegisteredCommand& command = runner_.Command("{board {vehicle {mids 5 6}} {place \"gunner\"}}");
  auto& board = dynamic_cast<Helper::eCmd_board&>(command);
  // The target is filled by hand and passed to ExecuteOn directly, so that the radius can be
  // changed between runs of one command.
  Helper::eCommandTarget target;
  target.entity = soldier;
  target.actor = soldier->AsActor();
  // Both vehicles qualify here, and 5 is taken as the first in the list although 6 is nearer.
  board.ExecuteOn(target);
  // Vehicle 5 at 500 is now out of reach, so the search goes on to 6.
  target.radius = 100.0f;
  board.ExecuteOn(target);
  // Neither vehicle is within 50, so this run gives no order.
  target.radius = 50.0f;
  board.ExecuteOn(target);
  // Not an actor: skipped.
  target.actor = nullptr;
  // Under a radius of 50 there would be no order even for an actor, so it is changed before the
  // run without one.
  target.radius = 0.0f;
  board.ExecuteOn(target);
  EXPECT_EQ(Orders(), (std::vector<std::string>{"1 board 5 gunner", "1 board 6 gunner"}));
  for (const CommandTests::eUnitCall& call : calls_) EXPECT_EQ(call.flags, 1u);
}

TEST_F(GameEntityCommands, EffectIsRaisedOnActiveEntitiesOnly) {
  Soldier(1);
  eFakeActor* hidden = Soldier(2);
  hidden->SetInactive(true);
  CoreTests::eWarnings warnings;
  // The inactive unit is selected first, so the test also shows that skipping it does not end the
  // command for the rest.
  Run("{effect {selector {mids 2 1}} {effect \"burn\"}}");
  EXPECT_EQ(raised_, std::vector<std::string>{"1 burn"});
  EXPECT_EQ(warnings.Count("Can't call effect \"burn\" for inactive entity : "), 1u);
}

TEST_F(GameEntityCommands, AFunctionCallSkipsAnEntityWithoutTheFunction) {
  Soldier(1);
  eRecordingUnit* geared = Recording(2);
  CoreTests::eWarnings warnings;
  // Unit 1 lacks the function and comes first: it costs a warning, and the call still reaches unit
  // 2 with its argument.
  Run("{rt_function {selector {mids 1 2}} {call \"test/Gear\" {gear 3}}}");
  EXPECT_EQ(warnings.Count("Function \"test/Gear\" not found in "), 1u);
  EXPECT_EQ(geared->gears, std::vector<int>{3});
}

}  // namespace game_entity_commands_tests
