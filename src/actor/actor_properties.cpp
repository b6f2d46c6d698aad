// The actor's properties in the editor and the data files: its MID, the
// display description, the ables, the chassis' group, the players (shown
// one-based, 0 for none), the unmask profile and the brain's group, then
// the game entity's; and the functions MoveWp and Freq.
#include <cstdint>
#include <string>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/fsm.h"
#include "actor/services.h"
#include "core/error.h"
#include "core/format.h"
#include "dda/dispatcher.h"
#include "dda/function.h"
#include "dda/handlers.h"
#include "dda/object_id_type.h"
#include "dda/param_hints.h"
#include "dda/value_list.h"
#include "entity/entity_names.h"
#include "mission/remapable_id.h"
#include "scene/id_registries.h"
#include "scene/players.h"

namespace {

DDA::eParamHints PlayerListHints() {
  DDA::eParamHints hints;
  hints.SetEditor(4);
  hints.SetListFunction("gih_player", 0);
  hints.SetListMode(2);
  hints.SetFlag(DDA::eParamHints::FlagBound, true);
  hints.SetFlag(DDA::eParamHints::FlagFreeText, false);
  return hints;
}

// The sensors' unmask profiles by name, chosen from their list (the empty
// entry first: none).
void ListUnmaskProfiles(DDA::eBrowseItems& list, intptr_t, int) {
  list.Add("");
  for (const std::string& name : Actor::SensorCalls().unmaskProfileNames()) list.Add(name.c_str());
}

DDA::eParamHints UnmaskHints() {
  DDA::eParamHints hints;
  hints.SetEditor(DDA::eParamHints::EditorCombo);
  hints.SetListMode(DDA::eParamHints::ListText);
  hints.SetListCallback(&ListUnmaskProfiles, 0);
  hints.SetFlag(DDA::eParamHints::FlagBound, true);
  hints.SetFlag(DDA::eParamHints::FlagFreeText, false);
  return hints;
}

// A one-based player from the editor or a file stored as the id (0: none);
// an id no player has is warned about and gives false.
bool TakePlayer(const Scene::ePlayerId& id, const eActor& actor, uint8_t& out) {
  const int32_t value = id.Get();
  if (value == eActor::kNoPlayer || value < eActor::kPlayers) {
    out = static_cast<uint8_t>(value);
    return true;
  }
  Error::WarningFmt("eActorSerialize", __LINE__,
                    eFormat("Invalid player %1% in \"%2%\"") << value << Entity::GetDebugName(&actor));
  return false;
}

}  // namespace

void eActor::ChangeMid(int32_t mid) {
  if (mid < 0 || mid > 0xFFFF) {
    Error::WarningFmt("eActorSerialize", __LINE__,
                      eFormat("Invalid MID %1% in \"%2%\"") << mid << Entity::GetDebugName(this));
    return;
  }
  if (mid == mid_) return;
  if (eActor* other = Scene::FindActor(static_cast<uint16_t>(mid)); other && other != this) {
    Error::WarningFmt("eActorSerialize", 310,
                      eFormat("Changing mid for %1% failed: already used by %2%")
                          << Entity::GetDebugName(this) << Entity::GetDebugName(other));
    return;
  }
  const bool marked = HasActorState(StateMarkDeleted);
  MarkDeleted(true);
  Scene::RegisterActor(this, false);
  mid_ = static_cast<uint16_t>(mid);
  Scene::RegisterActor(this, true);
  MarkDeleted(marked);
}

void eActor::DDA_Handle() {
  // A file's value reaches the field without the handler answering true,
  // so each change is applied by comparing with what the actor holds.
  int32_t mid = mid_;
  DDA::Parameter<int>("mid", &mid);
  if (mid != mid_) ChangeMid(mid);
  std::string desc = Actor::InterfaceCalls().getEntityDescription(this);
  const DDA::eParamHints readOnly(DDA::eParamHints::FlagWrite, false);
  DDA::Parameter<std::string>("desc", &desc, &readOnly);
  Actor::eAbles::DDA_Handle("ables", ables_);
  if (chassis_ && DDA::BeginGroup("chassis")) {
    Actor::ChassisCalls().properties(this);
    DDA::EndGroup();
  }
  const DDA::eParamHints playerHints = PlayerListHints();
  Scene::ePlayerId player(player_);
  DDA::Parameter<Scene::ePlayerId>("player", &player, &playerHints);
  uint8_t value = 0;
  if (player.Get() != player_ && TakePlayer(player, *this, value)) ChangePlayer(value);
  Scene::ePlayerId mask(maskPlayer_);
  DDA::Parameter<Scene::ePlayerId>("mask_player", &mask, &playerHints);
  if (mask.Get() != maskPlayer_ && TakePlayer(mask, *this, value)) maskPlayer_ = value;
  const std::string profile = sensor_ ? Actor::SensorCalls().getUnmaskProfile(sensor_.Get()) : std::string();
  std::string unmask = profile;
  const DDA::eParamHints unmaskHints = UnmaskHints();
  DDA::Parameter<std::string>("unmasking", &unmask, &unmaskHints);
  if (unmask != profile && sensor_) Actor::SensorCalls().setUnmaskProfile(sensor_.Get(), unmask);
  if (brain_ && DDA::BeginGroup("brain")) {
    brain_->DDA_Handle();
    DDA::EndGroup();
  }
  eGameEntity::DDA_Handle();
  switch (DDA::DeclareFunction("MoveWp", nullptr)) {
    case DDA::FunctionDescribe:
    case DDA::FunctionCall: {
      std::string uid;
      DDA::Parameter<std::string>("uid", &uid);
      if (DDA::EndFunction() && brain_) brain_->SetWaypoint(Helper::eRemapableId(uid), false);
      break;
    }
    default:
      break;
  }
  switch (DDA::DeclareFunction("Freq", nullptr)) {
    case DDA::FunctionDescribe:
    case DDA::FunctionCall: {
      std::string tag;
      DDA::Parameter<std::string>("tag", &tag);
      if (DDA::EndFunction() && HasRealFsm() && !tag.empty()) {
        const eTag request(tag);
        if (fsm_->RequestStatus(request) != 0) fsm_->Request(2, request, 0, eTag("none"));
      }
      break;
    }
    default:
      break;
  }
}
