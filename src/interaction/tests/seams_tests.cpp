// The raisers below the rules reach the handlers their events name, through
// the entries the rules bind: the body simulators' impacts, splashes and
// fallen pillars, the armour, the game entity's own events, boarding, the
// stuff holders' detonations and the lamps' extender hooks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "entity/extenders/extender_services.h"
#include "entity/extenders/light_extender.h"
#include "entity/game_entity/game_entity_armor.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/placement/placement_services.h"
#include "entity/services.h"
#include "geometry/body_simulator.h"
#include "geometry/interaction_info.h"
#include "interaction/tests/interaction_test_support.h"
#include "testsupport/core/state_guards.h"

namespace {

using InteractionTests::Captured;
using Strings = std::vector<std::string>;

// Each handler captures under its own name, so the texts a test compares tell which handler ran
// and not merely that one did.
const char* const kHandlers = R"({entities {"generic"
  {on ground_hit {capture "ground_hit"}}
  {on break_armor {capture "break_armor"}}
  {on spawn {capture "spawn"}}
  {on overlap begin {capture "overlap begin"}}
  {on contact {capture "contact"}}
  {on animation_end "open" {capture "animation_end"}}
  {on board out {capture "board out"}}
  {on board in {capture "board in"}}
  {on "fallen" {capture "fallen"}}
  {on "light_off" {capture "light_off"}}
}})";
// One list for each of the three happenings, with different names, so a raiser that passes the
// wrong kind shows up as a different text.
const char* const kEffects = R"({effects
  {"fx_grass" {on bullet {capture "grass bullet"}} {on hit {capture "grass hit"}} {on detonate {capture "grass detonate"}}}
})";

// A crate of one 10-unit box volume "hull", able to be simulated by the
// simulator kind.
std::string Crate(const std::string& simulator = "generic") {
  // The simulator name is spliced into the text, so Crate("pillar") differs from Crate() in its
  // SimulatorId alone.
  return R"({game_entity {Skeleton {Bone "hull"}} {Simulation {Able}} {SimulatorId ")" + simulator +
         R"("} {Volume "hull" {Bone "hull"} {Box 10 10 10}}})";
}

// Both tests start from the same loaded handlers and ground, and compare what was captured as
// text, fields included. A field that is lost or added therefore fails a test just as a missing
// handler does.
class Seams : public InteractionTests::RulesTest {
 public:
  void SetUp() override {
    RulesTest::SetUp();
    // The rules go in before the ground is made, because the ground's kinds refer to the terrain
    // tables of the data.
    Load(kHandlers, kEffects);
    MakeGround();
  }
  // The raisers below reach these through the fixture they are given.
  tRef<eGameEntity> Placed(const std::string& text, const Vec3& at) {
    tRef<eGameEntity> entity = Make("unit", text);
    entity->SetPlacement(&at, nullptr, eEntity::PlacePosition);
    entity->NotifyTransform();
    return entity;
  }
  // Falling at 3 m/s (0.06 units a millisecond), its volume's sample
  // points in the ground or the water.
  void Drop(eGameEntity& crate) {
    // A failed ASSERT returns from Drop alone; the row that called it still goes on to its
    // comparison.
    ASSERT_TRUE(crate.StartSimulation(0, "test"));
    // The speed comes back as the data of the hit: 0.06 downwards is expected as "data:0.060",
    // without its sign.
    crate.GetSimulator()->GetBody().SetVelocity(Vec3(0, 0, -0.06f));
    crate.GetSimulator()->Simulate();
  }
  static Strings Described() {
    Strings texts;
    // The order of capture is kept, so the comparisons also check which handler ran first.
    for (const InteractionTests::eCaptured& captured : Captured()) texts.push_back(InteractionTests::Describe(captured));
    return texts;
  }

  // The bodies' sample points and the places their hits report are drawn.
  const CoreTests::eFreshRandom random_;
};

