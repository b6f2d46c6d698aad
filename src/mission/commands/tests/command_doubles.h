// The doubles the command tests share: a world of game entities with fake
// actors (their id, players, flag word, abilities, tagged flags, kind, the
// brain, chassis, sensor, vitality, weaponry and cannon parts the commands
// reach), fake squads (a name, a member list, a commander, a route and what
// they were told), fake orders (each the text of how it was made), fake
// covers, and a recorder of what the commands ask of the units (every order
// handed over with its flags, every brain reset, route, weapons stop, sensor
// reset, point of interest and revival), all bound to the actors', units',
// squads', orders', cover and visibility service groups for the life of the
// fixture.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/service.h"
#include "io/sdl_writer.h"
#include "testsupport/io/text_data.h"
#include "entity/entity.h"
#include "mission/commands/services.h"
#include "mission/mine_services.h"
#include "mission/modifier_services.h"
#include "mission/squad_services.h"
#include "mission/tests/mission_actor_fixture.h"
#include "mission/unit_services.h"
#include "order/complex_order.h"
#include "order/single_order.h"
#include "entity/placement/placement_services.h"
#include "scene/actor_services.h"
#include "script/ables.h"

namespace CommandTests {

// Plain storage behind the brain services: the bound lambdas write here what a command asks for,
// and the tests read it back. The -1 defaults mean "not set", so a command that sets 0 can be told
// from one that sets nothing.
struct eFakeBrain {
  uint32_t mode = 0;  // the brain's mode word
  // Grows with each write, even of an unchanged value, so a test can tell a needless write from
  // none.
  int modeWrites = 0;
  float speed = 0.0f;
  float moveRadius = 0.0f;
  int32_t moveMode = -1;
  int32_t moveControl = -1;  // the AI-movement record's mode
  uint8_t enableOn = 0;
  // Not owned. Join sets it and Leave clears it; the Squad helper does not touch it.
  Actor::eSquad* squad = nullptr;
  Helper::eWaypointIterator* route = nullptr;
  bool human = false;  // a human brain, with the AI tendencies
  Helper::eBrainControlCalls::eTendencies tendencies;
};

// Storage behind the chassis services, in the same way as eFakeBrain. A vehicle made by the
// fixture starts with these defaults, so a test sets what it needs before running the command.
struct eFakeChassis {
  float maxSpeed = 0.0f;
  int32_t movementMode = -1;
  int32_t movementType = -1;
  uint32_t direction = 0;  // bit 5 forward forbidden, bit 6 backward
  bool vehicle = false;
  float fuel = 0.0f;
  float tank = 0.0f;
  bool managerRunning = false;
  // Counts the starts, since managerRunning alone cannot show a second start of a manager that
  // already runs.
  int managerStarts = 0;
  bool prototypeActor = true;  // the description's prototype is an actor
  float prototypeMaxSpeed = 0.0f;
};

// An actor with its parts.
class eFakeActor : public MissionTests::eActorEntity {
 public:
  uint8_t player = 255;
  // Follows player when the player is changed, but can also be set on its own.
  uint8_t maskPlayer = 255;
  uint32_t flags = 0;  // the actor flag word (0x800: never a command's target)
  Actor::eAbles abilities;
  // Kept apart from abilities: setTaggedFlag writes here and setAbles writes there. The search for
  // a selectable squad looks only at this set.
  Actor::eAbles tagged;
  // Read by three services at once: isDeadOrDying gives true, while isOperatable and isOperable
  // give false.
  bool dead = false;
  bool operable = true;    // with not dead: Actor::IsOperable
  bool commander = false;  // the brain commands its squad
  int32_t cannon = -1;     // the cannon extender's state, -1 none
  eFakeBrain brain;
  eFakeChassis chassis;
  int refreshes = 0;            // eActor::Refresh
  bool vitality = true;         // has a vitality part
  float health = 50.0f;
  float maxHealth = 100.0f;
  float energy = 50.0f;
  std::string profile = "initial";  // the sensor's unmasking profile, empty: none

