// A soldier for the attack order tests, built on the shared fake world: an
// inventory whose right hand holds the sniper rifle (or another item), a
// weaponry of three places ("sniper", a sniper rifle tagged "sniper" with an
// aim range of 300 units; "rl", a "rocketlauncher"; "hand", a thrown
// "grenade"), a scripted chassis placing it at (200, 200, 0) and a brain;
// shooters that never fire into the world and whose predicted shots follow
// `shotPath` (empty: every shot misses; a path through the aim point hits).
// A target human stands where a test puts it. Play time starts at 10 s.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/tests/fake_world.h"
#include "actor/tests/fsm_test_support.h"
#include "entity/entity.h"
#include "entity/files/descriptions.h"
#include "entity/tests/entity_test_support.h"
#include "io/repository.h"
#include "items/stuff.h"
#include "items/weapons/shooter.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"
#include "math/vec3.h"
#include "order/order.h"
#include "order/single_order.h"
#include "testsupport/io/game_folder.h"

namespace ActorTests {

// Reaches the protected kind setter through a pointer to member.
struct eAttackKindSetter : eGameEntity {
  static constexpr auto kSetKind = &eAttackKindSetter::SetKind;
};

class AttackFixture : public IoTests::GameFolderTest {
 protected:
  static constexpr int32_t kStep = 100;

  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    shotPath.clear();
    Write("set/ballistics.set", R"({ballistics {curve "rifle" {0 1} {2 0}}})");
    Write("set/stuff/dummy_checker", "{item}");
    Write("set/stuff/sniper", R"({weapon_bullet {Tag "sniper"} {Range 15 40} {Speed 700} {Foresight "sight"}
        {Gravity 0} {Inventory {Size 1 3} {Weight 4}}})");
    Write("set/stuff/rocketlauncher", R"({weapon_bullet {Tag "rocketlauncher"} {Range 15 40} {Speed 700}
        {Foresight "sight"} {Gravity 0} {Inventory {Size 1 3} {Weight 4}}})");
    Write("set/stuff/grenade", R"({weapon_throwing {Tag "grenade"} {AimRange 5} {Foresight "sight"}})");
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Entity::Raw::Init();
    Stuff::Init();
    Core::GetQuantControl().SetQuantStep(kStep);
    world_.SetTime(10000);
    BuildSoldier("sniper");
    ASSERT_NE(Weapon(), nullptr);
  }
  // The soldier again, holding an item of the stuff in its right hand
  // (none: an empty hand).
  void BuildSoldier(const char* held) {
    const std::string hand =
        held ? std::string(R"({item ")") + held + R"(" {cell 0 0} {user "hand_right"}})" : std::string();
    if (soldierRef_) soldierRef_->Shutdown();
    prototype_ = ReadDescription(R"({actor
      {Skeleton {Bone "right_hand"} {Bone revolute "turret" {Terminator} {Speed2 100000} {Position 0 0 10}
        {Bone "sight" {Position 5 0 0}} {Bone "shooter00" {Position 6 0 0}}}}
      {Extender "inventory" {box {size 6 4} {weight 20} )" + hand + R"(} {hand_right}}
      {Extender "weaponry" {Place "sniper" {Weapon "sniper"}} {Place "rl" {Weapon "rocketlauncher"}}
        {Place "hand" {Weapon "grenade"}}}})");
    ASSERT_NE(prototype_, nullptr);
    soldierRef_ = Spawn(*prototype_);
    soldier_ = soldierRef_.Get();
    ASSERT_NE(soldier_, nullptr);
    soldier_->SetBrain(tRef<Actor::eBrain>(new Actor::eBrain(), kAdoptRef));
    soldier_->GetWeaponry()->SetActor(soldier_);
    chassis_ = world_.GiveChassis(*soldier_);
    world_.Place(*soldier_, Vec3(200.0f, 200.0f, 0.0f));
  }
  void TearDown() override {
    for (tRef<eActor>& other : others_) other = tRef<eActor>();
    if (soldierRef_) soldierRef_->Shutdown();
    soldierRef_ = tRef<eActor>();
    prototype_ = tRef<eActor>();
    Stuff::Deinit();
    Entity::Raw::eDescs::Clear(true);
    IoTests::GameFolderTest::TearDown();
  }

  eActor& Soldier() const { return *soldier_; }
  eScriptedChassis& Chassis() const { return *chassis_; }
  Actor::eWeapon* Weapon() const { return soldier_->GetWeaponry()->GetCurrentWeapon(); }
  // The soldier counts as a human (kind bit 4).
  void MakeHuman() {
    (soldier_->*eAttackKindSetter::kSetKind)(static_cast<uint8_t>(soldier_->GetKind() | eEntity::KindHuman));
  }
  // A human standing at the point, with a chassis that places it.
  eActor& Target(const Vec3& at) {
    others_.push_back(world_.NewHuman(false));
    eActor& target = *others_.back();
    world_.GiveChassis(target);
    world_.Place(target, at);
    return target;
  }
  template <class T>
  tRef<T> Own(tRef<T> order) {
    order->SetOwner(soldier_);
    return order;
  }
  // One quant: the order's update, then the time moves on.
  int32_t Quant(Order::eOrder& order) {
    const int32_t result = order.Update();
    world_.Advance(kStep);
    return result;
  }
  static const char* ChildClass(const Order::eOrder& order) {
    const Order::eOrder* child = static_cast<const Order::eSingleOrder&>(order).GetChild();
    return child ? child->GetClassName() : "";
  }

  static inline std::vector<Vec3> shotPath;

  eFakeWorld world_;

 private:
  class eQuietShooter : public Actor::Weapon::eShooter {
   public:
    bool PredictPath(std::vector<Vec3>& out, uint32_t) override {
      out = shotPath;
      return false;
    }
  };
  Actor::Weapon::eShooterOverride shooters_{[]() -> Actor::Weapon::eShooter* { return new eQuietShooter(); }};
  tRef<eActor> prototype_;
  tRef<eActor> soldierRef_;
  eActor* soldier_ = nullptr;
  tRef<eScriptedChassis> chassis_;
  std::vector<tRef<eActor>> others_;
};

}  // namespace ActorTests
