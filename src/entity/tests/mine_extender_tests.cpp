/*
 * Checks who can see a mine, which marker the local player gets, and how the mine's keys are read
 * and written. The fixture stands in for the player services with a fixed table of relations and a
 * current player that a test can switch. Make has to run first in each test: it builds the entity,
 * hangs the two marker views on its bone and sends the refresh that lets the mine show or hide
 * them. Edits go through the property server, as an editor's or a script's would.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bone/skeleton.h"
#include "core/eventable.h"
#include "dda/function.h"
#include "dda/handlers.h"
#include "dda/server.h"
#include "entity/extenders/extender_services.h"
#include "entity/extenders/mine_extender.h"
#include "entity/game_entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/interaction_info.h"
#include "geometry/physics_calls.h"
#include "view/light_view.h"

namespace {

using Entity::eMineExtender;

// Players 1, 2, 3 and 5: 1 is the enemy of 2, 3 and 5, and 2 of 3; every
// other pair is neutral (0), a player is related to itself by 2.
class Mines : public testing::Test {
 protected:
  void SetUp() override {
    Entity::ePlayerCalls& players = Entity::PlayerCalls();
    players.getPlayerRelation.Bind([](uint8_t a, uint8_t b) {
      if (a == b) return 2;
      // Each hostile pair is stored once with the smaller number first. The min and max below make
      // the question symmetric: (3, 1) is looked up as (1, 3).
      static const std::set<std::pair<int, int>> enemies = {{1, 2}, {1, 3}, {1, 5}, {2, 3}};
      return enemies.count({std::min(a, b), std::max(a, b)}) ? 1 : 0;
    });
    // Reads the member at each call, so a change of current_ takes effect without binding again.
    players.getCurrentPlayer.Bind([this] { return current_; });
    Physics::InteractionCalls().raise.Bind(
        [this](const Interaction::eInfo&, const eTag& event) { raised_.push_back(event.GetText()); });
  }
  void TearDown() override {
    // The handlers belong to this test, and two of the bindings capture the fixture itself, so
    // none may stay bound after it.
    for (const Core::eServiceBase* service : Entity::PlayerCalls().Services()) {
      const_cast<Core::eServiceBase*>(service)->Unbind();
    }
    Physics::InteractionCalls().raise.Unbind();
  }

  // Scene keys are applied to a copy of the parsed prototype, as when a scene places an entity.
  void Make(const std::string& sceneKeys = "") {
    prototype_ = EntityTests::ParseGameEntity(R"({game_entity {Skeleton {Bone "marker"}} {Extender "mine"}})");
    ASSERT_TRUE(prototype_);
    entity_ = EntityTests::GameCopyOf(*prototype_, sceneKeys);
    entity_->SetState(eEntity::StatePrototype, false);
    eBone* marker = entity_->GetSkeleton()->FindBone(eTag("marker"));
    for (const char* name : {"mined_own", "mined_enemy"}) {
      tRef<eLightView> view(new eLightView(), kAdoptRef);
      view->SetName(eTag(name));
      marker->AttachView(view.Get(), 0, true);
    }
    // The views were attached after the extender had been set up, so the mine needs this event to
    // choose which of them is hidden.
    entity_->SendExtenderEvent(Entity::eExtender::EventRefresh);
  }
  eMineExtender& Mine() { return *static_cast<eMineExtender*>(entity_->FindExtender(eTag("mine"))); }
  // False means hidden or not there at all; a missing view and a hidden one look the same.
  bool Shows(const char* name) {
    for (const ViewEntry& entry : entity_->GetSkeleton()->FindBone(eTag("marker"))->GetViews()) {
      if (entry.view->GetName() == eTag(name)) return !entry.view->HasFlag(eView::FlagHidden);
    }
    return false;
  }
  // Returns whether the property was accepted, not whether it changed: setting the value it has
  // gives true as well.
  bool SetMined(bool mined) {
    DDA::eValue value;
    DDA::eValueTraits<bool>::Store(value, mined);
    return DDA::Set(Mine(), DDA::ePath("mined"), value, &typeid(bool));
  }
  void AddSeener(int player) {
    std::vector<DDA::eArgument> arguments(1);
    // The function takes players counted from one, so player 3 is passed as 4 and kept as 3.
    DDA::eValueTraits<int>::Store(arguments[0].value, player + 1);  // one-based
    arguments[0].type = &typeid(int);
    ASSERT_TRUE(DDA::Call(Mine(), DDA::ePath("AddSeener"), nullptr, &arguments, nullptr));
  }
  void SwitchPlayer(uint8_t player) {
    // The new player must be in place before the event goes out, because listeners ask for the
    // current player while they handle it.
    current_ = player;
    eEvent event;
    event.id = eMineExtender::kCurrentPlayerChanged;
    eEvent::Send(event);
  }

  EntityTests::eSceneDouble scene_;
  uint8_t current_ = 1;
  std::vector<std::string> raised_;
  // Declared before entity_, so it is destroyed after the copy made from it.
  tRef<eGameEntity> prototype_;
  tRef<eGameEntity> entity_;
};

TEST_F(Mines, AnUnseenMineHidesFromItsMinersEnemiesUntilOneOfTheirSideSeesIt) {
  Make("{Extender \"mine\" {Mined} {Miner 1}}");
  eMineExtender& mine = Mine();
  // Player 1 laid the mine and 4 is neutral to 1, so both see it; 2, 3 and 5 are enemies of 1 and
  // do not.
  const std::vector<std::pair<int, bool>> before = {{1, true}, {2, false}, {3, false}, {4, true}, {5, false}};
  for (const auto& [player, visible] : before) EXPECT_EQ(mine.IsVisibleTo(player), visible) << player;

  AddSeener(3);
  // The list names just the one who saw it. Who shares that knowledge is worked out from the
  // relations when IsVisibleTo asks.
  EXPECT_EQ(mine.GetSeeners(), std::vector<uint8_t>{3});
  // 3 and its friends (5 is neutral to 3) know it now; 2, an enemy of 3,
  // does not.
  const std::vector<std::pair<int, bool>> after = {{1, true}, {2, false}, {3, true}, {4, true}, {5, true}};
  for (const auto& [player, visible] : after) EXPECT_EQ(mine.IsVisibleTo(player), visible) << player;
  AddSeener(3);
  // The list stays as it was: neither a repeat nor a player who can see the mine through 3 is
  // added.
  AddSeener(5);  // knows it already
  EXPECT_EQ(mine.GetSeeners(), std::vector<uint8_t>{3});
}

TEST_F(Mines, TheLocalPlayerSwapsTheMarkerAndTheEntitysShownBit) {
  Make("{Extender \"mine\" {Mined} {Miner 1}}");
  EXPECT_TRUE(Shows("mined_own"));
  EXPECT_FALSE(Shows("mined_enemy"));
  EXPECT_TRUE(entity_->HasState(eEntity::StateShown));
  // A mined entity loses its simulation flag; it comes back when the mine is cleared.
  EXPECT_FALSE(entity_->HasFlag(eGameEntity::FlagSimulationAble));

  // For an enemy who has not found the mine the markers swap and the entity itself is no longer
  // shown.
  SwitchPlayer(2);
  EXPECT_FALSE(Shows("mined_own"));
  EXPECT_TRUE(Shows("mined_enemy"));
  EXPECT_FALSE(entity_->HasState(eEntity::StateShown));

  // A neutral player gets the same marker as the miner.
  SwitchPlayer(4);
  EXPECT_TRUE(Shows("mined_own"));
  EXPECT_TRUE(entity_->HasState(eEntity::StateShown));

  // After the shut-down the mine no longer follows the player.
  entity_->SendExtenderEvent(Entity::eExtender::EventShutdown);
  SwitchPlayer(2);
  EXPECT_TRUE(Shows("mined_own"));
}

TEST_F(Mines, ClearingMinedForgetsSeenersAndMinerAndRaisesChangeState) {
  Make("{Extender \"mine\" {Mined} {Miner 1} {Seeners 3 3}}");
  EXPECT_EQ(Mine().GetSeeners(), (std::vector<uint8_t>{3, 3}));  // loading keeps repeats
  // Accepted, yet treated as no change: no event is raised and the seeners stay.
  EXPECT_TRUE(SetMined(true));
  EXPECT_TRUE(raised_.empty());  // the same value changes nothing
  EXPECT_EQ(Mine().GetSeeners().size(), 2u);

  // The miner is edited one-based: 2 is player 1, 0 none.
  DDA::eValue miner;
  ASSERT_TRUE(DDA::Get(Mine(), DDA::ePath("miner"), miner, &typeid(int)));
  int number = 0;
  DDA::eValueTraits<int>::Take(miner, number);
  // The key {Miner 1} counts from zero while the edited property counts from one, so 1 is read as
  // 2.
  EXPECT_EQ(number, 2);

  EXPECT_TRUE(SetMined(false));
  EXPECT_FALSE(Mine().IsMined());
  EXPECT_TRUE(Mine().GetSeeners().empty());
  EXPECT_EQ(Mine().GetMiner(), eMineExtender::kNoPlayer);
  EXPECT_TRUE(entity_->HasFlag(eGameEntity::FlagSimulationAble));
  // Two sets but one event: the first of them changed nothing.
  EXPECT_EQ(raised_, std::vector<std::string>{"change_state"});
  EXPECT_FALSE(Shows("mined_own"));
  EXPECT_FALSE(Shows("mined_enemy"));
}

TEST_F(Mines, KeysReadAndWriteBack) {
  struct eCase {
    const char* keys;
    bool mined;
    std::vector<uint8_t> seeners;
    const char* written;
  };
  // An entity that is not mined writes nothing. A later Seeners key replaces the earlier list, so
  // the empty one clears the 4. Any nonzero number counts as mined and is written as the bare key,
  // and the miner is kept in one byte: 257 - 256 = 1.
  const eCase cases[] = {
      {"{Mined 0}", false, {}, ""},
      {"{Mined} {Miner 2} {Seeners 3 5}", true, {3, 5}, "{Mined}{Miner 2}{Seeners 3 5}"},
      {"{Seeners 4} {Seeners}", false, {}, ""},
      {"{Mined 7} {Miner 257}", true, {}, "{Mined}{Miner 1}"},
  };
  for (const eCase& c : cases) {
    Make(std::string("{Extender \"mine\" ") + c.keys + "}");
    EXPECT_EQ(Mine().IsMined(), c.mined) << c.keys;
    EXPECT_EQ(Mine().GetSeeners(), c.seeners) << c.keys;
    EXPECT_EQ(IoTests::Written([&](eSDLWriter& writer) { Mine().Write(writer, nullptr); }), c.written) << c.keys;
  }
}

}  // namespace