  void SetHuman(bool human) {
    // Replaces the whole kind. A vehicle is the same actor without the human bit, so a command can
    // tell the two apart only by that bit.
    SetKind(human ? static_cast<uint8_t>(KindGameEntity | KindActor | KindHuman)
                  : static_cast<uint8_t>(KindGameEntity | KindActor));
  }
};

// A squad: a name and its members in order, and what it was told.
struct eFakeSquad {
  // A squad is passed to the commands as an Actor::eSquad pointer that really points here. That
  // works because the code under test only hands it back to the services, which cast it again.
  eTag name;
  std::vector<eActor*> members;
  eActor* commander = nullptr;
  // Not owned; a test points it at an iterator that must outlive the command.
  Helper::eWaypointIterator* route = nullptr;
  std::vector<std::string> told;  // "stop", "follow w", "spread 40 50", "movement 1 2"
};

// A cover of the cover base: its name and whether a unit stands on it.
struct eFakeCover {
  std::string name;
  bool occupied = false;
};

// An order of the makers' doubles: a single order whose class name is the
// text it was made with.
class eTextOrder : public Order::eSingleOrder {
 public:
  explicit eTextOrder(std::string text) : text_(std::move(text)) {}
  // The pointer belongs to the order's own string and is valid only as long as the order lives.
  const char* GetClassName() const override { return text_.c_str(); }

 private:
  std::string text_;
};

// One thing a command asked of a unit, in order: the service entry's name,
// the actor's mission id, and the order (held) and flags when it was an
// order.
struct eUnitCall {
  std::string call;
  uint16_t mid = 0;
  // Holding a reference keeps the order alive after the command has let go of its own, so Orders()
  // can still read its text.
  tRef<Order::eOrder> order = nullptr;
  uint32_t flags = 0;
};

// The fixture under the command tests. SetUp binds service entries to lambdas that read or change
// the fakes, or add to calls_; a test then places units, runs a command and compares Orders(),
// Calls() or the fields of a fake. Commands see only opaque actor, squad, cover and profile
// handles, which the lambdas turn back into the fakes. An entry bound here must also be unbound in
// TearDown.
class eCommandWorld : public MissionTests::eMissionWorld {
 protected:
  void SetUp() override {
    MissionTests::eMissionWorld::SetUp();
    Scene::eActorCalls& actors = Scene::ActorCalls();
    actors.getFlags.Bind([](const eActor* actor) { return Fake(actor).flags; });
    actors.getPlayer.Bind([](const eActor* actor) { return Fake(actor).player; });
    actors.getMaskPlayer.Bind([](const eActor* actor) { return Fake(actor).maskPlayer; });
    // Depends on dead alone. The isOperable entry of the actor controls also asks for operable, so
    // the two can differ for a living unit.
    actors.isOperatable.Bind([](const eActor* actor) { return !Fake(actor).dead; });
    actors.resetSensor.Bind([this](eActor* actor) { Record("eActor::ResetSensor", actor); });
    // Takes game entities of any kind, so the cast is checked: a building is no fake actor and
    // counts as not dead.
    Helper::VitalityCalls().isDeadOrDying.Bind([](const eGameEntity* entity) {
      auto* fake = dynamic_cast<const eFakeActor*>(entity);
      return fake != nullptr && fake->dead;
    });
    Helper::BrainCalls().getSquad.Bind([](const eGameEntity* entity) -> Actor::eSquad* {
      auto* fake = dynamic_cast<const eFakeActor*>(entity);
      return fake ? fake->brain.squad : nullptr;
    });
    // The first squad of the name wins, in order of creation, and an unknown name gives null.
    Helper::SquadCalls().findSquad.Bind([this](const eTag& name) -> Actor::eSquad* {
      for (auto& squad : squads_) {
        if (squad->name == name) return AsSquad(*squad);
      }
      return nullptr;
    });
    Helper::SquadCalls().members.Bind(
        [](const Actor::eSquad* squad) { return reinterpret_cast<const eFakeSquad*>(squad)->members; });
    Helper::SquadCalls().names.Bind([this] {
      std::vector<eTag> names;
      for (auto& squad : squads_) names.push_back(squad->name);
      return names;
    });
    // Only records. The order is not carried out and does not touch the fake brain.
    Helper::ActorOrderCalls().addOrder.Bind([this](eActor* actor, Order::eOrder* order, uint32_t flags) {
      calls_.push_back({"eActor::AddOrder", Fake(actor).record.id, tRef<Order::eOrder>(order), flags});
    });
    // The held orders of the boarders and the mine commands are counted.
    Entity::OrderCalls().addRef.Bind([](Order::eOrder* order) { order->AddRef(); });
    Entity::OrderCalls().release.Bind([](Order::eOrder* order) { order->Release(); });
    Helper::BrainControlCalls().reset.Bind([this](eActor* actor, uint32_t flags) {
      calls_.push_back({"Actor::eBrain::Reset", Fake(actor).record.id, nullptr, flags});
    });
    Helper::BrainControlCalls().endSubState.Bind(
        [this](eActor* actor) { Record("Actor::eBrainState::EndSubState", actor); });
    Helper::WeaponControlCalls().stopAll.Bind([this](eActor* actor) { Record("Actor::eWeaponry::StopAll", actor); });
    Helper::HumanCalls().revive.Bind([this](eActor* actor) { Record("eHuman::Revive", actor); });
    BindUpperDoubles();
    BindStateDoubles();
  }

