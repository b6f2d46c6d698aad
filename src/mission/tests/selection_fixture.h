// What the tests of unit selection share: the mission world with actors,
// their players (every actor can be operated), squads and inventory boxes
// bound as doubles, an owner that holds a selector at its own level, and the
// mission ids of a selection for readable expectations.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dda/server.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/helper_block.h"
#include "mission/objects/zones.h"
#include "mission/selection/selector.h"
#include "mission/squad_services.h"
#include "mission/tests/helper_block_text.h"
#include "mission/tests/mission_actor_fixture.h"
#include "mission/unit_services.h"
#include "scene/actor_services.h"
#include "testsupport/io/text_data.h"

namespace MissionTests {

// Reads the properties of a reflected object from text and writes them.
inline void ReadInto(DDA::eServer& server, const std::string& text) {
  IoTests::eTextReader reader(text);
  DDA::Unpack(server, *reader);
  reader->Close();
}
inline std::string PackedText(DDA::eServer& server) {
  return IoTests::Written([&server](eSDLWriter& writer) { DDA::Pack(server, writer); });
}

// A selector held at its owner's own level, as commands hold theirs.
struct eSelectorOwner : DDA::eServer {
  explicit eSelectorOwner(int32_t domain = Helper::DomainEntities, int32_t source = Helper::SourceStandart) {
    selector.Init(domain, source);
  }
  void DDA_Handle() override { selector.DDA_Handle(); }
  Helper::eSelector selector;
};

class eSelectionWorld : public eMissionWorld {
 protected:
  void SetUp() override {
    eMissionWorld::SetUp();
    Scene::eActorCalls& actors = Scene::ActorCalls();
    actors.getPlayer.Bind([this](const eActor* actor) {
      auto found = players_.find(actor);
      return found == players_.end() ? uint8_t{255} : found->second;
    });
    actors.isOperatable.Bind([](const eActor*) { return true; });
    Helper::SquadCalls().findSquad.Bind([this](const eTag& name) -> Actor::eSquad* {
      auto found = squads_.find(name.GetText());
      return found == squads_.end() ? nullptr : SquadOf(found->second);
    });
    Helper::SquadCalls().members.Bind(
        [](const Actor::eSquad* squad) { return *reinterpret_cast<const std::vector<eActor*>*>(squad); });
    Helper::InventoryCalls().getBoxItems.Bind([this](const eGameEntity* entity) {
      auto found = boxes_.find(entity);
      return found == boxes_.end() ? std::vector<Helper::eBoxItem>() : found->second;
    });
  }
  void TearDown() override {
    Helper::eZones::Instance().Clear();
    Scene::ActorCalls().getPlayer.Unbind();
    Scene::ActorCalls().isOperatable.Unbind();
    Helper::SquadCalls().findSquad.Unbind();
    Helper::SquadCalls().members.Unbind();
    Helper::InventoryCalls().getBoxItems.Unbind();
    eMissionWorld::TearDown();
  }

  // A registered actor of the player.
  eActorEntity* Soldier(uint16_t mid, float x = 0.0f, float y = 0.0f, uint8_t player = 255) {
    eActorEntity* unit = Unit(mid, x, y);
    players_[unit->AsActor()] = player;
    return unit;
  }
  // A squad of the name with the members in order; its double is the member
  // list itself.
  Actor::eSquad* Squad(const char* name, std::vector<eActor*> members) {
    std::vector<eActor*>& kept = squads_[eTag(name).GetText()];
    kept = std::move(members);
    return SquadOf(kept);
  }
  static Actor::eSquad* SquadOf(std::vector<eActor*>& members) { return reinterpret_cast<Actor::eSquad*>(&members); }

  // The mission ids of a selection's actors, -1 for an entity that is none.
  static std::vector<int> Mids(const std::vector<eGameEntity*>& list) {
    std::vector<int> mids;
    for (eGameEntity* entity : list) {
      auto* unit = dynamic_cast<eActorEntity*>(entity);
      mids.push_back(unit ? unit->record.id : -1);
    }
    return mids;
  }

  // Reads a helper block's content (zones, waypoints).
  static void LoadHelpers(const std::string& text) { MissionTests::LoadHelperBlock(text); }

  // Reads the selector's properties into a fresh owner (entities, standard).
  static std::unique_ptr<eSelectorOwner> Rule(const std::string& text) {
    auto owner = std::make_unique<eSelectorOwner>();
    ReadInto(*owner, text);
    return owner;
  }
  static std::vector<eGameEntity*> Selected(Helper::eSelector& selector, bool actorsOnly = false,
                                            const Helper::eCommandContext* context = nullptr) {
    std::vector<eGameEntity*> out;
    selector.Select(context, out, actorsOnly);
    return out;
  }

  std::map<const eActor*, uint8_t> players_;
  std::map<std::string, std::vector<eActor*>> squads_;
  std::map<const eGameEntity*, std::vector<Helper::eBoxItem>> boxes_;
};

}  // namespace MissionTests
