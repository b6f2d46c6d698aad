// The actor words that act on a vehicle's places and their occupants:
// crew_enable, kill_crew, crew_throw_off and animate_place, on a truck read
// from its description with soldiers seated by the placer; and component
// on the shared world's actor, finding the component through the hit
// volume.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/placement/placement_services.h"
#include "entity/placement/placer.h"
#include "entity/services.h"
#include "geometry/interaction_info.h"
#include "geometry/physics_calls.h"
#include "interaction/action.h"
#include "interaction/context.h"
#include "rules/services.h"
#include "rules/tests/rules_world.h"
#include "scene/play/entity_identity.h"
#include "scene/play/statistics.h"

namespace {

using Entity::ePlacer;
using Strings = std::vector<std::string>;

// A truck of the rules' actor class: a driver and a gunner seated visibly
// on bones, a passenger inside.
constexpr char kTruck[] = R"({rules_actor
  {Skeleton {Bone "seat" {Position 10 0 20}} {Bone "gun" {Position 0 10 20}}}
  {Placer
    {Place "driver" {LinkBone "seat"} {Group "crew"}}
    {Place "gunner" {LinkBone "gun"} {Group "crew"}}
    {Place "passenger" {Group "riders"}}
  }})";
constexpr char kSoldier[] = R"({rules_actor {Skeleton {Bone "spine"}}})";

// Counts the kills the statistics hear.
class eKillCounter : public Scene::Stats::eProcessor {
 public:
  explicit eKillCounter(std::vector<int32_t>& kinds) : kinds_(kinds) {}
  bool Process(const Scene::Stats::eEvent& event) override {
    if (event.kind == Scene::Stats::kEventKill) kinds_.push_back(event.damageKind);
    return false;
  }

 private:
  // Refers to a vector of the test, because the collector owns the processor once it is added; the
  // collector has to be cleared before that vector goes out of scope.
  std::vector<int32_t>& kinds_;
};

class CrewWords : public RulesTests::RulesWorld {
 protected:
  void SetUp() override {
    RulesWorld::SetUp();
    // The scene finds the world's entities by their ids.
    Entity::SceneCalls().findEntity.Bind([this](uint16_t id) -> eEntity* {
      for (eGameEntity* entity : entities_) {
        if (entity->GetId() == id) return entity;
      }
      return nullptr;
    });
    // The kind is checked before the cast, so an id of anything but an actor gives null, as an
    // unknown id does. The lookup itself needs findEntity bound.
    Entity::PlacementSceneCalls().findActor.Bind([](uint16_t id) -> eGameEntity* {
      eEntity* entity = Entity::SceneCalls().findEntity(id);
      return entity && (entity->GetKind() & eEntity::KindActor) ? static_cast<eGameEntity*>(entity) : nullptr;
    });
    Entity::CrewCalls().getActorId.Bind([](const eGameEntity* actor) { return actor->GetId(); });
    truck_ = &Add(Make("truck", kTruck, Vec3(100.0f, 0.0f, 0.0f)));
    truck_->GetPlacer().Refresh();
    // Seated in the order the description lists the places, so crew_[0], crew_[1] and crew_[2] sit
    // in places 0, 1 and 2. The checks below rely on this pairing.
    for (const char* place : {"driver", "gunner", "passenger"}) {
      eGameEntity& soldier = Add(Make("soldier", kSoldier, Vec3(0.0f, 300.0f, 0.0f)));
      EXPECT_TRUE(truck_->GetPlacer().TakePlace(&soldier, truck_->GetPlacer().FindPlaceIndexByTag(eTag(place))));
      crew_.push_back(&soldier);
    }
    Physics::InteractionCalls().raise.Bind(
        [this](Interaction::eInfo&, const eTag& effect) { raised_.push_back(effect.GetText()); });
    // The answer of 0 ms predicts no flight, so what is recorded is who was asked about, not a
    // throw carried out.
    Rules::HumanWordCalls().predictThrow.Bind([this](eGameEntity* human, const Vec3&) {
      thrown_.push_back(human);
      return int32_t{0};
    });
    Rules::OrderWordCalls().playAnimation.Bind([this](eGameEntity* human, const eTag& animation, float delay) {
      played_.push_back(human);
      animations_.push_back(animation.GetText());
      delays_.push_back(delay);
    });
  }
  void TearDown() override {
    // The services differ in signature, so they are gathered through their common base. Some of
    // their lambdas hold this fixture and must not outlive it.
    for (Core::eServiceBase* call : std::initializer_list<Core::eServiceBase*>{
             &Rules::HumanWordCalls().predictThrow, &Rules::OrderWordCalls().playAnimation,
             &Entity::SceneCalls().findEntity, &Entity::PlacementSceneCalls().findActor,
             &Entity::CrewCalls().getActorId}) {
      call->Unbind();
    }
    // Raising effects gets its real function back rather than being left unbound, since SetUp
    // replaced it with the recorder.
    Physics::InteractionCalls().raise.Bind(&Interaction::Raise);
    Interaction::ClearActionIds();
    // The cause is global and the kill test sets it; left in place it would carry over into later
    // tests.
    Scene::CurrentDamageCause().Clear();
    // The crew leaves before the world goes.
    truck_->GetPlacer().ShutdownOccupants();
    crew_.clear();
    RulesWorld::TearDown();
  }

  // The entity with an id of its own.
  eGameEntity& Add(eGameEntity& entity) {
    entities_.push_back(&entity);
    // The size is taken after the entity is pushed, so ids run from 101: the truck has 101 and the
    // soldiers 102 to 104.
    entity.SetId(static_cast<uint16_t>(100 + entities_.size()));
    return entity;
  }
  void Run(const std::string& word, const std::string& text) {
    Interaction::eInfo info(truck_);
    RulesTests::ParseWord(word, text)->Execute(info);
  }
  const ePlacer::ePlace& Place(int index) const { return truck_->GetPlacer().GetPlaces()[static_cast<size_t>(index)]; }

