// Writing a game entity: after the entity keys (entity_writer.cpp), what an
// instance needs beyond its description. Description-only keys (zones,
// mass, props, collider, obstacle ids, simulator, hearing bias, explosive,
// tags) are never written. The scene writer's save options add the
// instance state (bit 0x20: the interaction state, a running simulation and
// the bone check's due time), which only the full save, the editor's undo records and its
// clipboard ask for.
#include <typeinfo>

#include "bone/skeleton.h"
#include "core/game_time.h"
#include "entity/extenders/extenders.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_armor.h"
#include "entity/placement/boarder.h"
#include "entity/placement/placer.h"
#include "entity/services.h"
#include "geometry/body_simulator.h"
#include "io/sdl_writer.h"

namespace {

const char* const kWrittenImpregnability[] = {"disabled", "harmless", "full"};

// {keyword 0|1}, ending the line unless it stands inside another block.
void WriteGameFlag(eSDLWriter& writer, int32_t keyword, bool value, bool ownLine = true) {
  writer.OpenBlock(keyword);
  writer.Stream().WriteInt(value ? 1 : 0);
  writer << eSDLWriter::EndBlock;
  if (ownLine) writer << eSDLWriter::NewLine;
}

void WriteVector(eSDLWriter& writer, const Vec3& v) {
  writer.Stream().WriteFloat(v.x);
  writer.Stream().WriteFloat(v.y);
  writer.Stream().WriteFloat(v.z);
}

// The reference as a game entity, or null. Nearly every reference is a
// description's prototype of this very class, told by its type alone: the
// cast across the second base class costs more than writing a small entity.
const eGameEntity* GameReference(const eEntity& reference) {
  if (typeid(reference) == typeid(eGameEntity)) return static_cast<const eGameEntity*>(&reference);
  return dynamic_cast<const eGameEntity*>(&reference);
}

}  // namespace

void eGameEntity::Write(eSDLWriter& writer, const eEntity& reference) {
  eEntity::Write(writer, reference);
  if (const eGameEntity* prototype = GameReference(reference)) {
    WriteGame(writer, *prototype);
    return;
  }
  // Written against a plain entity: against a default game entity instead.
  const tRef<eResource> blank = New();
  WriteGame(writer, static_cast<const eGameEntity&>(*blank));
}

void eGameEntity::WriteGame(eSDLWriter& writer, const eGameEntity& reference) {
  const uint32_t options = Entity::SceneCalls().getSaveOptions();
  writer.PushKeywordList(GetGameKeywords());
  // The volumes' flags where they differ from the description's volume of
  // the same name. The armour writes its wounds, the placer its places'
  // states, the boarder its walkers; blocks that receive nothing drop out.
  for (const Entity::eVolume* volume : volumes_.Volumes()) {
    if (!volume->traceVolume) continue;
    writer.OpenBlock(kGameVolume).WriteString(volume->GetName().GetText());
    writer.MarkOptional();
    volume->WriteFlags(writer, reference.volumes_.Find(volume->GetName()));
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  if (armour_) {
    writer.OpenBlock(kGameArmor);
    writer.MarkOptional();
    armour_->Write(writer);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  if (!placer_->IsSharedEmpty()) {
    writer.OpenBlock(kGamePlacer);
    writer.MarkOptional();
    placer_->Write(writer, reference.GetPlacer());
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  if ((options & Entity::eSceneCalls::kSaveInstanceState) && !boarder_->IsSharedEmpty()) {
    writer.OpenBlock(kGameBoarder);
    writer.MarkOptional();
    boarder_->Write(writer);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  if (HasFlag(FlagPillarFallen)) {
    writer.OpenBlock(kGamePillarFallen);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  if (HasFlag(FlagSimulationAble) != reference.HasFlag(FlagSimulationAble)) {
    writer.OpenBlock(kGameSimulation);
    WriteGameFlag(writer, kGameAble, HasFlag(FlagSimulationAble), false);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  const int32_t impregnability = GetImpregnability();
  if (impregnability > 0 && impregnability < 3) {
    writer.OpenBlock(kGameImpregnability);
    writer.Stream().WriteIdent(kWrittenImpregnability[impregnability], -1);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  for (size_t i = 0; i < extenders_->Size(); ++i) {
    Entity::eExtender* extender = extenders_->At(i);
    if (!(extender->GetMask() & Entity::eExtender::MaskSaved)) continue;
    writer.OpenBlock(kGameExtender).WriteString(extender->GetName().GetText());
    writer.MarkOptional();
    extender->Write(writer, reference.FindExtender(extender->GetName()));
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  if (HasFlag(FlagDiscovered) != reference.HasFlag(FlagDiscovered)) {
    WriteGameFlag(writer, kGameDiscovered, HasFlag(FlagDiscovered));
  }
  if (HasFlag(FlagExamined) != reference.HasFlag(FlagExamined)) {
    WriteGameFlag(writer, kGameExamined, HasFlag(FlagExamined));
  }
  if (options & Entity::eSceneCalls::kSaveInstanceState) {
    writer.OpenBlock(kGameInteraction);
    writer.MarkOptional();
    if (Interaction::eEntityHandler* handler = CreateInteractionHandler()) {
      Entity::InteractionCalls().writeHandler(handler, writer);
    }
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    if (HasFlag(FlagSimulated) && simulator_) {
      const eRigidBody& body = simulator_->GetBody();
      writer.OpenBlock(kGameSimulation);
      WriteGameFlag(writer, kGameState, true, false);
      writer.OpenBlock(kGameVelocity);
      WriteVector(writer, body.GetVelocity());
      WriteVector(writer, body.GetAngularVelocity());
      writer << eSDLWriter::EndBlock;
      if (simulator_->GetSplashDue() != 0) {
        writer.OpenBlock(kGameSplash);
        const int32_t due = simulator_->GetSplashDue();
        Core::SavePeriodDue(&due, writer);
        writer << eSDLWriter::EndBlock;
      }
      writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    }
    // The periodic bone check keeps its phase: drawn again after a load it
    // would draw from the game's generator once more.
    if (boneCheckDue_ != 0) {
      writer.OpenBlock(kGameBoneCheck);
      Core::SavePeriodDue(&boneCheckDue_, writer);
      writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    }
    // In a game saved during play (not the editor's undo records): how long
    // it has stood still, which decides when it comes to rest, and the move
    // counts that tell a standing entity from a moved one.
    // Loaded and saved again before a quant, the loaded counts still wait.
    if (Entity::SceneCalls().isPlayRunning()) {
      const bool pending = savedStillness_.pending;
      writer.OpenBlock(kGameIdle);
      writer.Stream().WriteInt(pending ? savedStillness_.idle : idleTime_);
      writer.Stream().WriteInt(pending ? savedStillness_.moves : moveCounter_);
      writer.Stream().WriteInt(pending ? savedStillness_.lastMoves : lastMoveCounter_);
      writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    }
  }
  if (HasState(StateHidden)) {
    writer.PopKeywordList();
    return;
  }
  if (HasFlag(FlagObstaclesDisabled)) {
    if (!IsLinked()) {
      writer.OpenBlock(kGameDisableObstacles);
      writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    }
  } else {
    for (const eGameEntityZone* zone : areas_) {
      if (zone->GetName().IsEmpty() || zone->IsEnabled()) continue;
      writer.OpenBlock(kGameAreaDisable).WriteString(zone->GetName().GetText());
      writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    }
  }
  writer.PopKeywordList();
}
