// "tear": a part of the model torn off into an entity of its own, a quant
// after the event (the slicer moves bones and volumes, which the running
// event may still be using), then the word's own actions run for the piece.
#include <memory>

#include "core/error.h"
#include "entity/extenders/slicer.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "geometry/interaction_info.h"
#include "interaction/entity_handler.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "rules/skeleton/skeleton_word_reading.h"
#include "rules/skeleton/skeleton_words.h"

namespace Interaction {

namespace {

const tActionRegistrar<eAction_Tear> g_tear("tear");

}  // namespace

void eAction_Tear::Parse(eSDLReader& reader) {
  description = eResourceName(reader.GetString()).str();
  while (SkeletonReading::PeekWord(reader)) {
    const std::string word = reader.GetIdent(true);
    if (word == "bone") {
      if (reader.Peek(eSDLToken::String)) {
        bone = SkeletonReading::ReadName(reader);
      } else if (reader.GetIdent(true) == "from_volume") {
        boneFromVolume = true;
      } else {
        ERROR_REPORT("unexpected token");
      }
    } else if (word == "id") {
      id = SkeletonReading::ReadName(reader);
    } else {
      ERROR_REPORT("unexpected token");
    }
  }
  eComplexAction::Parse(reader);
}

void eAction_Tear::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  auto kept = std::make_unique<eInfo>(info);
  kept->Freeze(true);
  entity->CreateInteractionHandler()->AddCall(this, std::move(kept), 0.0f, eTag());
}

void eAction_Tear::ExecuteDelayed(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  eTag cut = bone;
  if (boneFromVolume) {
    // The hit volumes of a game entity are the entities' volumes.
    const auto* volume = static_cast<const Entity::eVolume*>(info.GetVolume());
    if (!volume) return;
    cut = volume->GetGeneric().bone;
  }
  const tRef<eGameEntity> piece = Entity::eSlicer::Slice(*entity, cut, description, id);
  if (!piece) return;
  info.Resolve(true, true);
  eInfo pieceInfo(info);
  pieceInfo.SetEntity(piece.Get());
  eComplexAction::Execute(pieceInfo);
}

}  // namespace Interaction
