// The gatherers and filter terms of advanced selections: where each gatherer
// looks and in which order, and what each term accepts and how it reads.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/quant_control.h"
#include "dda/value_list.h"
#include "entity/game_entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "math/box3.h"
#include "mission/selection/selection_advanced.h"
#include "mission/selection/selection_filter.h"
#include "mission/selection/selection_properties.h"
#include "mission/tests/selection_fixture.h"
#include "mission/unit_services.h"
#include "scene/id_registries.h"
#include "scene/players.h"
#include "scene/scene_storage.h"

namespace {

using Helper::Selection::eFilterTerm;
using Helper::Selection::eFilterTerms;
using MissionTests::eActorEntity;
using MissionTests::ReadInto;

// Extends the selection world with short ways to build a single term or a whole rule from text,
// and undoes the global bindings that tests make. A term can be asked directly through Matches, or
// take part in a rule whose groups gather and filter entities.
class SelectionFilters : public MissionTests::eSelectionWorld {
 protected:
  void TearDown() override {
    // Bound functions capture locals of their test, some by reference, and the services outlive
    // it, so a leftover binding could reach dead variables. The common base pointer lets one loop
    // unbind calls of different signatures. A test that binds another service adds it here or
    // unbinds it itself, as the last test does.
    for (Core::eServiceBase* call : std::initializer_list<Core::eServiceBase*>{
             &Helper::VitalityCalls().isDeadOrDying, &Helper::BrainCalls().getSquad, &Helper::BrainCalls().getCommander,
             &Helper::BrainCalls().getControlMode, &Helper::BrainCalls().isRunningOrder,
             &Helper::ComponentCalls().getComponents, &Helper::ChassisCalls().getMovementType,
             &Helper::CoverCalls().isInCover, &Helper::CoverCalls().getCoverName,
             &Helper::InventoryCalls().getGroundItem}) {
      call->Unbind();
    }
    // Player relations are global as well, and one test below writes into them.
    Scene::ResetPlayers();
    eSelectionWorld::TearDown();
  }

  // A term of the keyword read from its block's content.
  static std::unique_ptr<eFilterTerm> Term(const char* keyword, const std::string& content = "") {
    // An unknown keyword gives null, which is reported here and returned. With empty content
    // nothing is read, so the term keeps the values it was constructed with; several cases rely on
    // that to test the defaults.
    std::unique_ptr<eFilterTerm> term(eFilterTerms::Create(keyword));
    EXPECT_NE(term, nullptr) << keyword;
    if (term && !content.empty()) ReadInto(*term, content);
    return term;
  }
  // The entities a rule selects (the rule's own text after the source).
  std::vector<eGameEntity*> Advanced(const std::string& items) {
    // The rule stays in a local because its selector belongs to it and must live until Selected
    // has finished.
    auto owner = Rule("{source advanced} " + items);
    return Selected(owner->selector);
  }
  // A thing that carries the tag.
  eGameEntity* Tagged(const char* tag, float x = 0.0f) {
    eGameEntity* thing = Thing(x, 0.0f);
    eTags tags;
    tags.AddName(tag);
    thing->SetTags(tags);
    return thing;
  }
};

TEST_F(SelectionFilters, TheZoneGathererSeesAnEntrantAtTheNextRefresh) {
  LoadHelpers(R"({zone "circle" {Name "field"} {position 0 0 0} {Radius 100}})");
  eActorEntity* walker = Soldier(1, 500.0f, 0.0f);
  const std::string rule = "{group {select {zone {zone \"field\"}}}}";
  // The list of actors inside a zone is refreshed by time, so the test sets the clock itself. The
  // query at 1000 finds the walker outside, and moving it to 20, well within the radius of 100,
  // changes nothing until a refresh is due, which it is at 1250.
  Core::GetQuantControl().SetTime(1000);
  EXPECT_TRUE(Advanced(rule).empty());
  Mat34 world = Mat34::Identity;
  world.T = Vec3(20.0f, 0.0f, 0.0f);
  walker->MoveOwner(world);
  EXPECT_TRUE(Advanced(rule).empty()) << "the inside list is not due";
  Core::GetQuantControl().SetTime(1250);
  EXPECT_EQ(Advanced(rule), std::vector<eGameEntity*>{walker});
  // An unknown zone name gives an empty selection with either gatherer, not an error.
  EXPECT_TRUE(Advanced("{group {select {zone {zone \"nowhere\"}} {zone_ex {zone \"nowhere\"}}}}").empty());
}

TEST_F(SelectionFilters, TheZoneExGathererAsksTheSpatialStorageAtOnce) {
  const Box3 map(Vec3(-1000, -1000, -100), Vec3(1000, 1000, 100));
  // The storage needs bounds before entities are placed; the x positions used below, from -600 to
  // 500, all lie within them.
  Scene::GetSpatialStorage(0).Init(map);
  LoadHelpers(R"({zone "circle" {Name "field"} {position 0 0 0} {Radius 100}})");
  tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(
      R"({game_entity {Skeleton {Bone "body"}} {Volume "body" {Bone "body"} {Box 2 2 4} {Position 0 0 2}}
          {Body {Proper Body Sensible}}})");
  tRef<eGameEntity> crate = EntityTests::GameCopyOf(*prototype);
  // Each move places the crate, announces the change and refreshes it, so that the query that
  // follows works with the new position.
  auto placeAt = [&crate](float x) {
    const Vec3 at(x, 0.0f, 0.0f);
    crate->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    crate->NotifyTransform();
    crate->Refresh();
  };
  placeAt(500.0f);
  const std::string rule = "{group {select {zone_ex {zone \"field\"}}}}";
  EXPECT_TRUE(Advanced(rule).empty());
  // The clock is never advanced here, unlike in the zone test: moving from 500 to 50 is enough for
  // the crate to be selected by the next query.
  placeAt(50.0f);
  EXPECT_EQ(Advanced(rule), std::vector<eGameEntity*>{crate.Get()}) << "no actor, seen at once";
  EXPECT_TRUE(Advanced("{group {select {zone {zone \"field\"}}}}").empty()) << "the inside list holds actors";
  placeAt(-600.0f);
  EXPECT_TRUE(Advanced(rule).empty());
  // The crate and then its prototype are released while the storage is still set up; only
  // afterwards is the storage cleared.
  crate = nullptr;
  prototype = nullptr;
  Scene::GetSpatialStorage(0).Clear();
}