  // The brain's words, the chassis, abilities, players, vitality and
  // profiles of the fake actors; complex orders are the texts of what was
  // pushed into them.
  void BindStateDoubles() {
    Helper::eBrainControlCalls& brains = Helper::BrainControlCalls();
    brains.getMode.Bind([](const eActor* actor) { return Fake(actor).brain.mode; });
    // Overwrites the whole word. A command that changes one bit must have read the old mode first,
    // or the other bits are lost, which a test can see.
    brains.setMode.Bind([](eActor* actor, uint32_t mode) {
      Fake(actor).brain.mode = mode;
      ++Fake(actor).brain.modeWrites;
    });
    brains.setExplicitSpeed.Bind([](eActor* actor, float speed) { Fake(actor).brain.speed = speed; });
    brains.setMoveRadius.Bind([](eActor* actor, float radius) { Fake(actor).brain.moveRadius = radius; });
    brains.setMoveControl.Bind([](eActor* actor, int32_t mode, uint8_t enableOn) {
      Fake(actor).brain.moveControl = mode;
      Fake(actor).brain.enableOn = enableOn;
    });
    brains.isHumanBrain.Bind([](const eActor* actor) { return Fake(actor).brain.human; });
    brains.setTendencies.Bind([](eActor* actor, const Helper::eBrainControlCalls::eTendencies& set) {
      Fake(actor).brain.tendencies = set;
    });
    Helper::BrainCalls().getCommander.Bind(
        [](const Actor::eSquad* squad) { return reinterpret_cast<const eFakeSquad*>(squad)->commander; });
    Helper::eChassisControlCalls& chassis = Helper::ChassisControlCalls();
    chassis.setMovementMode.Bind([](eActor* actor, int32_t mode) { Fake(actor).chassis.movementMode = mode; });
    chassis.setMovementType.Bind([](eActor* actor, int32_t type) { Fake(actor).chassis.movementType = type; });
    chassis.setMaxSpeed.Bind([](eActor* actor, float speed) { Fake(actor).chassis.maxSpeed = speed; });
    // Returns false and leaves speed as it was when the prototype is not an actor, so a caller
    // must look at the result before using the value.
    chassis.getPrototypeMaxSpeed.Bind([](const eActor* actor, float& speed) {
      if (!Fake(actor).chassis.prototypeActor) return false;
      speed = Fake(actor).chassis.prototypeMaxSpeed;
      return true;
    });
    chassis.getDirection.Bind([](const eActor* actor) { return Fake(actor).chassis.direction; });
    // Replaces both forbidding bits together: passing 0x20 forbids forward and lifts a ban on
    // backward.
    chassis.setDirection.Bind([](eActor* actor, uint32_t direction) { Fake(actor).chassis.direction = direction; });
    chassis.isManagerRunning.Bind([](const eActor* actor) { return Fake(actor).chassis.managerRunning; });
    chassis.startManager.Bind([](eActor* actor) {
      Fake(actor).chassis.managerRunning = true;
      ++Fake(actor).chassis.managerStarts;
    });
    Helper::eActorControlCalls& actors = Helper::ActorControlCalls();
    actors.getAbles.Bind([](const eActor* actor) { return Fake(actor).abilities; });
    actors.setAbles.Bind([](eActor* actor, const Actor::eAbles& ables) { Fake(actor).abilities = ables; });
    actors.refresh.Bind([](eActor* actor) { ++Fake(actor).refreshes; });
    // A real change of player takes the mask along, while setMaskPlayer below leaves the player
    // alone. Changing to 2 and then masking as 5 gives player 2 and mask 5.
    actors.changePlayer.Bind([](eActor* actor, uint8_t player) {
      Fake(actor).player = player;
      Fake(actor).maskPlayer = player;
    });
    actors.setMaskPlayer.Bind([](eActor* actor, uint8_t player) { Fake(actor).maskPlayer = player; });
    // An entity that is no fake actor is passed over silently, so a command may be run on a mixed
    // selection.
    actors.setEnergy.Bind([](eGameEntity* entity, float energy) {
      if (auto* fake = dynamic_cast<eFakeActor*>(entity)) fake->energy = energy;
    });
    // Returns false without touching the two outputs for an entity that has no vitality part or is
    // no fake actor.
    Helper::VitalityLimitCalls().getHealth.Bind([](const eGameEntity* entity, float& health, float& maximum) {
      auto* fake = dynamic_cast<const eFakeActor*>(entity);
      if (!fake || !fake->vitality) return false;
      health = fake->health;
      maximum = fake->maxHealth;
      return true;
    });
    Helper::VitalityLimitCalls().setHealth.Bind([](eGameEntity* entity, float health, float maximum) {
      if (auto* fake = dynamic_cast<eFakeActor*>(entity)) {
        fake->health = health;
        fake->maxHealth = maximum;
      }
    });
    Helper::ePerceptionCalls& perception = Helper::PerceptionCalls();
    // The handle is the address of the profile's name. It stays valid when profiles_ grows,
    // because the vector holds pointers and the strings themselves do not move.
    perception.findProfile.Bind([this](const std::string& name) -> Unmasking::eProfile* {
      for (auto& profile : profiles_) {
        if (*profile == name) return reinterpret_cast<Unmasking::eProfile*>(profile.get());
      }
      return nullptr;
    });
    // Null takes the profile away, which the fake shows as an empty name.
    perception.setProfile.Bind([](eActor* actor, Unmasking::eProfile* profile) {
      Fake(actor).profile = profile ? *reinterpret_cast<std::string*>(profile) : std::string();
    });
    Helper::eOrderMakerCalls& orders = Helper::OrderMakerCalls();
    // The flag is written as a number: switching on with mode 2 makes "weapon_prepare 1 2".
    orders.newWeaponPrepare.Bind(
        [this](bool on, int32_t mode) { return Order("weapon_prepare " + std::to_string(on) + " " + std::to_string(mode)); });
    orders.newCannonState.Bind([this](int32_t state) { return Order("cannon_state " + std::to_string(state)); });
  }

