// What the tests of the standard engine and of the terms on units share: the
// mission world with actors whose player, mask player, life, driving and
// route are kept beside them and answered through the actors' calls, and an
// owner that reads and writes a selector or a term through its block.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "dda/dispatcher.h"
#include "dda/server.h"
#include "entity/class_registry.h"
#include "entity/tests/entity_test_support.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/helper_block.h"
#include "mission/objects/zones.h"
#include "mission/selection/selection_standard.h"
#include "mission/selection/selector.h"
#include "mission/tests/helper_block_text.h"
#include "mission/tests/mission_actor_fixture.h"
#include "mission/unit_services.h"
#include "scene/players.h"
#include "testsupport/io/text_data.h"

namespace MissionTests {

// What the actors' calls answer for one unit.
struct eUnitFacts {
  uint8_t player = 0;
  uint8_t maskPlayer = 255;
  bool operatable = true;
  bool dead = false;
  bool canDrive = false;
};

// A unit that a description can make human ({Props "human"}).
class eSelectionTestUnit : public eActorEntity {
 public:
  eSelectionTestUnit() { SetKind(KindGameEntity | KindActor | KindHuman); }
  tRef<eResource> New() const override { return tRef<eResource>(new eSelectionTestUnit(), kAdoptRef); }
};

class eUnitWorld : public eMissionWorld {
 protected:
  void SetUp() override {
    eMissionWorld::SetUp();
    Scene::eActorCalls& actors = Scene::ActorCalls();
    actors.getPlayer.Bind([](const eActor* actor) { return Facts()[actor].player; });
    actors.getMaskPlayer.Bind([](const eActor* actor) { return Facts()[actor].maskPlayer; });
    actors.isOperatable.Bind([](const eActor* actor) { return Facts()[actor].operatable; });
    Helper::VitalityCalls().isDeadOrDying.Bind([](const eGameEntity* unit) { return FactsOf(unit).dead; });
    Helper::ChassisCalls().canDrive.Bind([](const eGameEntity* unit) { return FactsOf(unit).canDrive; });
  }
  void TearDown() override {
    Helper::eZones::Instance().Clear();
    Scene::eActorCalls& actors = Scene::ActorCalls();
    actors.getPlayer.Unbind();
    actors.getMaskPlayer.Unbind();
    actors.isOperatable.Unbind();
    Helper::VitalityCalls().isDeadOrDying.Unbind();
    Helper::ChassisCalls().canDrive.Unbind();
    Facts().clear();
    eMissionWorld::TearDown();
  }

  static std::map<const eActor*, eUnitFacts>& Facts() {
    static std::map<const eActor*, eUnitFacts> facts;
    return facts;
  }
  static eUnitFacts& FactsOf(eActorEntity* unit) { return Facts()[unit->AsActor()]; }
  static eUnitFacts& FactsOf(const eGameEntity* unit) {
    static eUnitFacts none;
    auto* actor = dynamic_cast<eActorEntity*>(const_cast<eGameEntity*>(unit));
    return actor ? FactsOf(actor) : (none = eUnitFacts{});
  }

  // A registered actor of the player.
  eActorEntity* Soldier(uint16_t mid, float x, float y, uint8_t player = 0) {
    eActorEntity* unit = Unit(mid, x, y);
    FactsOf(unit).player = player;
    return unit;
  }
  // A registered human actor (its description's props say so).
  eActorEntity* Human(uint16_t mid, float x, float y) {
    tRef<eGameEntity> prototype =
        EntityTests::ParseGameEntity("{selection_test_unit {Props \"human\"}}", "selection_test_unit");
    auto* unit = static_cast<eActorEntity*>(prototype.Get());
    unit->AddRef();
    Place(unit, x, y);
    unit->record.entity = unit;
    unit->record.id = mid;
    Scene::RegisterEntity(unit, true);
    Facts()[unit->AsActor()];
    return unit;
  }
  static void Tag(eGameEntity* entity, const char* name) {
    eTags tags;
    tags.AddName(name);
    entity->SetTags(tags);
  }
  // Reads zones (one or more "zone" blocks of a helper block).
  static void LoadZones(const std::string& text) { MissionTests::LoadHelperBlock(text); }
};

// An owner that holds a reflected object's properties directly in its block.
template <class T>
struct eBlockOwner : DDA::eServer {
  void DDA_Handle() override { held.DDA_Handle(); }
  // The written block on one line (line breaks and indents dropped).
  std::string Packed() {
    std::string text = IoTests::Written([this](eSDLWriter& writer) { DDA::Pack(*this, writer); });
    std::string flat;
    for (char c : text) {
      if (c != '\r' && c != '\n' && c != '\t') flat += c;
    }
    return flat;
  }
  void Unpacked(const std::string& text) {
    IoTests::eTextReader reader(text);
    DDA::Unpack(*this, *reader);
    reader->Close();
  }
  T held;
};

}  // namespace MissionTests