TEST_F(SelectionFilters, EachEntityIsTakenOnceWhereItFirstPassesAGroupsFilter) {
  Unit(1);
  eActorEntity* marked = Unit(2);
  Unit(3);
  eTags tags;
  tags.AddName("marked");
  marked->SetTags(tags);
  // The first group turns 1 and 3 away; the second takes them after 2, and
  // offers 2 again, which stays where it was; the third offers all again.
  const auto taken = Advanced(
      "{group {select {mids {mids 3 1 2}}} {include {tag {tag \"marked\"}}}}"
      "{group {select {mids {mids 3 2 1 3}}}}"
      "{group {select {mids {mids 1 2 3}}}}");
  // The first group is offered 3 1 2 and keeps 2. The second is offered 3 2 1 3 and adds 3, then
  // 1, passing over 2 and the repeated 3. Nothing is left for the third. Being turned away by one
  // group's filter thus does not bar an entity from a later group.
  EXPECT_EQ(Mids(taken), (std::vector<int>{2, 3, 1}));
}

TEST_F(SelectionFilters, IdSquadAndTagGatherersFindTheirEntities) {
  eGameEntity* twelve = Thing(0.0f, 0.0f);
  twelve->SetLayer(1);
  twelve->SetId(12);
  Scene::RegisterEntity(twelve, true);
  ASSERT_EQ(Scene::FindEntity(12), twelve);
  // Identifiers are read as decimal or, after 0x, as hexadecimal, and characters after the digits
  // are ignored. 65548 is 65536 + 12, so it also reaches entity 12: only the low 16 bits count.
  const struct {
    const char* text;
    bool found;
  } ids[] = {{"12", true},    {"0x0c", true}, {"0X0C", true}, {"12abc", true},
             {"65548", true}, {"", false},    {"13", false}};
  for (const auto& c : ids) {
    const auto found = Advanced(std::string("{group {select {id {id \"") + c.text + "\"}}}}");
    EXPECT_EQ(found, c.found ? std::vector<eGameEntity*>{twelve} : std::vector<eGameEntity*>{}) << c.text;
  }
  // A second entity read with 12 was given a free identifier: 12 in the
  // file it came from now names it, as every other identifier read does.
  eGameEntity* moved = Thing(1.0f, 0.0f);
  moved->SetLayer(1);
  moved->SetId(12);
  Scene::RegisterEntity(moved, true);
  ASSERT_NE(moved->GetId(), 12);
  EXPECT_EQ(Advanced("{group {select {id {id \"12\"}}}}"), std::vector<eGameEntity*>{moved});
  // Both registrations are undone, because the registry is shared and would otherwise still list
  // these entities afterwards.
  Scene::RegisterEntity(moved, false);
  Scene::RegisterEntity(twelve, false);

  eActorEntity* a = Soldier(1);
  eActorEntity* b = Soldier(2);
  // The squad lists soldier 2 before soldier 1, and the gatherer keeps that order. A squad entry
  // without a name and one with an unknown name add nothing, and "Alpha" matches regardless of
  // case.
  Squad("alpha", {b->AsActor(), a->AsActor()});
  EXPECT_EQ(Mids(Advanced("{group {select {squad {name \"Alpha\"}} {squad} {squad {name \"beta\"}}}}")),
            (std::vector<int>{2, 1}));

  eGameEntity* first = Tagged("crate", 1.0f);
  Tagged("barrel");
  eGameEntity* second = Tagged("crate", 2.0f);
  // The same tag serves as gatherer and as filter. The crates come in the order in which they were
  // made, not by position or name, and the barrel between them is left out.
  EXPECT_EQ(Advanced("{group {select {tag {tag \"crate\"}}} {include {tag {tag \"crate\"}}}}"),
            (std::vector<eGameEntity*>{first, second}));
}