  // Binds the services above the single unit: waypoints, emitting, covers, squads and visibility.
  // Squad changes go through Join and Leave, so a squad's member list and its members' brain.squad
  // stay in step.
  void BindUpperDoubles() {
    Helper::eBrainControlCalls& brains = Helper::BrainControlCalls();
    // The temporary text lasts until Record has copied it into the call record. Approaching
    // waypoint "w" is recorded as "Actor::eBrain::SetWaypoint w 1".
    brains.setWaypoint.Bind([this](eActor* actor, const Helper::eRemapableId& waypoint, bool approach) {
      Record(("Actor::eBrain::SetWaypoint " + waypoint.GetText() + (approach ? " 1" : " 0")).c_str(), actor);
    });
    brains.setMoveMode.Bind([](eActor* actor, int32_t mode) { Fake(actor).brain.moveMode = mode; });
    brains.isCommander.Bind([](const eActor* actor) { return Fake(actor).commander; });
    Helper::eOrderMakerCalls& orders = Helper::OrderMakerCalls();
    // The policy is written out in full at this moment, so the recorded text does not change if
    // the policy is altered later.
    orders.newEmit.Bind([this](int32_t count, int32_t kind, std::shared_ptr<Helper::eEmitPolicy> policy) {
      return Order("emit " + std::to_string(count) + " " + std::to_string(kind) + " " + PolicyText(*policy));
    });
    // Units keep the order in which they are given: units 3 and 5 make "emit units 3 5" followed
    // by the policy.
    orders.newEmitForUnits.Bind([this](const std::vector<uint16_t>& units, std::shared_ptr<Helper::eEmitPolicy> policy) {
      std::string text = "emit units";
      for (uint16_t unit : units) text += " " + std::to_string(unit);
      return Order(text + " " + PolicyText(*policy));
    });
    orders.newMoveToCover.Bind([this](Cover::eSpot* spot) {
      return Order("cover " + reinterpret_cast<eFakeCover*>(spot)->name);
    });
    // Four fixed decimals, so a wait of 1.5 reads "wait 1.5000" and small float errors do not
    // show.
    orders.newWait.Bind([this](float seconds) {
      char text[32];
      std::snprintf(text, sizeof text, "wait %.4f", seconds);
      return Order(text);
    });
    Helper::eSquadControlCalls& control = Helper::SquadControlCalls();
    // The new squad has an empty name until setName is called, and the fixture keeps it for the
    // rest of the test.
    control.create.Bind([this] {
      squads_.push_back(std::make_unique<eFakeSquad>());
      return AsSquad(*squads_.back());
    });
    control.setName.Bind([](Actor::eSquad* squad, const eTag& name) { FakeSquad(squad).name = name; });
    control.addMember.Bind([](Actor::eSquad* squad, eActor* actor) { Join(FakeSquad(squad), actor); });
    control.removeMember.Bind([](Actor::eSquad* squad, eActor* actor) { Leave(FakeSquad(squad), actor); });
    control.removeAllMembers.Bind([](Actor::eSquad* squad) {
      // Each Leave takes at least the last member out of the list, so the loop comes to an end.
      // Going from the back leaves the order of the remaining members unchanged.
      eFakeSquad& fake = FakeSquad(squad);
      while (!fake.members.empty()) Leave(fake, fake.members.back());
    });
    // A commander who is not yet a member becomes one, at the end of the list. Null clears the
    // commander and leaves the members as they are.
    control.setCommander.Bind([](Actor::eSquad* squad, eActor* actor) {
      eFakeSquad& fake = FakeSquad(squad);
      fake.commander = actor;
      if (actor) Join(fake, actor);
    });
    // These squad orders are kept as text in told, in the order given, and do not show in Calls()
    // or Orders().
    control.stop.Bind([](Actor::eSquad* squad) { FakeSquad(squad).told.push_back("stop"); });
    control.followWaypoint.Bind([](Actor::eSquad* squad, const Helper::eRemapableId& waypoint) {
      FakeSquad(squad).told.push_back("follow " + waypoint.GetText());
    });
    control.spreadAround.Bind([](Actor::eSquad* squad, const Vec2& point) {
      char text[48];
      std::snprintf(text, sizeof text, "spread %g %g", point.x, point.y);
      FakeSquad(squad).told.push_back(text);
    });
    control.setMovement.Bind([](Actor::eSquad* squad, int32_t type, int32_t mode) {
      FakeSquad(squad).told.push_back("movement " + std::to_string(type) + " " + std::to_string(mode));
    });
    // The squad object stays in squads_, so a test can still read told afterwards, but with its
    // name emptied a search by the old name no longer finds it. Telling it to stop comes before
    // the members leave.
    control.disband.Bind([](Actor::eSquad* squad) {
      eFakeSquad& fake = FakeSquad(squad);
      fake.name = eTag();
      fake.told.push_back("stop");
      while (!fake.members.empty()) Leave(fake, fake.members.back());
    });
    control.findSelectableSquad.Bind([this](uint8_t player) -> Actor::eSquad* {
      const int select = Actor::eAbles::Register(eTag("select"));
      for (auto& squad : squads_) {
        // Must come before front(), which needs at least one member.
        if (squad->members.empty()) continue;
        const eFakeActor& first = Fake(squad->members.front());
        // Only the first member decides: it must belong to the player, be alive and carry the
        // "select" tag. A squad whose second member alone has the tag is passed over.
        if (first.player == player && !first.dead && first.tagged.Test(select)) return AsSquad(*squad);
      }
      return nullptr;
    });
    Helper::SquadCalls().getRoute.Bind(
        [](Actor::eSquad* squad) { return reinterpret_cast<eFakeSquad*>(squad)->route; });
    Helper::BrainCalls().getRoute.Bind([](const eGameEntity* entity) -> Helper::eWaypointIterator* {
      auto* fake = dynamic_cast<const eFakeActor*>(entity);
      return fake ? fake->brain.route : nullptr;
    });
    Helper::eActorControlCalls& actors = Helper::ActorControlCalls();
    actors.isOperable.Bind([](const eActor* actor) { return !Fake(actor).dead && Fake(actor).operable; });
    // Registering a name gives its index in the set of abilities, so the same name always reaches
    // the same flag here and in findSelectableSquad.
    actors.setTaggedFlag.Bind([](eActor* actor, const char* flag, bool on) {
      Fake(actor).tagged.Set(Actor::eAbles::Register(eTag(flag)), on);
    });
    // -1 means no cannon extender, which is also the answer for an entity that is no fake actor.
    actors.getCannonState.Bind([](const eGameEntity* entity) {
      auto* fake = dynamic_cast<const eFakeActor*>(entity);
      return fake ? fake->cannon : -1;
    });
    actors.setCannonState.Bind([](eGameEntity* entity, int32_t state) {
      if (auto* fake = dynamic_cast<eFakeActor*>(entity)) fake->cannon = state;
    });
    Helper::eCoverControlCalls& cover = Helper::CoverControlCalls();
    // Searches by name only: the asking actor plays no part, and an unknown name gives null.
    cover.findSpot.Bind([this](eActor*, const eTag& name) -> Cover::eSpot* {
      for (auto& known : covers_) {
        if (eTag(known->name) == name) return reinterpret_cast<Cover::eSpot*>(known.get());
      }
      return nullptr;
    });
    cover.isSpotOccupied.Bind(
        [](const Cover::eSpot* spot) { return reinterpret_cast<const eFakeCover*>(spot)->occupied; });
    // The request is recorded whether or not something is found, so a test can check the point and
    // radius of a failed search too. The result is whatever the test put into searched_, wherever
    // the point lies.
    cover.search.Bind([this](eActor* actor, const Vec2& point, float radius) -> Cover::eSpot* {
      char text[64];
      std::snprintf(text, sizeof text, "Cover::eRequest %g %g %g", point.x, point.y, radius);
      Record(text, actor);
      return searched_ ? reinterpret_cast<Cover::eSpot*>(searched_) : nullptr;
    });
    Helper::eVisibilityCalls& visibility = Helper::VisibilityCalls();
    // Behaves like a set: opening an open zone adds no second entry, and closing one that is not
    // open changes nothing. The area is ignored.
    visibility.setZoneOpen.Bind([this](const eBoundingArea&, const Helper::eRemapableId& zone, bool open) {
      const auto found = std::find(openZones_.begin(), openZones_.end(), zone.GetText());
      if (open && found == openZones_.end()) openZones_.push_back(zone.GetText());
      if (!open && found != openZones_.end()) openZones_.erase(found);
    });
    visibility.addNoise.Bind([this](eActor* actor, const Vec3& point, float radius, int32_t flag) {
      char text[80];
      std::snprintf(text, sizeof text, "Actor::eSensor::AddNoise %g %g %g %d", point.x, point.y, radius, flag);
      Record(text, actor);
    });
  }
  // Undoes SetUp in reverse, with the mission world last. The lambdas capture this fixture, so an
  // entry left bound would point at a destroyed object in the next test.
  void TearDown() override {
    Scene::eActorCalls& actors = Scene::ActorCalls();
    for (Core::eServiceBase* call : std::initializer_list<Core::eServiceBase*>{
             &actors.getFlags, &actors.getPlayer, &actors.getMaskPlayer, &actors.isOperatable, &actors.resetSensor,
             &Helper::VitalityCalls().isDeadOrDying, &Helper::BrainCalls().getSquad, &Helper::SquadCalls().findSquad,
             &Helper::SquadCalls().members, &Helper::SquadCalls().names, &Helper::ActorOrderCalls().addOrder,
             &Helper::BrainControlCalls().reset, &Helper::BrainControlCalls().endSubState,
             &Helper::WeaponControlCalls().stopAll, &Helper::HumanCalls().revive, &Entity::OrderCalls().addRef,
             &Entity::OrderCalls().release}) {
      call->Unbind();
    }
    // Gives up the held references to orders while the mission world is still standing.
    calls_.clear();
    // These six groups are unbound whole, so a new double in one of them, even one bound by a
    // derived fixture, needs no line here.
    for (Core::eServiceGroup* group : std::initializer_list<Core::eServiceGroup*>{
             &Helper::OrderMakerCalls(), &Helper::SquadControlCalls(), &Helper::ActorControlCalls(),
             &Helper::CoverControlCalls(), &Helper::VisibilityCalls(), &Helper::ChassisControlCalls()}) {
      for (const Core::eServiceBase* call : group->Services()) const_cast<Core::eServiceBase*>(call)->Unbind();
    }
    // The other groups are unbound entry by entry. A newly bound entry of the brain, squad,
    // vitality or perception services has to be added to this list or to the one at the top.
    for (Core::eServiceBase* call : std::initializer_list<Core::eServiceBase*>{
             &Helper::BrainControlCalls().setWaypoint, &Helper::BrainControlCalls().setMoveMode,
             &Helper::BrainControlCalls().isCommander, &Helper::SquadCalls().getRoute, &Helper::BrainCalls().getRoute,
             &Helper::BrainControlCalls().getMode, &Helper::BrainControlCalls().setMode,
             &Helper::BrainControlCalls().setExplicitSpeed, &Helper::BrainControlCalls().setMoveRadius,
             &Helper::BrainControlCalls().setMoveControl, &Helper::BrainControlCalls().isHumanBrain,
             &Helper::BrainControlCalls().setTendencies, &Helper::VitalityLimitCalls().getHealth,
             &Helper::VitalityLimitCalls().setHealth, &Helper::PerceptionCalls().findProfile,
             &Helper::PerceptionCalls().setProfile, &Helper::BrainCalls().getCommander}) {
      call->Unbind();
    }
    MissionTests::eMissionWorld::TearDown();
  }

