/*
 * Checks that a damage cause remembers who did it and how, and that kills and injuries turn into
 * casualty counters and morale changes. No real actors exist: the fixture binds the actor,
 * identity and morale services to lambdas that answer from its own maps, and an entity's address
 * doubles as its actor pointer. The event tests make units with Unit(), put the killer into a
 * damage cause, wrap both in an event and give it to a processor or the collector, then read
 * counters, recorded morale or a log. Units must be registered through Unit() first, because the
 * lambdas look them up in units_.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/service.h"
#include "core/tags.h"
#include "dda/server.h"
#include "entity/extenders/burning.h"
#include "entity/game_entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "scene/actor_services.h"
#include "scene/play/entity_identity.h"
#include "scene/play/play_services.h"
#include "scene/play/statistics.h"
#include "scene/players.h"
#include "testsupport/io/text_data.h"

namespace {

using Scene::ePlayerId;
using Scene::Stats::eCasualtyProcessor;

// Game entities that the tests make actors of: each knows its player and
// actor id; some are humans of a breed. Morale changes are recorded.
class IdentitiesAndStatistics : public ::testing::Test {
 protected:
  struct eUnit {
    uint8_t player = 255;
    uint16_t id = 0;
    std::string breed;  // empty: no human
  };

  void SetUp() override {
    Scene::ResetPlayers();
    // Each direction of a relation has its own cell, so both are written: 0 and 1 are enemies, 0
    // and 2 neutral. The casualty test depends on these, since a kill is credited by the relation
    // between killer and victim.
    Scene::Players().Cell(0, 1) = Scene::RelationEnemy;
    Scene::Players().Cell(1, 0) = Scene::RelationEnemy;
    Scene::Players().Cell(0, 2) = Scene::RelationNeutral;
    Scene::Players().Cell(2, 0) = Scene::RelationNeutral;
    Scene::eActorCalls& actors = Scene::ActorCalls();
    // An entity counts as having an actor when it is in units_; others give null. The pointer is
    // just the entity's address under another type, so it must never be dereferenced as an eActor,
    // only cast back.
    actors.fromEntity.Bind(
        [this](eEntity* entity) { return units_.count(entity) ? reinterpret_cast<eActor*>(entity) : nullptr; });
    actors.toEntity.Bind([](eActor* actor) { return reinterpret_cast<eEntity*>(actor); });
    actors.getPlayer.Bind([this](const eActor* actor) { return UnitOf(actor).player; });
    actors.getMaskPlayer.Bind([this](const eActor* actor) { return UnitOf(actor).player; });
    actors.isOperatable.Bind([](const eActor*) { return true; });
    actors.getId.Bind([this](const eActor* actor) { return UnitOf(actor).id; });
    Scene::eIdentityCalls& identities = Scene::IdentityCalls();
    identities.isHuman.Bind([this](const eEntity* entity) {
      const auto found = units_.find(const_cast<eEntity*>(entity));
      return found != units_.end() && !found->second.breed.empty();
    });
    identities.getBreedKey.Bind(
        [this](const eEntity* entity) { return eTag(units_.at(const_cast<eEntity*>(entity)).breed); });
    identities.getDisplayName.Bind([](const eEntity* entity) { return "Pvt. " + entity->GetDescName(); });
    // The test chooses one entity through storedFor_ and fills stored_; other entities have no
    // cause of their own and get null.
    identities.getStoredCause.Bind([this](const eEntity* entity) {
      return entity == storedFor_ ? &stored_ : static_cast<const Scene::eDamageCause*>(nullptr);
    });
    Scene::eMoraleCalls& morale = Scene::MoraleCalls();
    morale.hasBrainAndSensor.Bind([](const eActor*) { return true; });
    morale.changeMorale.Bind([this](eActor* actor, float amount) { morale_[actor] += amount; });
    // The lookup with [] makes an empty list for an actor without an entry, so a test needs to set
    // allies_ just for the units whose allies matter.
    morale.getAllies.Bind([this](const eActor* actor) { return allies_[actor]; });
  }
  // The service groups are shared by the whole program and their lambdas hold this fixture's
  // address, so they are unbound before the fixture goes. The current damage cause is shared too
  // and would otherwise leak into the next test.
  void TearDown() override {
    for (Core::eServiceGroup* group : std::initializer_list<Core::eServiceGroup*>{
             &Scene::ActorCalls(), &Scene::IdentityCalls(), &Scene::MoraleCalls()}) {
      for (const Core::eServiceBase* entry : group->Services()) const_cast<Core::eServiceBase*>(entry)->Unbind();
    }
    Scene::CurrentDamageCause().Clear();
    stored_.Clear();
    entities_.clear();
    Scene::ResetPlayers();
  }

  // Makes an entity at the given place and registers it as a unit. The tags are separated by
  // spaces, so "vehicle human" gives two. entities_ holds the reference that keeps the entity
  // alive, so the returned pointer is good until that list is cleared.
  eGameEntity* Unit(const std::string& desc, const eUnit& unit, const std::string& tags = "",
                    const Vec3& at = Vec3::Zero) {
    tRef<eGameEntity> entity = EntityTests::ParseGameEntity("{game_entity}", desc);
    entity->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    eTags list;
    list.FromString(tags, ' ');
    entity->SetTags(list);
    units_[entity.Get()] = unit;
    entities_.push_back(entity);
    return entity.Get();
  }
  // Throws for an actor that Unit() did not register, so a stray pointer fails the test instead of
  // reading as a default unit.
  const eUnit& UnitOf(const eActor* actor) const {
    return units_.at(reinterpret_cast<eEntity*>(const_cast<eActor*>(actor)));
  }
  static eActor* A(eEntity* entity) { return reinterpret_cast<eActor*>(entity); }

  // Entries stay here after their entities are destroyed; the keys are then mere addresses and
  // must not be followed.
  std::map<eEntity*, eUnit> units_;
  std::vector<tRef<eGameEntity>> entities_;
  std::map<const eActor*, std::vector<eActor*>> allies_;
  // Sums the changes for each actor, starting from 0. An actor without an entry had no change
  // reported, which is why tests can check for an empty map.
  std::map<eActor*, float> morale_;
  const eEntity* storedFor_ = nullptr;
  Scene::eDamageCause stored_;
};

// A human's kind key is its breed, while another unit's is its description name in lower case:
// "Panzer_IV" gives "panzer_iv".
TEST_F(IdentitiesAndStatistics, AnIdentityOutlivesItsUnitAndKeepsItsKeysInFiles) {
  Scene::eEntityIdentity identity;
  Scene::eEntityIdentity second;
  {
    eGameEntity* human = Unit("Rifleman", {1, 12, "grenadier"});
    identity.Set(human);
    // The copy is taken while the unit lives, so the loop below shows that a copy keeps the keys
    // as well as the original does.
    second.Assign(identity);
    EXPECT_EQ(identity.GetEntity(), human);
    eGameEntity* tank = Unit("Panzer_IV", {1, 13, ""});
    Scene::eEntityIdentity vehicle;
    vehicle.Set(tank);
    EXPECT_EQ(vehicle.GetKindKey().GetText(), "panzer_iv");
    EXPECT_FALSE(vehicle.IsHuman());
    // entities_ held the references that kept the units alive; from here on human and tank point
    // to destroyed objects. What the identities still answer must come from their own stored
    // values.
    entities_.clear();  // both die
  }
  for (const Scene::eEntityIdentity* kept : {&identity, &second}) {
    EXPECT_EQ(kept->GetEntity(), nullptr);
    EXPECT_EQ(kept->GetPlayer(), ePlayerId(1));
    EXPECT_EQ(kept->GetActorId(), 12);
    EXPECT_EQ(kept->GetKindKey().GetText(), "grenadier");
    EXPECT_TRUE(kept->IsHuman());
    EXPECT_EQ(kept->GetName(), "Pvt. Rifleman");
  }

  // The actor id, player and kind key survive the round trip. The name and the human flag do not:
  // a loaded identity gives "" and false, although the saved one gave "Pvt. Rifleman" and true.
  const std::string written = IoTests::Written([&](eSDLWriter& writer) { identity.Save(writer); });
  IoTests::eTextReader reader(written);
  Scene::eEntityIdentity read;
  read.Load(*reader);
  EXPECT_EQ(read.GetActorId(), 12);
  EXPECT_EQ(read.GetPlayer(), ePlayerId(1));
  EXPECT_EQ(read.GetKindKey().GetText(), "grenadier");
  EXPECT_EQ(read.GetName(), "");
  EXPECT_FALSE(read.IsHuman());

  Scene::eDamageCause blast;
  blast.who.Assign(identity);
  blast.kind = Scene::kDamageBlast;
  const std::string cause = IoTests::Written([&](eSDLWriter& writer) { blast.Save(writer); });
  // Fixes the layout of a saved cause: the identity first, then the damage kind as an integer,
  // here 2 for a blast. Swapping or adding fields breaks this comparison. The two items come back
  // null.
  EXPECT_EQ(cause, IoTests::Written([&](eSDLWriter& writer) {
              identity.Save(writer);
              writer.Stream().WriteInt(2);
            }));
  IoTests::eTextReader causeReader(cause);
  Scene::eDamageCause back;
  back.Load(*causeReader);
  EXPECT_EQ(back.kind, Scene::kDamageBlast);
  EXPECT_EQ(back.firstItem, nullptr);
  EXPECT_EQ(back.secondItem, nullptr);
}

TEST_F(IdentitiesAndStatistics, ResolvePrefersTheCurrentCauseThenAHumansOwnOverTheFire) {
  eGameEntity* arsonist = Unit("flamer", {0, 3, ""});
  eGameEntity* victim = Unit("villager", {1, 4, ""});
  Entity::eBurning* fire = Entity::eBurning::Find(victim, true);
  ASSERT_NE(fire, nullptr);
  Scene::eEntityIdentity heater;
  heater.Set(arsonist);
  // The heater is set before the fire is lit, and it is the one Resolve names as the culprit when
  // nothing better is known.
  fire->GetHeater().Assign(&heater);
  fire->Ignite(10.0f);
  ASSERT_TRUE(fire->IsBurning());

  Scene::eDamageCause cause;
  cause.Resolve(victim);
  EXPECT_EQ(cause.kind, Scene::kDamageBurn);
  EXPECT_EQ(cause.who.GetEntity(), arsonist);

  // The same cause object is resolved again, so each call has to replace the earlier answer. The
  // fire is still burning here and loses to the damage in progress.
  Scene::CurrentDamageCause().kind = Scene::kDamageCrush;
  cause.Resolve(victim);
  EXPECT_EQ(cause.kind, Scene::kDamageCrush) << "the damage in progress names its cause";
  // Has to be cleared before the next step, as a current cause would win over the stored one too.
  Scene::CurrentDamageCause().Clear();

  // isHuman looks at the breed on each call, so filling it in turns the living victim into a human
  // without making a new entity.
  units_[victim].breed = "peasant";
  storedFor_ = victim;
  stored_.kind = Scene::kDamageMelee;
  cause.Resolve(victim);
  EXPECT_EQ(cause.kind, Scene::kDamageMelee) << "a human's own cause replaces the fire";
  // The stored cause names nobody. A null here shows that the arsonist found by the first Resolve
  // was not left behind.
  EXPECT_EQ(cause.who.GetEntity(), nullptr);
}

// Player 0's shooter causes all six deaths; the victims differ in owner and tags, which decide
// whose counters move and whether men or vehicles are counted.
TEST_F(IdentitiesAndStatistics, CasualtiesAreCountedForTheKillerAndTheLoser) {
  Scene::Stats::eCollector collector;
  collector.Rebuild(3);
  eGameEntity* shooter = Unit("rifleman", {0, 1, ""}, "human");
  eGameEntity* enemyMan = Unit("grunt", {1, 2, ""}, "human");
  eGameEntity* enemyCar = Unit("jeep", {1, 3, ""}, "vehicle human");
  eGameEntity* ownMan = Unit("buddy", {0, 4, ""}, "human");
  eGameEntity* neutralMan = Unit("farmer", {2, 5, ""}, "human");
  // Has neither a "human" nor a "vehicle" tag, so its death is counted nowhere, although its owner
  // is an enemy.
  eGameEntity* crate = Unit("crate", {1, 6, ""});

  const auto kill = [&](eGameEntity* victim, int32_t damage) {
    Scene::eDamageCause cause;
    cause.who.Set(shooter);
    cause.kind = damage;
    collector.Process(Scene::Stats::eEvent(Scene::Stats::kEventKill, victim, cause));
  };
  kill(enemyMan, Scene::kDamageShot);
  kill(enemyCar, Scene::kDamageBurn);
  kill(ownMan, Scene::kDamageShot);
  kill(neutralMan, Scene::kDamageShot);
  kill(crate, Scene::kDamageShot);
  kill(enemyMan, Scene::kDamageNone);

  const eCasualtyProcessor::eCounters& men0 = collector.GetCasualtyProcessor(0)->Men();
  // The grunt is killed twice, by a shot and by damage kind 0, which gives 2 enemies but 1 shot.
  // The own man adds to own and lost and not to shot; the neutral farmer adds nothing for player
  // 0, just one loss for player 2.
  EXPECT_EQ(men0[eCasualtyProcessor::kEnemy], 2);
  EXPECT_EQ(men0[eCasualtyProcessor::kShot], 1) << "damage kind 0 adds to enemy only";
  EXPECT_EQ(men0[eCasualtyProcessor::kOwn], 1);
  EXPECT_EQ(men0[eCasualtyProcessor::kLost], 1);
  EXPECT_EQ(collector.GetCasualtyProcessor(0)->Vehicles()[eCasualtyProcessor::kBurn], 1)
      << "tagged vehicle and human: a vehicle";
  EXPECT_EQ(collector.GetCasualtyProcessor(1)->Men()[eCasualtyProcessor::kLost], 2);
  EXPECT_EQ(collector.GetCasualtyProcessor(2)->Men()[eCasualtyProcessor::kLost], 1);
  // Men come first and vehicles after the "#": the grunt's two deaths, then the jeep's one.
  EXPECT_EQ(collector.GetCasualtyProcessor(1)->Describe(), "1$  lost 2 #  lost 1");
  // Rebuild(3) makes processors for players 0 to 2, so 3 is the first index that yields null.
  EXPECT_EQ(collector.GetCasualtyProcessor(18), nullptr);
  EXPECT_EQ(collector.GetCasualtyProcessor(3), nullptr);

  // The counters go with a saved game and come back by processor index.
  const std::string written = IoTests::Written([&](eSDLWriter& writer) { collector.Write(writer); });
  Scene::Stats::eCollector restored;
  // The processors must exist before Read, which fills them by index.
  restored.Rebuild(3);
  IoTests::eTextReader reader(written);
  restored.Read(*reader);
  EXPECT_EQ(restored.GetCasualtyProcessor(0)->Describe(), collector.GetCasualtyProcessor(0)->Describe());
  EXPECT_EQ(restored.GetCasualtyProcessor(1)->Describe(), collector.GetCasualtyProcessor(1)->Describe());
  restored.Rebuild(3);
  EXPECT_EQ(restored.GetCasualtyProcessor(0)->Describe(), "0$ ") << "a new player count starts over";
}

TEST_F(IdentitiesAndStatistics, AKillSharesMoraleLossAmongTheVictimsAlliesByDistance) {
  eGameEntity* killer = Unit("sniper", {1, 1, ""}, "human", Vec3(1000, 0, 0));
  eGameEntity* victim = Unit("private", {0, 2, ""}, "human");
  eGameEntity* close = Unit("close", {0, 3, ""}, "human");
  eGameEntity* near = Unit("near", {0, 4, ""}, "human", Vec3(200, 0, 0));
  eGameEntity* far = Unit("far", {0, 5, ""}, "human", Vec3(500, 0, 0));
  eGameEntity* friendOfKiller = Unit("spotter", {1, 6, ""}, "human", Vec3(1000, 100, 0));
  // The victim stands at the origin, so its allies are 0, 200 and 500 away. The null entry checks
  // that a missing ally is skipped.
  allies_[A(victim)] = {A(close), nullptr, A(near), A(far)};
  allies_[A(killer)] = {A(friendOfKiller)};

  Scene::eDamageCause cause;
  cause.who.Set(killer);
  Scene::Stats::eMoraleProcessor morale;
  morale.Process(Scene::Stats::eEvent(Scene::Stats::kEventKill, victim, cause));
  // The loss shrinks with distance from the victim: 40 at 0, half of that at 200 and nothing at
  // 500. The killer and its ally 100 away both gain the full 10.
  EXPECT_FLOAT_EQ(morale_[A(close)], -40.0f);
  EXPECT_FLOAT_EQ(morale_[A(near)], -20.0f);
  // Accepts either no report or a change of zero; count comes first so that the lookup does not
  // add an entry.
  EXPECT_EQ(morale_.count(A(far)) ? morale_[A(far)] : 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(morale_[A(killer)], 10.0f);
  EXPECT_FLOAT_EQ(morale_[A(friendOfKiller)], 10.0f);

  // The recorder adds up, so without this the close ally would read -45 instead of -5.
  morale_.clear();
  Scene::Stats::eEvent hurt(Scene::Stats::kEventHealth, close, cause);
  // A health loss of 0.25 costs the hurt unit 5 morale and gives the one who hurt it 5.
  hurt.value = -0.25f;
  morale.Process(hurt);
  EXPECT_FLOAT_EQ(morale_[A(close)], -5.0f);
  EXPECT_FLOAT_EQ(morale_[A(killer)], 5.0f);

  // A unit without a brain and a sensor is left alone.
  morale_.clear();
  Scene::MoraleCalls().hasBrainAndSensor.Bind([&](const eActor* actor) { return actor != A(victim); });
  morale.Process(Scene::Stats::eEvent(Scene::Stats::kEventKill, victim, cause));
  EXPECT_TRUE(morale_.empty());
}

// Hits are reported on the hot path of every fight: the collector makes and
// passes an event only when a processor hears its kind, and calls only the
// processors that do. The built processors must do nothing with the kinds
// they say they do not hear.
TEST_F(IdentitiesAndStatistics, EventsReachOnlyTheProcessorsThatHearTheirKind) {
  // The victim carries both tags and has an ally 10 away, so a kill has something to change in the
  // casualty counters and in morale.
  eGameEntity* shooter = Unit("rifleman", {0, 1, ""}, "human");
  eGameEntity* victim = Unit("grunt", {1, 2, ""}, "human vehicle", Vec3(10, 0, 0));
  eGameEntity* buddy = Unit("buddy", {1, 3, ""}, "human", Vec3(20, 0, 0));
  allies_[A(victim)] = {A(buddy)};
  Scene::eDamageCause cause;
  cause.who.Set(shooter);
  cause.kind = Scene::kDamageShot;

  const std::vector<int32_t> kinds{Scene::Stats::kEventShot,  Scene::Stats::kEventHit,
                                   Scene::Stats::kEventKill,  Scene::Stats::kEventHealth,
                                   Scene::Stats::kEventLeave, Scene::Stats::kEventSceneSetUp,
                                   Scene::Stats::kEventSceneDestroyed};
  for (const int32_t kind : kinds) {
    SCOPED_TRACE(kind);
    // New processors for each kind start from zero, so "0$ " means that this one event counted
    // nothing. Comparing Hears with the visible effect works both ways: a kind that is claimed but
    // ignored fails as well as one that is used but denied.
    eCasualtyProcessor casualties(ePlayerId(0));
    Scene::Stats::eMoraleProcessor morale;
    morale_.clear();
    Scene::Stats::eEvent event(kind, victim, cause);
    // Not zero, so that a health event leaves a morale change to see.
    event.value = -0.5f;
    EXPECT_TRUE(casualties.Process(event));
    EXPECT_TRUE(morale.Process(event));
    const bool counted = casualties.Describe() != "0$ ";
    EXPECT_EQ(casualties.Hears(kind), counted) << casualties.Describe();
    EXPECT_EQ(morale.Hears(kind), !morale_.empty());
  }

  // A processor of every kind, one of kills only that stops the chain, and
  // a listener behind it.
  struct eRecord : Scene::Stats::eProcessor {
    // A negative only hears all kinds. pass is what Process returns, and false ends the chain for
    // that event.
    eRecord(std::vector<std::string>& log, std::string name, int32_t only, bool pass)
        : log_(log), name_(std::move(name)), only_(only), pass_(pass) {}
    bool Process(const Scene::Stats::eEvent& event) override {
      // One line holds name, kind, part, culprit and damage kind. Without a part its text is empty
      // and two spaces meet, as in "all 2  rifleman 1".
      log_.push_back(name_ + " " + std::to_string(event.kind) + " " + event.partKey.GetText() + " " +
                     (event.who.GetEntity() ? event.who.GetEntity()->GetDescName() : std::string("-")) + " " +
                     std::to_string(event.damageKind));
      return pass_;
    }
    bool Hears(int32_t kind) const override { return only_ < 0 || kind == only_; }
    std::vector<std::string>& log_;
    std::string name_;
    int32_t only_;
    bool pass_;
  };
  // Declared before the collector, which owns the processors that write to it by reference, so the
  // log is destroyed after them.
  std::vector<std::string> log;
  std::vector<std::string> journal;
  Scene::Stats::eCollector collector;
  collector.Rebuild(2);
  // The sink refers to a local vector, so it is taken out again once the reports are done.
  Core::SetJournal([&](const std::string& entry) { journal.push_back(entry); });
  EXPECT_FALSE(collector.Hears(Scene::Stats::kEventHit)) << "the built processors ignore hits";
  EXPECT_TRUE(collector.Hears(Scene::Stats::kEventKill));
  EXPECT_TRUE(collector.Hears(Scene::Stats::kEventHealth));
  const eTag part("turret");
  collector.Report(Scene::Stats::kEventHit, victim, cause, &part);
  EXPECT_EQ(journal, std::vector<std::string>{"Scene::Stats::eCollector::Process"})
      << "still journalled, and nothing else called";
  EXPECT_TRUE(morale_.empty());

  // Order matters: this one stands before "all" and returns false, so the kill reported below
  // never reaches "all", while hits pass it by.
  collector.AddProcessor(std::make_unique<eRecord>(log, "kills", Scene::Stats::kEventKill, false));
  EXPECT_FALSE(collector.Hears(Scene::Stats::kEventHit));
  collector.AddProcessor(std::make_unique<eRecord>(log, "all", -1, true));
  EXPECT_TRUE(collector.Hears(Scene::Stats::kEventHit));
  collector.Report(Scene::Stats::kEventHit, victim, cause, &part);
  collector.Report(Scene::Stats::kEventHit, victim, cause);
  collector.Report(Scene::Stats::kEventKill, victim, cause);
  Core::SetJournal({});
  EXPECT_EQ(log, (std::vector<std::string>{"all 2 turret rifleman 1", "all 2  rifleman 1", "kills 3  rifleman 1"}))
      << "a processor that does not hear hits neither sees them nor stops them";
  // One entry for each Report: the hit that nobody heard and the three after it.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "Scene::Stats::eCollector::Process"), 4);
  // The built processors were added by Rebuild, ahead of "kills", so the kill is counted before
  // the chain stops. The victim has both tags and counts as a vehicle.
  EXPECT_EQ(collector.GetCasualtyProcessor(0)->Vehicles()[eCasualtyProcessor::kEnemy], 1);

  // Removes the built processors too, so even kills are no longer heard.
  collector.Clear();
  EXPECT_FALSE(collector.Hears(Scene::Stats::kEventKill));
}

}  // namespace