TEST_F(SelectionFilters, InventoryItemsComeBoxAfterBoxUnderTheEnclosingFilter) {
  eActorEntity* first = Soldier(1);
  eActorEntity* second = Soldier(2);
  eGameEntity* rifle = Tagged("ammo");
  eGameEntity* bread = Tagged("food");
  eGameEntity* shells = Tagged("ammo");
  auto item = [](eGameEntity* entity) {
    Helper::eBoxItem held;
    held.entity = entity;
    return held;
  };
  boxes_[first] = {item(rifle), item(bread)};
  // A box item may have no entity of its own; such an entry is passed over, and the shells after
  // it are still gathered.
  boxes_[second] = {item(nullptr), item(shells)};
  // The inner rule decides whose boxes are opened and in which order: soldier 2 first, giving the
  // shells, then soldier 1 with rifle and bread. The soldiers themselves are not part of the
  // result.
  const std::string gatherer = "{inventory_items {from_entities {source advanced} {group {select {mids {mids 2 1}}}}}}";
  EXPECT_EQ(Advanced("{group {select " + gatherer + "}}"), (std::vector<eGameEntity*>{shells, rifle, bread}));
  // The nested run's end puts the enclosing filter and list back.
  EXPECT_EQ(Advanced("{group {select " + gatherer + " {mids {mids 1}}} {include {tag {tag \"ammo\"}}}}"),
            (std::vector<eGameEntity*>{shells, rifle}));
  // Exclusion keeps the bread, and then soldier 1 from the second gatherer. If the nested run had
  // left its own list or filter in place, that soldier would be missing here or would go to the
  // wrong list.
  EXPECT_EQ(Advanced("{group {select " + gatherer + " {mids {mids 1}}} {exclude {tag {tag \"ammo\"}}}}"),
            (std::vector<eGameEntity*>{bread, first}));
  // An inner rule that selects waypoints yields no entities, hence no boxes to look into.
  EXPECT_TRUE(Advanced("{group {select {inventory_items {from_entities {source waypoint}}}}}").empty());
}