  // The cast is unchecked, so the actor's record must point at an eFakeActor, as it does for units
  // made by Actor(). The result can be changed even through a const actor, which the recording
  // lambdas rely on.
  static eFakeActor& Fake(const eActor* actor) {
    return *static_cast<eFakeActor*>(MissionTests::RecordOf(actor).entity);
  }

  // A registered actor with the mission id at (x, y): a human, or a vehicle.
  eFakeActor* Soldier(uint16_t mid, float x = 0.0f, float y = 0.0f) { return Actor(mid, x, y, true); }
  eFakeActor* Vehicle(uint16_t mid, float x = 0.0f, float y = 0.0f) { return Actor(mid, x, y, false); }
  eFakeActor* Actor(uint16_t mid, float x, float y, bool human) {
    eFakeActor* actor = Place(new eFakeActor(), x, y);
    actor->SetHuman(human);
    // Links the record back to the fake, which is what Fake() follows. The link, the id and the
    // kind are set before the unit is registered, so the world never learns of a half-made one.
    actor->record.entity = actor;
    actor->record.id = mid;
    Scene::RegisterEntity(actor, true);
    return actor;
  }
  // A squad of the name with the members in order.
  Actor::eSquad* Squad(const char* name, std::vector<eActor*> members) {
    squads_.push_back(std::make_unique<eFakeSquad>());
    squads_.back()->name = eTag(name);
    // The list is stored directly and not through Join, so the brains of the members do not learn
    // of the squad; a test that needs the link sets brain.squad itself. This also allows a member
    // that is no fake actor.
    squads_.back()->members = std::move(members);
    return AsSquad(*squads_.back());
  }
  static Actor::eSquad* AsSquad(eFakeSquad& squad) { return reinterpret_cast<Actor::eSquad*>(&squad); }
  static eFakeSquad& FakeSquad(Actor::eSquad* squad) { return *reinterpret_cast<eFakeSquad*>(squad); }
  // A squad's member joins it (the brain knows its squad), once.
  static void Join(eFakeSquad& squad, eActor* actor) {
    // Joining twice has no effect: the member is not repeated and brain.squad is left as it is.
    if (std::find(squad.members.begin(), squad.members.end(), actor) != squad.members.end()) return;
    squad.members.push_back(actor);
    Fake(actor).brain.squad = AsSquad(squad);
  }
  static void Leave(eFakeSquad& squad, eActor* actor) {
    squad.members.erase(std::remove(squad.members.begin(), squad.members.end(), actor), squad.members.end());
    // Clears the link only if it still points to this squad. A unit that joined squad B before
    // leaving A keeps B.
    if (Fake(actor).brain.squad == AsSquad(squad)) Fake(actor).brain.squad = nullptr;
  }
  // A new order that is the text, with one reference for the caller.
  Order::eOrder* Order(const std::string& text) const { return new eTextOrder(text); }
  // The order's text; a complex order's is "complex" and its children's in
  // brackets.
  static std::string OrderText(const Order::eOrder* order) {
    // Calls itself for the children, so nested orders give nested brackets: a complex order
    // holding a wait of 1 and a cover order "c" reads "complex [wait 1.0000] [cover c]".
    const auto* complex = dynamic_cast<const Order::eComplexOrder*>(order);
    if (!complex) return order->GetClassName();
    std::string text = "complex";
    for (size_t i = 0; i < complex->Count(); ++i) text += " [" + OrderText(complex->GetChild(i)) + "]";
    return text;
  }
  // The class name alone would not tell two policies of one kind apart, so the written contents
  // follow in brackets.
  static std::string PolicyText(const Helper::eEmitPolicy& policy) {
    return std::string(policy.GetClassName()) + "(" + Written(policy) + ")";
  }
  static std::string Written(const Helper::eEmitPolicy& policy);
  // The orders handed over, as "<mid> <order text>" in order.
  std::vector<std::string> Orders() const {
    std::vector<std::string> texts;
    for (const eUnitCall& call : calls_) {
      // Entries without an order, such as a brain reset, are left out, so the size of the result
      // is the number of orders handed over.
      if (call.order) texts.push_back(std::to_string(call.mid) + " " + OrderText(call.order.Get()));
    }
    return texts;
  }
  // A cover of the cover base.
  eFakeCover* Cover(const char* name, bool occupied = false) {
    // Covers are held by pointer, so the returned address stays valid when further covers are
    // added.
    covers_.push_back(std::make_unique<eFakeCover>());
    covers_.back()->name = name;
    covers_.back()->occupied = occupied;
    return covers_.back().get();
  }

