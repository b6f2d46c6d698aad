/*
 * Hangs a gun's model on a bone of the actor that carries it, and takes it off again. The fixture
 * writes a model and a weapon that uses it, then binds the calls that receive spawned entities and
 * raised interactions, recording both. These bindings have to stand before an actor is armed,
 * because arming already links the weapon. The tests then read the outcome from the hand's child
 * bones, the model's linker, the aimer and the recorded interactions. Further cases cover a link
 * bone that does not exist and a place that names none.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "entity/game_entity/linker.h"
#include "entity/services.h"
#include "geometry/interaction_info.h"
#include "geometry/physics_calls.h"
#include "items/services.h"
#include "items/tests/weapons_test_support.h"
#include "items/weapons/aimer.h"
#include "items/weapons/weapon_place.h"

namespace ItemsTests {
namespace {

using Actor::Weapon::ePlace;

// A gun whose model carries its sight, a shell ejection and a muzzle flash
// bone; the actor links it to its right hand.
class WeaponLink : public WeaponsTest {
 protected:
  void SetUp() override {
    WeaponsTest::SetUp();
    Write("entity/gun_model.def", R"({game_entity {Skeleton {Bone "handle"} {Bone "gun_sight" {Position 3 0 0}}
      {Bone "fxshell" {Position 1 0 0}} {Bone "fxshot" {Position 4 0 0}}}})");
    LoadTree({{"linked_gun", R"({weapon_bullet {Entity "gun_model"} {Range 300 800} {AimingTolerance 5} {Speed 700}
                  {Foresight "gun_sight"} {Gravity 0}})"}});
    // The scene keeps what it spawns: the gun's model here.
    Entity::SceneCalls().registerEntity.Bind([this](eEntity* entity, bool) { spawned_.emplace_back(entity); });
    Physics::InteractionCalls().raise.Bind([this](Interaction::eInfo& info, const eTag& effect) {
      // Each interaction becomes one line of effect, name and whether the gun came along, such as
      // "link_weapon gun with the gun", so a test can compare the whole history at once.
      raised_.push_back(effect.GetText() + " " + info.GetName().GetText() + " " +
                        (info.GetStuff() == S("linked_gun") ? "with the gun" : "without it"));
    });
  }
  void TearDown() override {
    Physics::InteractionCalls().raise.Unbind();
    Entity::SceneCalls().registerEntity.Unbind();
    // Single tests bind the scene mode, one of them with a lambda that refers to its own local
    // case. Unbinding here also covers a test that an ASSERT ends early.
    Actor::Weapon::SceneCalls().getSceneMode.Unbind();
    WeaponsTest::TearDown();
  }

  // Keeps the order of the children, so comparing the result checks the order of linking as well
  // as the names.
  static std::vector<std::string> ChildNames(eBone* bone) {
    std::vector<std::string> names;
    for (const tRef<eBone>& child : bone->GetChildren()) names.push_back(child->GetName());
    return names;
  }

  std::vector<std::string> raised_;
  // Holds a reference to each registered entity until the fixture itself is destroyed, which comes
  // after TearDown.
  std::vector<tRef<eEntity>> spawned_;
};

TEST_F(WeaponLink, TheItemHangsOnTheLinkBoneWithCopiesOfItsBonesUntilUnlinked) {
  // The place renames the sight; the item's skeleton keeps its own bones.
  tRef<eGameEntity> actor =
      MakeArmed(R"({Place "gun" {LinkBone "right_hand"} {Foresight "place_sight"} {Weapon "linked_gun"}})");
  ePlace& place = *WeaponryOf(*actor).GetPlaces().front();
  Actor::eWeapon& weapon = *place.GetWeapon();
  Inventory::eItem* item = weapon.GetItem();
  eGameEntity* model = item->GetEntity();
  eBone* hand = actor->GetSkeleton()->FindBone(eTag("right_hand"));
  ASSERT_NE(model, nullptr);

  EXPECT_TRUE(place.IsLinked());
  EXPECT_EQ(model->GetLinker().GetParent(), actor.Get());
  EXPECT_EQ(model->GetLinker().GetParentBone(), hand);
  // The sight comes first, under the name the place gives it, then the shell and flash bones. The
  // model's "handle" is not copied to the hand.
  EXPECT_EQ(ChildNames(hand), (std::vector<std::string>{"place_sight", "fxshell", "fxshot"}));
  EXPECT_NE(model->GetSkeleton()->FindBone(eTag("gun_sight")), nullptr);
  EXPECT_NE(model->GetSkeleton()->FindBone(eTag("fxshot")), nullptr);
  // An owned item is part of the actor: not stored on its own.
  EXPECT_FALSE(model->HasState(eEntity::StateStoreable));
  EXPECT_EQ(raised_, (std::vector<std::string>{"link_weapon gun with the gun"}));

  // Linking again changes nothing.
  place.SetLinked(item, true);
  // A second round of linking would show as six children and two interactions.
  EXPECT_EQ(hand->GetChildren().size(), 3u);
  EXPECT_EQ(raised_.size(), 1u);

  weapon.Aim(PointAt(Vec3(200.0f, 50.0f, 10.0f)));
  // One quantum lets the aimer take up the target and lock its chain, which the unlinking below
  // has to release.
  RunQuants(*actor, 1);
  ASSERT_NE(weapon.GetAimer(), nullptr);
  EXPECT_TRUE(weapon.GetAimer()->IsChainLocked());
  place.SetLinked(item, false);
  EXPECT_FALSE(place.IsLinked());
  EXPECT_TRUE(hand->GetChildren().empty());
  EXPECT_EQ(model->GetLinker().GetParent(), nullptr);
  // Off the actor, the item must be stored on its own again, so the state cleared by linking comes
  // back.
  EXPECT_TRUE(model->HasState(eEntity::StateStoreable));
  // The weapon and its aimer outlive the unlinking; only the lock on the chain goes.
  EXPECT_FALSE(weapon.GetAimer()->IsChainLocked());
}

TEST_F(WeaponLink, AMissingLinkBoneLinksNothingAndARunningGameDropsTheWeapon) {
  struct Case {
    const char* name;
    int32_t sceneMode;
    bool spawned;
    bool dropped;
  };
  // The weapon goes only when scene mode 1 and the spawned state come together. The first two
  // cases each lack one of them.
  const Case cases[] = {
      {"in the editor", 0, true, false},
      {"an actor not spawned", 1, false, false},
      {"in a running game", 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one fixture, so lines recorded for an earlier one must not count against
    // this one.
    raised_.clear();
    Actor::Weapon::SceneCalls().getSceneMode.Bind([&c] { return c.sceneMode; });
    tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {LinkBone "no_such_bone"} {Weapon "linked_gun"}})");
    actor->SetState(eEntity::StateSpawned, c.spawned);
    Actor::eWeaponry& weaponry = WeaponryOf(*actor);
    ePlace& place = *weaponry.GetPlaces().front();
    EXPECT_FALSE(place.IsLinked());
    EXPECT_TRUE(raised_.empty());

    // The place itself stays after the check and only its weapon leaves, which is why the
    // reference to it can still be read below.
    weaponry.CheckPlaces();
    EXPECT_EQ(place.GetWeapon() == nullptr, c.dropped);
    EXPECT_EQ(weaponry.GetWeapons().size(), c.dropped ? 0u : 1u);
  }
}

TEST_F(WeaponLink, APlaceWithoutALinkBoneKeepsItsWeaponInARunningGame) {
  Actor::Weapon::SceneCalls().getSceneMode.Bind([] { return int32_t{1}; });
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "carbine"}})");
  actor->SetState(eEntity::StateSpawned, true);
  Actor::eWeaponry& weaponry = WeaponryOf(*actor);
  // Scene mode and spawned state are those that cost the weapon its place when the bone is
  // missing. Here no bone is named, so there is no failed link and the weapon stays.
  EXPECT_FALSE(weaponry.GetPlaces().front()->CheckLink());
  EXPECT_EQ(weaponry.GetWeapons().size(), 1u);
}

}  // namespace
}  // namespace ItemsTests