TEST_F(SelectionFilters, StateTermsTestEveryBitTheyHold) {
  eActorEntity* deadMember = Soldier(1);
  eActorEntity* deadAlone = Soldier(2);
  eActorEntity* member = Soldier(3);
  eGameEntity* thing = Thing(0.0f, 0.0f);
  // A made-up address that is good only for being different from null. The functions bound below
  // return it or ignore it, so nothing in this test may read through it.
  static auto* squad = reinterpret_cast<Actor::eSquad*>(0x40);
  Helper::VitalityCalls().isDeadOrDying.Bind(
      [=](const eGameEntity* entity) { return entity == deadMember || entity == deadAlone; });
  Helper::BrainCalls().getSquad.Bind(
      [=](const eGameEntity* entity) { return entity == deadMember || entity == member ? squad : nullptr; });
  Helper::BrainCalls().getCommander.Bind([=](const Actor::eSquad*) { return member->AsActor(); });
  // All states named must hold at once: "dead in_squad" leaves only the dead member. Unknown words
  // are skipped, no state at all accepts everything, and letter case does not matter. New entities
  // count as discovered, the plain thing included.
  const struct {
    const char* state;
    std::vector<bool> accepted;  // the dead member, the dead loner, the member, the thing
  } cases[] = {
      {"", {true, true, true, true}},
      {"dead in_squad", {true, false, false, false}},
      {"IN_SQUAD unknown", {true, false, true, false}},
      {"commander", {false, false, true, false}},
      {"discovered", {true, true, true, true}},
  };
  for (const auto& c : cases) {
    auto term = Term("state", std::string("{state \"") + c.state + "\"}");
    std::vector<bool> accepted;
    for (eGameEntity* entity : std::vector<eGameEntity*>{deadMember, deadAlone, member, thing}) {
      accepted.push_back(term->Matches(entity));
    }
    EXPECT_EQ(accepted, c.accepted) << c.state;
  }
  // The description lists states in a fixed order, whatever the order and case in which they were
  // written.
  EXPECT_EQ(Term("state", "{state \"in_squad DEAD\"}")->Describe(), "dead in_squad");
}

TEST_F(SelectionFilters, PlayersAndRelationsFollowTheDiplomacy) {
  // Player 1 regards 2 as an enemy and 3 as neutral. The relation cases below all look from player
  // 1, so they read these two cells and player 1's relation to itself, which is ally.
  Scene::Players().Cell(1, 2) = Scene::RelationEnemy;
  Scene::Players().Cell(1, 3) = Scene::RelationNeutral;
  Soldier(1, 0.0f, 0.0f, 1);
  Soldier(2, 0.0f, 0.0f, 2);
  Soldier(3, 0.0f, 0.0f, 3);
  Thing(0.0f, 0.0f);
  // A quoted player is a name and an unquoted one a position counted from one, so "2" and 3 mean
  // the same player. A term without a player, a relation or a known team matches nobody, and
  // excluding by it therefore keeps all three soldiers.
  const struct {
    const char* filter;
    std::vector<int> mids;
  } cases[] = {
      {"{include {player {player \"2\"}}}", {2}},
      {"{include {player {player 3}}}", {2}},  // one-based index
      {"{include {player}}", {}},
      {"{exclude {player}}", {1, 2, 3}},
      {"{include {player {player \"-\"}}}", {}},
      {"{include {relation {relation enemy} {player \"1\"}}}", {2}},
      {"{include {relation {relation ally} {player \"1\"}}}", {1}},
      {"{include {relation {relation 1} {player \"1\"}}}", {3}},
      {"{include {relation {player \"1\"}}}", {}},
      {"{include {team {team \"red\"}}}", {}},
      {"{exclude {team {team \"red\"}}}", {1, 2, 3}},
  };
  for (const auto& c : cases) {
    // These groups have no select block, so the filter is applied to what a group is offered by
    // default.
    EXPECT_EQ(Mids(Advanced(std::string("{group ") + c.filter + "}")), c.mids) << c.filter;
  }
  // A player beyond the count in force reads back.
  auto far = Term("player", "{player \"10\"}");
  // The name is kept although that many players are not in force, and it is written out again as
  // "10", so reading and saving loses nothing.
  EXPECT_EQ(static_cast<Helper::Selection::eSF_Player&>(*far).player, 10);
  EXPECT_NE(MissionTests::PackedText(*far).find("{player \"10\"}"), std::string::npos);
  // An index the list cannot hold reads as none, as an unknown name does,
  // instead of a player whose written entry would read back as none.
  for (const char* index : {"-1", "19", "300"}) {
    auto beyond = Term("player", std::string("{player ") + index + "}");
    // 255 stands for no player. Position 19 would be player 18, one past the last position
    // accepted, which the check after this loop pins down: 18 gives player 17.
    EXPECT_EQ(static_cast<Helper::Selection::eSF_Player&>(*beyond).player, 255) << index;
  }
  EXPECT_EQ(static_cast<Helper::Selection::eSF_Player&>(*Term("player", "{player 18}")).player, 17);
}

