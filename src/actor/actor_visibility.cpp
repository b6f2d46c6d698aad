// The actor's visibility table: for each player whether the actor counts
// as visible to it (while that player's sensors see it, or until a reveal
// runs out), and the 300 ms fade with which it appears and disappears for
// the current player. A change in the middle of a fade moves the record's
// change time so that the fade goes on from where it was. Every few
// seconds (5 or 6, drawn) the table is refreshed, so that reveals run out.
//
// And the fog of war over an actor: own and allied actors are never hidden;
// another actor is hidden exactly when its fade for the current player is 0.
#include <algorithm>
#include <cmath>

#include "actor/actor.h"
#include "actor/brain.h"
#include "core/game_time.h"
#include "core/random.h"
#include "entity/game_entity/linker.h"
#include "scene/players.h"

namespace {

// Whether the link hands the fog question to the parent: every link but a
// human's bound place.
bool AsksParent(const eActor& actor) {
  if (!actor.IsLinkedActor()) return false;
  return !((actor.GetKind() & eEntity::KindHuman) && actor.GetLinkKind() == Entity::eLinker::LinkPlace);
}

bool IsAllyOfCurrentPlayer(const eActor& actor) {
  return Scene::GetPlayerActorRelation(Scene::GetCurrentPlayer(), &actor, false) == Scene::RelationAlly;
}

}  // namespace

eActor::eVisibility* eActor::GetVisibility(uint8_t player) {
  return player < kPlayers ? &visibility_[player] : nullptr;
}

const eActor::eVisibility* eActor::GetVisibility(uint8_t player) const {
  return player < kPlayers ? &visibility_[player] : nullptr;
}

void eActor::SetVisibleFlag(uint8_t player, bool visible) {
  eVisibility* record = GetVisibility(player);
  if (!record) return;
  const int32_t now = Core::GetTime();
  const int32_t remaining = kFadeMs + record->changeTime - now;
  record->changeTime = remaining >= 1 ? now - remaining : now;
  record->visible = visible;
}

namespace {

// Sets the flag from the observers and the reveal, when it differs.
void Evaluate(eActor& actor, uint8_t player) {
  const eActor::eVisibility* record = actor.GetVisibility(player);
  if (!record) return;
  const bool visible = record->observers > 0 || Core::GetTime() < record->visibleUntil;
  if (visible != record->visible) actor.SetVisibleFlag(player, visible);
}

}  // namespace

void eActor::RevealTo(uint8_t player, int32_t duration) {
  eVisibility* record = GetVisibility(player);
  if (!record) return;
  const int32_t now = Core::GetTime();
  record->visibleUntil = now + duration;
  Evaluate(*this, player);
  visibilityNextCheck_ = std::min(visibilityNextCheck_, now + duration);
}

void eActor::RefreshVisibility() {
  const int32_t now = Core::GetTime();
  const auto seconds = static_cast<int32_t>(5.0f + 2.0f * Core::RandomUnit());
  visibilityNextCheck_ = now + seconds * 1000;
  const int32_t players = std::min(Scene::GetPlayerCount(), kPlayers);
  for (int32_t player = 0; player < players; ++player) {
    Evaluate(*this, static_cast<uint8_t>(player));
    const int32_t until = visibility_[static_cast<size_t>(player)].visibleUntil;
    if (until > now) visibilityNextCheck_ = std::min(visibilityNextCheck_, until);
  }
}

bool eActor::IsVisibleTo(uint8_t player) const {
  const eVisibility* record = GetVisibility(player);
  if (!record) return false;
  if (record->visible) return true;
  const int32_t players = std::min(Scene::GetPlayerCount(), kPlayers);
  for (int32_t other = 0; other < players; ++other) {
    if (other == player || !visibility_[static_cast<size_t>(other)].visible) continue;
    if (Scene::GetPlayerRelation(Scene::ePlayerId(static_cast<uint8_t>(other)), Scene::ePlayerId(player)) ==
        Scene::RelationAlly) {
      return true;
    }
  }
  return false;
}

float eActor::GetVisibilityFadeFor(uint8_t player) const {
  const eVisibility* record = GetVisibility(player);
  if (!record) return 1.0f;
  if (player == player_ ||
      Scene::GetPlayerActorRelation(Scene::ePlayerId(player), this, false) == Scene::RelationAlly) {
    return 1.0f;
  }
  const float t = std::clamp(static_cast<float>(Core::GetTime() - record->changeTime) / kFadeMs, 0.0f, 1.0f);
  return IsVisibleTo(player) ? t : 1.0f - t;
}

float eActor::GetVisibilityFade() {
  const int32_t now = Core::GetTime();
  if (now != visibilityFadeTime_) {
    visibilityFadeTime_ = now;
    visibilityFade_ = GetVisibilityFadeFor(Scene::GetCurrentPlayer().Get());
  }
  return visibilityFade_;
}

bool eActor::IsHiddenByFog() {
  if (AsksParent(*this)) return GetLinker().GetParent()->IsHiddenByFog();
  if (IsAllyOfCurrentPlayer(*this) || HasActorState(StateNeverConcealed)) return false;
  return GetVisibilityFade() == 0.0f;
}

void eActor::UpdateFogState() {
  if (AsksParent(*this) || !brain_ || !HasActorState(StateOperatable)) {
    eGameEntity::UpdateFogState();
    return;
  }
  SetState(StateFoggedAtSpawn, !IsAllyOfCurrentPlayer(*this));
}