  Strings raised_;
  eGameEntity* truck_ = nullptr;
  std::vector<eGameEntity*> entities_;
  std::vector<eGameEntity*> crew_;
  std::vector<eGameEntity*> thrown_;
  std::vector<eGameEntity*> played_;
  Strings animations_;
  std::vector<float> delays_;
};

TEST_F(CrewWords, CrewEnableSwitchesPlacesByNameOrGroup) {
  Run("crew_enable", R"(place "driver" 0)");
  EXPECT_TRUE(Place(0).Has(ePlacer::FlagDisabled));
  EXPECT_FALSE(Place(1).Has(ePlacer::FlagDisabled));
  Run("crew_enable", R"(group "crew" 0)");
  // A missing number counts as on, so the riders' place must not end up disabled.
  Run("crew_enable", R"(group "riders")");
  EXPECT_TRUE(Place(1).Has(ePlacer::FlagDisabled));
  EXPECT_FALSE(Place(2).Has(ePlacer::FlagDisabled));
  // Group names match whatever their case: this one call enables both places of "crew" again.
  Run("crew_enable", R"(group "CREW" 1)");
  EXPECT_FALSE(Place(0).Has(ePlacer::FlagDisabled));
  EXPECT_FALSE(Place(1).Has(ePlacer::FlagDisabled));
}

TEST_F(CrewWords, CrewThrowOffThrowsOnlyTheCrewSeatedOnBones) {
  Run("crew_throw_off", "up 5");
  // The passenger's place has no LinkBone, so crew_[2] is not asked about; the other two come in
  // place order.
  EXPECT_EQ(thrown_, (std::vector<eGameEntity*>{crew_[0], crew_[1]}));
}

TEST_F(CrewWords, AnimatePlacePlaysForTheHumanInThePlaceAfterADelayBelowASecond) {
  // The animation name is recorded in lower case: "Wave" comes back as "wave".
  Run("animate_place", R"("gunner" "Wave")");
  Run("animate_place", R"("nobody" "wave")");
  // One entry for two calls: a place name the truck lacks plays nothing.
  ASSERT_EQ(played_, std::vector<eGameEntity*>{crew_[1]});
  EXPECT_EQ(animations_, Strings{"wave"});
  EXPECT_GE(delays_[0], 0.0f);
  EXPECT_LT(delays_[0], 1.0f);
}

TEST_F(CrewWords, KillCrewRemovesLivingOccupantsAndCountsThemAsKills) {
  std::vector<int32_t> kills;
  Scene::GetStatisticsCollector().AddProcessor(std::make_unique<eKillCounter>(kills));
  // Three places are filled but only two occupants live, so two kills are counted below, not
  // three.
  Facts(*crew_[1]).dead = true;
  Scene::CurrentDamageCause().kind = Scene::kDamageBlast;
  Run("kill_crew", "");
  EXPECT_EQ(Place(0).GetOccupant(), nullptr);
  EXPECT_EQ(Place(1).GetOccupant(), crew_[1]);  // already dead: left alone
  EXPECT_EQ(Place(2).GetOccupant(), nullptr);
  EXPECT_EQ(kills, (std::vector<int32_t>{Scene::kDamageBlast, Scene::kDamageBlast}));
  Scene::GetStatisticsCollector().Clear();
}

TEST_F(CrewWords, KillCrewOfAPlayersVehicleSetsTheNamedOccupantDownBesideIt) {
  // On a vehicle the player controls, the occupant is unlinked and stands in the world instead of
  // being removed as in the test above.
  Facts(*truck_).userControlled = true;
  Run("kill_crew", R"("passenger")");
  EXPECT_EQ(Place(0).GetOccupant(), crew_[0]);
  EXPECT_EQ(Place(2).GetOccupant(), nullptr);
  EXPECT_FALSE(crew_[2]->IsLinked());
  EXPECT_NEAR(crew_[2]->GetPosition().x, 100.0f, 1e-4f);
  EXPECT_EQ(raised_, Strings{"throw_off_from_vehicle"});
}

}  // namespace

namespace {

class ComponentWord : public RulesTests::RulesWorld {};

TEST_F(ComponentWord, WithoutAComponentInTheContextTheHitVolumesOneIsSet) {
  RulesTests::eComponentDouble& engine = AddComponent(*actor_, 0, "engine");
  auto* volume = actor_->GetVolumeSet().Find(eTag("hull"));
  ASSERT_NE(volume, nullptr);
  // The double is no eComponent. It travels under that type and the bound call casts it back
  // before touching it, so nothing between may read through the pointer.
  volume->component = reinterpret_cast<Actor::eComponent*>(&engine);
  Rules::ActorWordCalls().setComponentState.Bind([](Actor::eComponent* component, int32_t state) {
    reinterpret_cast<RulesTests::eComponentDouble*>(component)->state = state;
  });
  Interaction::eInfo info(actor_);
  // SetComponent is not called, so the volume is the only way to the engine.
  info.SetVolume(volume);
  RulesTests::ParseWord("component", "break")->Execute(info);
  EXPECT_EQ(engine.state, 1);
  // The word acts on any entity: a prop's volume without a component
  // changes nothing.
  Interaction::eInfo bare(prop_);
  RulesTests::ParseWord("component", "destroy")->Execute(bare);
  EXPECT_EQ(engine.state, 1);
  // The volume belongs to the shared actor, and the engine pointer must not stay in it past this
  // test.
  volume->component = nullptr;
  Rules::ActorWordCalls().setComponentState.Unbind();
  Interaction::ClearActionIds();
}

}  // namespace