TEST_F(SelectionFilters, ComponentMasksMatchBrokenOrDestroyedPartsCaseIncluded) {
  eActorEntity* tank = Soldier(1);
  // Captured by reference in the binding below, so each row changes the state of the ring and the
  // gun without binding again; the hull stays at 1 throughout.
  int32_t ringState = 0;
  // The gun's name has capitals: masks compare with it as it stands.
  Helper::ComponentCalls().getComponents.Bind([&ringState](const eGameEntity*) {
    return std::vector<Helper::eComponentState>{{"hull", 1}, {"turret_ring", ringState}, {"Main_Gun", ringState}};
  });
  // Broken accepts states 1 and 2, destroyed only 2. One fitting mask is enough: "gun" fits no
  // whole name, but "*ring" does. The hull at state 1 is not destroyed even in the row where the
  // ring is at 2.
  const struct {
    const char* keyword;
    const char* masks;
    int32_t ring;
    bool matches;
  } cases[] = {
      {"broken_components", "\"turret*\"", 1, true},
      {"broken_components", "\"turret*\"", 2, true},
      {"broken_components", "\"turret*\"", 0, false},
      {"destroyed_components", "\"turret*\"", 1, false},
      {"destroyed_components", "\"turret*\"", 2, true},
      {"broken_components", "\"Turret*\"", 1, false},
      {"broken_components", "\"gun\" \"*ring\"", 1, true},
      {"destroyed_components", "\"hull\"", 2, false},
      {"broken_components", "", 0, true},
      {"broken_components", "\"Main_Gun\"", 1, true},
      {"destroyed_components", "\"Main*\"", 2, true},
      {"broken_components", "\"*_Gun\"", 0, false},
      {"broken_components", "\"main*\"", 1, false},
      {"destroyed_components", "\"main_gun\"", 2, false},
  };
  for (const auto& c : cases) {
    ringState = c.ring;
    auto term = Term(c.keyword, std::string("{masks ") + c.masks + "}");
    EXPECT_EQ(term->Matches(tank), c.matches) << c.keyword << " " << c.masks << " " << c.ring;
  }
  // The bound function would report broken parts for this entity as well; the term turns it away
  // for not being an actor.
  EXPECT_FALSE(Term("broken_components")->Matches(Thing(0.0f, 0.0f))) << "no actor";
}

TEST_F(SelectionFilters, WithItemLooksAtTheFirstMatchingItemOfTheBox) {
  eActorEntity* soldier = Soldier(1);
  Helper::eBoxItem rifle;
  rifle.stuffTags.AddName("rifle");
  rifle.fillingTags.AddName("ammo_762");
  Helper::eBoxItem rounds;
  rounds.stuffTags.AddName("ammo_762");
  rounds.amount = 3;
  // Copied before filling and mounted are set, so the plain rifle stays empty and unmounted while
  // the tags are the same for both.
  Helper::eBoxItem loaded = rifle;
  loaded.filling = 5;
  loaded.mounted = true;
  // Filled holds if the rifle has filling of its own, or if the box has another item whose tags
  // fit the rifle's filling tags, as the rounds do. Amounts are compared with min inclusively:
  // three rounds meet 3 but not 4. A term without a type never matches.
  const struct {
    const char* term;
    std::vector<Helper::eBoxItem> box;
    bool matches;
  } cases[] = {
      {"{type existance} {item \"rifle\"} {filled}", {rifle, rounds}, true},
      {"{type existance} {item \"rifle\"} {filled}", {rifle}, false},
      {"{type existance} {item \"rifle\"} {filled}", {loaded}, true},
      {"{type existance} {item \"rifle\"}", {rifle}, true},
      {"{type existance} {item \"knife\"}", {rifle}, false},
      {"{type using} {item \"rifle\"}", {rifle, loaded}, false},  // the first one only
      {"{type using} {item \"rifle\"}", {loaded, rifle}, true},
      {"{type amount} {item \"ammo_762\"} {min 3}", {rifle, rounds}, true},
      {"{type amount} {item \"ammo_762\"} {min 4}", {rifle, rounds}, false},
      {"{type amount} {min 1}", {rifle}, true},  // no tags: the first item
      {"{item \"rifle\"}", {rifle}, false},
  };
  for (const auto& c : cases) {
    // The box is replaced in each row, and its order matters: with the plain rifle in front, the
    // mounted one behind it is not considered.
    boxes_[soldier] = c.box;
    EXPECT_EQ(Term("with_item", c.term)->Matches(soldier), c.matches) << c.term;
  }
  auto none = Term("with_item");
  static_cast<Helper::Selection::eSF_WithItem&>(*none).item.AddName("rifle");
  // Nothing was read into this term, so the type's place before the colon stays empty.
  EXPECT_EQ(none->Describe(), ":rifle");
  EXPECT_EQ(Term("with_item", "{type amount} {item \"a\" \"b\"} {min 2}")->Describe(), "amount:a b");
}