// Each row raises one thing and lists the whole of what must be captured. An extra handler fails a
// row as surely as a missing one, as with the splash, where the water adds no terrain effect to
// the ground hit.
TEST_F(Seams, EachRaiserReachesTheBoundHandlerWithTheFieldsItSets) {
  const struct {
    const char* raiser;
    // The raisers get the fixture as an argument, since the lambdas capture nothing and have no
    // other way to Placed and Drop.
    std::function<void(Seams&)> raise;
    // The numbers are exact to the printed digits. The grass hit at 23.3 16.6 lies off the crate's
    // centre at 20 20 because it comes from drawn sample points, so it holds only while the random
    // sequence starts afresh.
    Strings reached;
  } cases[] = {
      {"a body's impact on the ground, and the grass's terrain effect where it hit",
       [](Seams& test) { test.Drop(*test.Placed(Crate(), Vec3(20, 20, -0.1f))); },
       {"ground_hit data:0.060 volume:hull", "grass hit position:23.3 16.6 0.0 effector"}},
      {"a body's splash into water",
       [](Seams& test) { test.Drop(*test.Placed(Crate(), Vec3(65, 65, -15.0f))); },
       {"ground_hit data:0.060 name:water"}},
      {"a fallen pillar",
       [](Seams& test) {
         const tRef<eGameEntity> pillar = test.Placed(Crate("pillar"), Vec3(20, 20, 5.0f));
         ASSERT_TRUE(pillar->StartSimulation(0, "test"));
         // This is a reference into the entity, so writing the rows below tips the pillar itself.
         // The simulation is started first, while the pillar still has the placement it was made
         // with.
         Mat34& transform = pillar->GetTransform();
         transform.R1 = Vec3(0, 0, 1);
         // R1 and R2 stay unit length and at right angles, a quarter turn that leaves R2 along -y,
         // so the pillar lies on its side when the step looks at it.
         transform.R2 = Vec3(0, -1, 0);
         pillar->GetSimulator()->Simulate();
       },
       {"fallen"}},
      {"an armour break",
       [](Seams& test) {
         const tRef<eGameEntity> crate = test.Placed(Crate(), Vec3(20, 20, 5.0f));
         Interaction::eInfo context(crate.Get());
         // The break takes its volume from the context and its name and number from the damage
         // value: kind pierce with 3.0 becomes "name:pierce" and "data:3.000".
         context.SetVolume(crate->GetVolumeSet().Find(eTag("hull")));
         Entity::eDamageValue value;
         value.Set(Entity::eDamageValue::KindPierce, 3.0f);
         Entity::RaiseArmorBreak(context, value);
       },
       {"break_armor data:3.000 volume:hull name:pierce"}},
      {"a game entity's refresh",
       [](Seams& test) { test.Placed(Crate(), Vec3(20, 20, 5.0f))->Refresh(); },
       {"spawn"}},
      {"an overlap beginning",
       [](Seams& test) {
         const tRef<eGameEntity> crate = test.Placed(Crate(), Vec3(20, 20, 5.0f));
         const tRef<eGameEntity> other = test.Placed(Crate(), Vec3(25, 20, 5.0f));
         // Both crates have the handler, yet one capture is expected: a call tells one side, with
         // the other crate as its effector.
         crate->GetVolumeSet().Find(eTag("hull"))->BeginOverlap(other.Get());
       },
       {"overlap begin effector"}},
      {"a contact",
       [](Seams& test) {
         const tRef<eGameEntity> crate = test.Placed(Crate(), Vec3(20, 20, 5.0f));
         const tRef<eGameEntity> other = test.Placed(Crate(), Vec3(25, 20, 5.0f));
         Entity::eInteractionCalls& rules = Entity::InteractionCalls();
         // The handler is looked up first, by the interaction type of the entity's generic and the
         // slot, and then handed to the run together with the contact's fields.
         rules.runContactHandler(crate.Get(), rules.getHandler(crate->GetGeneric()->interactionType,
                                                               Entity::eInteractionCalls::SlotContact),
                                 other.Get(), crate->GetVolumeSet().Find(eTag("hull")), Vec3(22, 20, 5),
                                 Vec3(-1, 0, 0), 0.5f);
       },
       {"contact data:0.500 position:22.0 20.0 5.0 normal:-1.0 0.0 0.0 effector volume:hull"}},
      {"an animation's end",
       [](Seams& test) {
         // The tag is spelt "Open" and the handler "open"; the row expects them to match. The
         // event carries the tag's address, so the tag has to outlive the call.
         const eTag open("Open");
         test.Placed(Crate(), Vec3(20, 20, 5.0f))->SendEvent(eEntity::EventAnimation, 2, reinterpret_cast<intptr_t>(&open));
       },
       {"animation_end"}},
      {"a soldier heading into a door, and arriving at a place",
       [](Seams& test) {
         const tRef<eGameEntity> soldier = test.Placed(Crate(), Vec3(20, 20, 5.0f));
         const tRef<eGameEntity> truck = test.Placed(Crate(), Vec3(40, 20, 5.0f));
         Entity::BoardingRulesCalls().run(soldier.Get(), Entity::eBoardingRulesCalls::SlotDoor, truck.Get(), "door_l");
         // A null target leaves the effector out of the captured text, while the door's call above
         // has the truck as its effector.
         Entity::BoardingRulesCalls().run(soldier.Get(), Entity::eBoardingRulesCalls::SlotArrival, nullptr, "seat");
       },
       {"board out effector name:door_l", "board in name:seat"}},
      {"a detonation's terrain effect",
       [](Seams& test) {
         const tRef<eGameEntity> grenade = test.Placed(Crate(), Vec3(20, 20, 5.0f));
         // The expected text ends in a bare "stuff", so a non-null address is enough here and an
         // int provides one.
         static const int stuff = 0;
         // The kind is a plain number at this entry; 2 has to arrive at the "on detonate" list.
         Entity::StuffCalls().applyTerrainEffect(2, grenade.Get(), Vec3(30, 30, 0),
                                                 reinterpret_cast<const eStuff*>(&stuff), 0x240000);
       },
       {"grass detonate position:30.0 30.0 0.0 stuff"}},
  };
  for (const auto& c : cases) {
    // The captures are shared by all rows, so without this a row would also see those of the rows
    // before it.
    Captured().clear();
    c.raise(*this);
    // An EXPECT lets the remaining rows run after a failure, and the raiser's text says which row
    // it was.
    EXPECT_EQ(Described(), c.reached) << c.raiser;
  }
}

