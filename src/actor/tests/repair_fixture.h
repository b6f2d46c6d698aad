// The repair and heal orders' world, on the shared fake world: a game folder
// with a wrench, a repair kit and bandages (the wrench and the kit lie in
// the world as "toolbox" entities), a tank whose "engine" and "track"
// components have hit volumes (the engine 30 units behind the hull's
// centre, the track 30 in front) and an inventory box, and soldiers (human,
// with a vitality of 100, a right hand, a 6 x 4 box and a scripted chassis
// that walks) who can be put into one squad. The inventory operations are
// the real ones, each start noted by name; the interaction events raised
// are noted too.
//
// Quant step.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/components.h"
#include "actor/rotate_order.h"
#include "actor/services.h"
#include "actor/squad.h"
#include "actor/tests/fake_world.h"
#include "actor/tests/fsm_test_support.h"
#include "actor/vitality_extender.h"
#include "core/quant_control.h"
#include "core/service.h"
#include "core/tags.h"
#include "entity/files/descriptions.h"
#include "entity/services.h"
#include "geometry/interaction_info.h"
#include "geometry/physics_calls.h"
#include "geometry/simulated_entity.h"
#include "io/repository.h"
#include "items/box.h"
#include "items/inventory.h"
#include "items/item.h"
#include "items/location.h"
#include "items/manager.h"
#include "items/operations/operation.h"
#include "items/services.h"
#include "items/stuff.h"
#include "order/order.h"
#include "testsupport/io/game_folder.h"

namespace RepairTests {

// Binds the entry for as long as it lives, then puts back what was bound
// before.
template <class Signature>
class tRebind {
 public:
  tRebind(Core::tService<Signature>& service, typename Core::tService<Signature>::eFunction function)
      : service_(service), saved_(service.Current()) {
    service.Bind(std::move(function));
  }
  ~tRebind() { service_.Restore(saved_); }
  tRebind(const tRebind&) = delete;
  tRebind& operator=(const tRebind&) = delete;

 private:
  Core::tService<Signature>& service_;
  const typename Core::tService<Signature>::eFunction* saved_;
};

// Reaches the protected kind setter through a pointer to member.
struct eHumanKind : eActor {
  static constexpr auto kSetKind = &eHumanKind::SetKind;
};

class RepairWorld : public IoTests::GameFolderTest {
 protected:
  using eCreateOperation = Inventory::eOperation*(const char* name, eGameEntity* owner,
                                                  const Inventory::eLocation& source,
                                                  const Inventory::eLocation& target, Inventory::eParams* params);

  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    Write("entity/toolbox.def", R"({game_entity {Extender "stuff"}})");
    Write("set/stuff/dummy_checker", "{item}");
    Write("set/stuff/wrench", R"({item {Entity "toolbox"} {Tag "tool" "keepentity"} {Inventory {Size 1 1} {Weight 1}}})");
    Write("set/stuff/repair_kit",
          R"({item {Entity "toolbox"} {Tag "repair_kit"} {Inventory {Size 1 1} {Weight 2}}})");
    Write("set/stuff/bandage", R"({item {Tag "bandage" "stackable"} {Inventory {Size 1 1} {Weight 0.1}}})");
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Entity::Raw::Init();
    Stuff::Init();
    Core::GetQuantControl().SetQuantStep(kStep);
    // The real operations, each start noted.
    const auto* real = Inventory::OperationCalls().create.Current();
    operations_ = std::make_unique<tRebind<eCreateOperation>>(
        Inventory::OperationCalls().create,
        [this, real](const char* name, eGameEntity* owner, const Inventory::eLocation& source,
                     const Inventory::eLocation& target, Inventory::eParams* params) {
          started.emplace_back(name);
          return real ? (*real)(name, owner, source, target, params) : nullptr;
        });
    raised_ = std::make_unique<tRebind<void(Interaction::eInfo&, const eTag&)>>(
        Physics::InteractionCalls().raise,
        [this](Interaction::eInfo& info, const eTag& effect) {
          if (info.GetEntity()) raised.push_back(effect.GetText());
        });
    // 0.24's heal: what is missing, at most the amount, in percent.
    Actor::eHumanCalls& humans = Actor::HumanCalls();
    humans.heal.Bind([](eActor* human, float amount) {
      Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::Of(human);
      const float max = vitality->GetMaxHealth();
      const float missing = (max - vitality->GetHealth()) / (max * 0.01f);
      const float restored = std::min(amount, missing);
      vitality->SetHealth(vitality->GetHealth() + restored * max * 0.01f);
      return restored;
    });
    // A turn faces the actor to the turn's target at once.
    rotate_ = std::make_unique<tRebind<int32_t(eResource*, Order::eOrder&, int32_t)>>(
        Actor::ChassisCalls().orderRotate, [](eResource* part, Order::eOrder& order, int32_t command) {
          const auto* rotate = dynamic_cast<const Order::eRotate*>(&order);
          eActor* actor = part ? static_cast<ActorTests::eScriptedChassis*>(part)->placed : nullptr;
          if (rotate && actor && command != 1) Face(*actor, rotate->GetTarget().GetPosition());
          return 6;
        });
    humans.setHealing.Bind([this](eActor*, bool on) { healing.push_back(on); });
    humans.rememberTakeBack.Bind([this](eActor*, const eStuff* stuff) { takeBack = stuff; });
  }