TEST_F(SelectionFilters, KindOrderCoverAndStuffTermsAskTheirOwners) {
  eActorEntity* soldier = Soldier(1);
  eGameEntity* thing = Thing(0.0f, 0.0f);
  tRef<eGameEntity> tank = EntityTests::ParseGameEntity(R"({game_entity {Props "Tank" "vehicle"}})");
  // The bound functions answer for any entity, so where the thing is refused for movement or
  // cover, the refusal comes from the term itself and not from the service.
  Helper::ChassisCalls().getMovementType.Bind([](const eGameEntity*) { return int32_t{1}; });
  Helper::BrainCalls().isRunningOrder.Bind(
      [](const eGameEntity*, const std::string& order) { return order == "attack"; });
  Helper::CoverCalls().isInCover.Bind([](const eGameEntity*) { return true; });
  Helper::CoverCalls().getCoverName.Bind([](const eGameEntity*) { return eTag("wall"); });
  // Tags are filled in even when the answer is false, which shows that the answer decides: the
  // soldier is refused although medkit was written for it.
  Helper::InventoryCalls().getGroundItem.Bind([thing](const eGameEntity* entity, eTags& tags) {
    tags.AddName("medkit");
    tags.AddName("small");
    return entity == thing;
  });
  // Entities start out discovered, so the flag has to be taken away to get a case that fails.
  thing->SetFlag(eGameEntity::FlagDiscovered, false);
  const struct {
    const char* keyword;
    const char* content;
    eGameEntity* entity;
    bool matches;
  } cases[] = {
      {"prop", "{prop \"tank\"}", tank.Get(), true},
      {"prop", "{prop \"car\"}", tank.Get(), false},
      {"prop", "{prop \"tank\"}", thing, false},
      {"movement_type", "{type CRAWL}", soldier, true},
      {"movement_type", "{type squat}", soldier, false},
      {"movement_type", "{type none}", soldier, false},
      {"movement_type", "{type crawl}", thing, false},
      {"order", "attack", soldier, true},
      {"order", "defend", soldier, false},
      {"cover", "", soldier, true},
      {"cover", "{name \"wall\"}", soldier, true},
      {"cover", "{name \"ditch\"}", soldier, false},
      {"cover", "", thing, false},
      {"entity_stuff", "{id \"medkit\"}", thing, true},
      {"entity_stuff", "", thing, true},
      {"entity_stuff", "{id \"medkit\" \"large\"}", thing, false},
      {"entity_stuff", "", soldier, false},
      {"discovered", "", soldier, true},
      {"discovered", "", thing, false},
      {"mids", "{mids 4 1}", soldier, true},
      {"mids", "{mids 4}", soldier, false},
  };
  // Every tag asked for must be present, so medkit with large fails on an item tagged medkit and
  // small. For mids one match is enough: 4 1 accepts soldier 1.
  for (const auto& c : cases) {
    EXPECT_EQ(Term(c.keyword, c.content)->Matches(c.entity), c.matches) << c.keyword << " " << c.content;
  }
}