  // The calls made of units, as "<entry> <mid>" and, for a reset or an
  // order, its flags in hexadecimal.
  std::vector<std::string> Calls() const {
    std::vector<std::string> texts;
    for (const eUnitCall& call : calls_) {
      std::string text = call.call + " " + std::to_string(call.mid);
      // The flags are shown for these two entries only. A reset of unit 3 reads
      // "Actor::eBrain::Reset 3 0x107", while a sensor reset is just the name and the mid.
      if (call.call == "Actor::eBrain::Reset" || call.call == "eActor::AddOrder") {
        char flags[16];
        std::snprintf(flags, sizeof flags, " 0x%x", call.flags);
        text += flags;
      }
      texts.push_back(text);
    }
    return texts;
  }

  // For calls without an order: the order stays null and the flags 0. The name is copied, so the
  // caller's text may be a temporary.
  void Record(const char* call, eActor* actor) { calls_.push_back({call, Fake(actor).record.id}); }

  // Held by pointer because a squad's address is its handle: growing the vector must not move a
  // squad that a brain or a test still refers to.
  std::vector<std::unique_ptr<eFakeSquad>> squads_;
  std::vector<eUnitCall> calls_;
  std::vector<std::unique_ptr<eFakeCover>> covers_;
  std::vector<std::unique_ptr<std::string>> profiles_;  // the unmasking profiles, by name
  // Not owned. It is null by default, so a search finds nothing unless a test says otherwise.
  eFakeCover* searched_ = nullptr;  // what a cover search finds
  // The names of the zones now open, in the order in which they were opened.
  std::vector<std::string> openZones_;
};

inline std::string eCommandWorld::Written(const Helper::eEmitPolicy& policy) {
  // Uses the policy's own Write, so the text holds what the policy would save. Trailing line ends
  // and blanks are cut off, since the text is placed inside brackets in the middle of an order's
  // text.
  std::string text = IoTests::Written([&](eSDLWriter& writer) { policy.Write(writer); });
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace CommandTests