  void TearDown() override {
    rotate_.reset();
    operations_.reset();
    raised_.reset();
    Actor::DeleteAllSquads();
    for (const tRef<eEntity>& entity : spawned_) entity->Shutdown();
    spawned_.clear();
    for (const tRef<eActor>& actor : actors_) actor->Shutdown();
    actors_.clear();
    prototypes_.clear();
    Stuff::Deinit();
    Entity::Raw::eDescs::Clear(true);
    IoTests::GameFolderTest::TearDown();
  }

  static constexpr int32_t kStep = 100;

  static eTags Tags(const char* text) {
    eTags tags;
    tags.FromString(text, ' ');
    return tags;
  }

  // An actor of the description placed at the point, of player 0.
  eActor& Spawn(const std::string& text, const Vec3& at) {
    prototypes_.push_back(ActorTests::ReadDescription(text));
    EXPECT_NE(prototypes_.back(), nullptr) << text;
    actors_.push_back(ActorTests::Spawn(*prototypes_.back()));
    eActor& actor = *actors_.back();
    chassis_.push_back(world_.GiveChassis(actor));
    world_.Place(actor, at);
    actor.SetPlayer(0);
    actor.SetActorState(eActor::StateOperatable, true);
    return actor;
  }
  static ActorTests::eScriptedChassis& ChassisOf(const eActor& actor) {
    return *static_cast<ActorTests::eScriptedChassis*>(actor.GetChassis());
  }