TEST_F(SelectionFilters, ZoneTermsTestActorsByTheirGroundCircleAndOthersByPosition) {
  LoadHelpers(R"({zone "circle" {Name "field"} {position 0 0 0} {Radius 100}})");
  auto term = Term("zone", "{zone \"Field\"}");
  // The soldier's centre is 5 beyond the radius of 100, yet it counts as inside; a plain thing at
  // the same place does not, since only its position is tested.
  EXPECT_TRUE(term->Matches(Soldier(1, 105.0f, 0.0f))) << "its circle touches";
  EXPECT_FALSE(term->Matches(Thing(105.0f, 0.0f)));
  EXPECT_TRUE(term->Matches(Thing(95.0f, 0.0f)));
  EXPECT_FALSE(Term("zone", "{zone \"nowhere\"}")->Matches(Thing(0.0f, 0.0f)));
  // The soldier whose circle touches the zone counts as inside for the rule as well, so the
  // exclusion removes it.
  EXPECT_EQ(Mids(Advanced("{group {exclude {zone {zone \"field\"}}}}")), std::vector<int>{});
}

TEST_F(SelectionFilters, TermsDescribeThemselves) {
  const struct {
    const char* keyword;
    const char* content;
    const char* text;
  } cases[] = {
      {"zone", "{zone \"Camp\"}", "Z:camp"},
      {"mids", "{mids 3 12}", "3 12"},
      {"tag", "{tag \"t\"}", "\"t\""},
      {"player", "{player \"2\"}", "<c(green)>P2</c>"},
      {"relation", "{relation ENEMY}", "Enemy"},
      {"relation", "", ""},
      {"prop", "{prop \"car\"}", "P:car"},
      {"discovered", "", ""},
      {"state", "{state \"commander dead\"}", "dead commander"},
      {"broken_components", "{masks \"a*\" \"b\"}", "broken a*;b"},
      {"destroyed_components", "{masks \"a\"}", "destroyed a"},
      {"movement_type", "{type swim}", "Mt:swim"},
      {"movement_type", "", "Mt:none"},
      {"entity_stuff", "{id \"x\" \"y\"}", "x y"},
      {"cover", "{name \"wall\"}", "wall"},
      {"team", "{team \"red\"}", "red"},
      {"order", "\"attack\"", "attack"},
  };
  // An unset relation describes itself as empty text, whereas an unset movement type says none.
  // Names come out in lower case, and states in their fixed order.
  for (const auto& c : cases) {
    EXPECT_EQ(Term(c.keyword, c.content)->Describe(), c.text) << c.keyword;
  }
  // Keywords are matched with their case, unlike most names within a term.
  EXPECT_EQ(eFilterTerms::Create("Zone"), nullptr);
  DDA::eBrowseItems kinds;
  eFilterTerms().ListNewItemNames(kinds);
  // The fifteen keywords in the table above and with_item make up the sixteen kinds. Adding or
  // removing a kind means changing this number.
  EXPECT_EQ(kinds.Size(), 16u);
}

}  // namespace

namespace {

TEST_F(SelectionFilters, TheEditorOffersZonesTagsKindsAndPlayersByName) {
  LoadHelpers(R"({zone "circle" {Name "b"}} {zone "circle" {Name "a"}})");
  Tagged("crate");
  auto entries = [](const DDA::eParamHints& hints) {
    // The list is returned by reference, so its texts are copied out before another query is made.
    const DDA::eBrowseItems& list = DDA::GetValueList(hints, 0);
    std::vector<std::string> texts;
    for (size_t i = 0; i < list.Size(); ++i) texts.emplace_back(list.Text(i));
    return texts;
  };
  // The zones were loaded as b, then a, but are offered sorted. The empty entry comes first and is
  // there even when no name is known, as the cover list below shows.
  EXPECT_EQ(entries(Helper::Selection::ZoneNameHints(true)), (std::vector<std::string>{"", "a", "b"}));
  EXPECT_EQ(entries(Helper::Selection::TagNameHints(true)), (std::vector<std::string>{"", "crate"}));
  EXPECT_EQ(entries(Helper::Selection::PropTagHints(true)).size(), 5u);
  Helper::SquadCalls().names.Bind([] { return std::vector<eTag>{eTag("alpha")}; });
  EXPECT_EQ(entries(Helper::Selection::SquadNameHints(true)), (std::vector<std::string>{"", "alpha"}));
  // This service is not in the list that TearDown unbinds, so it is released here, once the squad
  // names have been read.
  Helper::SquadCalls().names.Unbind();
  EXPECT_EQ(entries(Helper::Selection::CoverNameHints(true)), (std::vector<std::string>{""}));
}

}  // namespace