// One raised event must reach two listeners: the handler in the rules, seen as a capture, and the
// hook of the light extender, seen as the lamp going out.
TEST_F(Seams, ALampHearsTheColumnItBoundItselfTo) {
  const tRef<eGameEntity> lamp = Placed(R"({game_entity {Skeleton {Bone "lamp_glass1"} {Bone "lamp_light_point1"}}
      {Volume "lamp1" {Bone "lamp_glass1"} {Box 1 1 1}} {Extender "light" {lamp "1"}}})",
                                        Vec3(20, 20, 5.0f));
  // The refresh comes before the checks because the test relies on it to have the lamp found, lit
  // and hooked.
  lamp->SendExtenderEvent(Entity::eExtender::EventRefresh);
  auto* light = static_cast<Entity::eLightExtender*>(lamp->FindExtender(eTag("light")));
  ASSERT_NE(light, nullptr);
  // The lamp must be on beforehand, or finding it off at the end would prove nothing.
  ASSERT_TRUE(light->GetLamps()[0].on);
  Interaction::eInfo info(lamp.Get());
  info.Raise(eTag("light_off"));
  EXPECT_EQ(Described(), Strings{"light_off"});
  EXPECT_FALSE(light->GetLamps()[0].on) << "the light extender heard its column";
  // One hook is still there after the event has run: hearing the event neither removes it nor adds
  // another.
  ASSERT_EQ(State(*lamp).GetHooks().size(), 1u);
}

}  // namespace