  // The tank at the point, its box holding the items given.
  eActor& Tank(const Vec3& at, const std::string& box = "", bool volumes = true) {
    const std::string shape = volumes ? R"({Volume "engine" {Bone "engine"} {Box 10 10 10} {Position -30 0 10}}
        {Volume "track" {Bone "track"} {Box 10 10 10} {Position 30 0 10}})"
                                      : "";
    eActor& tank = Spawn(R"({actor {Skeleton {Bone "tank" {Bone "engine"} {Bone "track"}}} )" + shape +
                             R"( {Component "engine" {RepairTime 40}} {Component "track" {RepairTime 20}}
        {Extender "inventory" {box {size 6 4} {weight 50} )" + box + R"(}} {Brain "actor"}})",
                         at);
    ChassisOf(tank).unitRadius = 40.0f;
    return tank;
  }
  static Actor::eComponent& Part(eActor& tank, const char* name) {
    return *tank.GetComponents().Find(eTag(name));
  }
  static void Break(eActor& tank, const char* name, int32_t timeLeft = 0) {
    Part(tank, name).state = Actor::ComponentBroken;
    Part(tank, name).repairTimeLeft = timeLeft;
  }

  // A soldier at the point with the box's items; the wrench in the right
  // hand when asked, shown in the world (a wrench keeps its world entity
  // while it is held).
  eActor& Soldier(const Vec3& at, const std::string& box = "", bool wrench = false, bool rightHand = true) {
    const std::string items = (wrench ? R"({item "wrench" {cell 5 3} {user "hand_right"}} )" : "") + box;
    eActor& soldier = Spawn(R"({actor {Skeleton {Bone "right_hand"}}
        {Extender "inventory" {box {size 6 4} {weight 20} )" +
                                items + "} " + (rightHand ? "{hand_right}" : "") + R"(}
        {Extender "vitality" {Health {max 100}}} {Brain "actor"}})",
                            at);
    MakeHuman(soldier);
    ChassisOf(soldier).speed = 20.0f;
    ChassisOf(soldier).unitRadius = 8.0f;
    if (wrench) {
      Inventory::eItem* held = Inventory::GetRightHand(&soldier)->GetItem();
      EXPECT_NE(held, nullptr);
      if (held) held->ShowInWorld(&soldier);
    }
    return soldier;
  }

  // The actor faces the point (in x and y).
  static void Face(eActor& actor, const Vec3& point) {
    Vec3 at;
    actor.GetPosition(at);
    const float dx = point.x - at.x;
    const float dy = point.y - at.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length <= 0.0f) return;
    Mat34& m = actor.WorldMatrix();
    m.R0 = Vec3(dx / length, dy / length, 0.0f);
    m.R1 = Vec3(-dy / length, dx / length, 0.0f);
    m.R2 = Vec3(0.0f, 0.0f, 1.0f);
  }

  static void MakeHuman(eActor& actor) {
    (actor.*eHumanKind::kSetKind)(static_cast<uint8_t>(actor.GetKind() | eEntity::KindHuman));
    eTags human;
    human.AddName("human");
    actor.SetTags(human);
  }

  static Actor::eSquad& Squad(std::initializer_list<eActor*> members) {
    auto* squad = new Actor::eSquad();
    for (eActor* member : members) squad->AddMember(member);
    return *squad;
  }

  static int32_t CountInBox(const eGameEntity& entity, const char* tags) {
    int32_t count = 0;
    if (Inventory::eBox* box = Inventory::GetBox(&entity)) {
      const eTags filter = Tags(tags);
      for (const Inventory::eItem* item : box->GetItems()) {
        if (item->GetStuff() && item->GetStuff()->GetAllTags().ContainsAll(filter)) count += item->GetAmount();
      }
    }
    return count;
  }
  static std::string InHand(const eGameEntity& entity) {
    const eStuff* stuff = Inventory::GetRightHandStuff(&entity);
    return stuff ? stuff->GetNames() : std::string("-");
  }

  template <class T>
  static tRef<T> Own(eActor& actor, tRef<T> order) {
    order->SetOwner(&actor);
    return order;
  }

  // One quant: the order, then every actor's inventory operations, then
  // the game time.
  int32_t Quant(Order::eOrder& order) {
    const int32_t result = order.Update();
    for (const tRef<eActor>& actor : actors_) Inventory::GetManager(actor.Get()).RunOperations();
    world_.Advance(kStep);
    return result;
  }
  // Quants until the order ends or the test says to stop; the result.
  template <class Stop>
  int32_t RunUntil(Order::eOrder& order, Stop stop, int limit = 2000) {
    int32_t result = Order::eOrder::Running;
    for (int i = 0; i < limit && result == Order::eOrder::Running && !stop(); ++i) result = Quant(order);
    return result;
  }
  int32_t Run(Order::eOrder& order, int limit = 2000) {
    return RunUntil(order, [] { return false; }, limit);
  }

  ActorTests::eFakeWorld world_;
  tRebind<void(eEntity* entity, bool assign)> registered_{
      Entity::SceneCalls().registerEntity, [this](eEntity* entity, bool) {
        spawned_.emplace_back(entity);
        entity->SetId(static_cast<uint16_t>(0x300 + spawned_.size()));
      }};
  std::unique_ptr<tRebind<eCreateOperation>> operations_;
  std::unique_ptr<tRebind<void(Interaction::eInfo&, const eTag&)>> raised_;
  std::unique_ptr<tRebind<int32_t(eResource*, Order::eOrder&, int32_t)>> rotate_;
  std::vector<tRef<eActor>> prototypes_;
  std::vector<tRef<eActor>> actors_;
  std::vector<tRef<ActorTests::eScriptedChassis>> chassis_;
  std::vector<tRef<eEntity>> spawned_;

  // The operations started, the interaction events raised, the healing
  // flags set and the stuff to take back, in order.
  std::vector<std::string> started;
  std::vector<std::string> raised;
  std::vector<bool> healing;
  const eStuff* takeBack = nullptr;
};

}  // namespace RepairTests
