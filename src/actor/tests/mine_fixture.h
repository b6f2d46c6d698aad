// The world of the mine order tests: a game folder with the stuff "mine"
// (its world entity tagged "mine", with the mine extender), an engineer of
// player 2 with a box of "mine" items and a right hand, a mine-laying truck
// with a box of mines and two crew places without a visor, a laying field
// over a fixture zone of 2 x 2 cells ((200, 200) to (250, 250)) and a
// scavenging field with two armed mines. Every unit stands in the shared
// fake world with a scripted chassis whose hand reaches 46 units (the
// whole zone from its middle); the items spawned into the world are kept and shut down by the
// fixture.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/tests/fake_world.h"
#include "mission/objects/mine_fields.h"
#include "order/order.h"
#include "platform/counted_ref.h"
#include "scene/play/entity_identity.h"
#include "testsupport/io/game_folder.h"

class eGameEntity;

namespace Entity {
class eMineExtender;
}

namespace ActorTests {

class eMineFixture : public IoTests::GameFolderTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // An engineer of the player at the point with the box's items (the
  // {item ...} blocks of its 4 x 2 box) and a right hand.
  eActor& Engineer(const Vec3& at, const std::string& box, uint8_t player = 2);
  // The truck at the point (facing +x) with mines in its box (two by
  // default), a door on each side and its two crew members, each with an
  // empty box, in its places.
  eActor& Truck(const Vec3& at, int mines = 2);
  // An armed mine of the player lying at the point.
  eGameEntity& LyingMine(const Vec3& at, bool armed = true, uint8_t player = 2);
  // The laying field of player 2 over the fixture zone.
  tRef<Helper::Mining::eLayingField> LayingField();
  // The scavenging field of player 2 with two armed mines, at (300, 300)
  // and (340, 300).
  tRef<Helper::Defusing::eScavengingField> ScavengingField();

  // One quant: the units' inventory operations and the order, then the
  // game time; and quants until the order ends (its result, -1 past the
  // limit).
  int32_t Quant(Order::eOrder& order);
  int32_t Run(Order::eOrder& order, int limit = 2000);

  // Items in the unit's main box with the tags.
  static int32_t CountInBox(const eActor& unit, const char* tags);
  static Entity::eMineExtender* MineOf(eGameEntity& entity);

  eFakeWorld world;
  // The identity a mine's body records its layer in.
  Scene::eEntityIdentity identity;
  // The entities spawned into the world (dropped items), in order.
  std::vector<tRef<eEntity>> spawned;

 private:
  std::vector<tRef<eActor>> prototypes_;
  std::vector<tRef<eActor>> units_;
  std::vector<tRef<eGameEntity>> mines_;
  tRef<eGameEntity> minePrototype_;
  // The spawned entities refreshed so far.
  std::vector<const eEntity*> refreshed_;
};

}  // namespace ActorTests
