// The actor as game control sees it: its selection marker, its place in
// the selection list, the end of manual use, the interface events of the
// active unit, and the tests of who may select, crew or board it.
//
// The marker is a sprite view the description places in the actor's bone
// tree under the name "selection_" and a state word: "active" for game
// control's active unit, "selected" for a selected actor or one whose
// squad commander is the active unit, "selectable" for one of the current
// player's that may be selected, "linked" for such an actor inside another
// entity. The first such view depth first is shown, the others are hidden;
// its sprite takes the colour and scale of game control's settings.
#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/services.h"
#include "actor/squad.h"
#include "actor/talk.h"
#include "actor/vitality.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/eventable.h"
#include "core/random.h"
#include "entity/game_entity/linker.h"
#include "entity/placement/placer.h"
#include "items/weapons/weaponry.h"
#include "render/sprite/sprite.h"
#include "render/sprite/sprite_animation.h"
#include "scene/play_flag.h"
#include "scene/players.h"
#include "view/sprite_view.h"

namespace {

// Turns the actor's flags, its links and game control's answers into one visible marker view, and
// answers who may select, crew or board the actor. UpdateSelectionMarker gathers the candidates
// from the bone tree, picks one by name, hands it to ShowMarker and then colours and scales its
// sprite. StateSelected is the actor's own record: NotifySelection pushes it to game control, and
// the marker code reads both. Changes to selection or manual use therefore have to be made before
// the marker is updated, as ApplySelectFlag does.
const std::string kMarkerPrefix = "selection_";

// Every marker view of the tree, depth first, bone by bone.
void CollectMarkers(eBone* bone, std::vector<eSpriteView*>& out) {
  // A null bone ends the walk, so an actor without a skeleton simply yields no markers.
  if (!bone) return;
  for (const ViewEntry& entry : bone->GetViews()) {
    eView* view = entry.view.Get();
    // The kind is tested before the static_cast below, which would be undefined on another kind of
    // view.
    if (!view || view->GetKind() != eView::KindSprite) continue;
    // rfind from position 0 can match only at the start: "selection_active" passes,
    // "my_selection_active" does not.
    if (view->GetName().GetText().rfind(kMarkerPrefix, 0) == 0) out.push_back(static_cast<eSpriteView*>(view));
  }
  for (const tRef<eBone>& child : bone->GetChildren()) CollectMarkers(child.Get(), out);
}

// The sprite's own animator: a new one, or a copy when it is shared.
Sprite::eFXAnimator* OwnAnimator(eSprite& sprite) {
  Sprite::eFXAnimator* animator = sprite.GetAnimator();
  // A count of one means the sprite is the sole holder. Colour and scale written into a shared
  // animator would show on the other holders too.
  if (animator && animator->RefCount() <= 1) return animator;
  tRef<Sprite::eFXAnimator> own = animator ? animator->Clone() : tRef<Sprite::eFXAnimator>(new Sprite::eFXAnimator(), kAdoptRef);
  // The animator's phase is drawn from the interface generator: a marker is
  // no part of the simulation.
  eRandom* const current = Core::g_CurrentRandom;
  // The generator is a global, so it must be put back right after SetAnimator; otherwise later
  // simulation draws would come from the interface generator.
  Core::g_CurrentRandom = &Core::g_InterfaceRandom;
  sprite.SetAnimator(own);
  Core::g_CurrentRandom = current;
  return own.Get();
}

// Makes the first scale channel constant by setting both ends of its range to the scale, and adds
// a channel only when there is none. Repeated updates thus reuse the channel instead of piling up
// new ones.
void SetMarkerScale(Sprite::eFXAnimator& animator, float scale) {
  for (Sprite::eFunctional& channel : animator.channels) {
    if (channel.channel != Sprite::ChannelScale) continue;
    channel.kind = Sprite::eFunctional::Const;
    channel.min.value = channel.max.value = scale;
    return;
  }
  Sprite::eFunctional functional;
  functional.channel = Sprite::ChannelScale;
  functional.kind = Sprite::eFunctional::Const;
  functional.min.value = functional.max.value = scale;
  animator.AddChannel(functional, false);
}

}  // namespace

eSpriteView* eActor::GetSelectionMarker() const { return selectionMarker_.Get(); }

// A selected actor counts whether or not it has a squad. The commander is not his own follower, so
// an active commander who is not selected gives false here.
bool eActor::IsSquadFollower() const {
  if (HasActorState(StateSelected)) return true;
  const Actor::eSquad* squad = brain_ ? brain_->GetSquad() : nullptr;
  eActor* commander = squad ? squad->GetCommander() : nullptr;
  return commander && commander != this && commander == Actor::GameControlCalls().activeUnit();
}

// Hides the marker held so far and takes the new one; null just lets go of the old. The held
// reference lets the old view be hidden even when it is no longer in the bone tree and the
// caller's loop misses it.
void eActor::ShowMarker(eSpriteView* marker) {
  if (marker == selectionMarker_.Get()) return;
  if (selectionMarker_) selectionMarker_->SetFlag(eView::FlagHidden, true);
  selectionMarker_ = tRef<eSpriteView>(marker);
  if (!marker) return;
  marker->SetFlag(eView::FlagHidden, false);
  if (eSprite* sprite = marker->GetSprite()) OwnAnimator(*sprite);
}

void eActor::UpdateSelectionMarker() {
  Actor::eGameControlCalls& control = Actor::GameControlCalls();
  // Without game control the marker and the pending flag stay as they are.
  if (!control.exists()) return;
  // While commands are replayed the update is only noted; UpdateBones calls again as long as the
  // flag is set.
  if (control.isReplayingCommands()) {
    SetActorState(StateMarkerPending, true);
    return;
  }
  SetActorState(StateMarkerPending, false);
  const bool selected = control.isSelected(this);
  // The actor's flag and game control's list can differ for a while, so either one makes a
  // follower.
  const bool follower = IsSquadFollower() || selected;
  const bool active = control.activeUnit() == this;
  const bool linked = IsLinkedActor();
  // An actor linked to another entity stays selectable only when the link is a place, such as a
  // seat, and not some other attachment.
  const bool selectable = ables_.Test(Actor::eAbles::Select) && BelongsToCurrentPlayer() &&
                          (!linked || GetLinkKind() == Entity::eLinker::LinkPlace);
  const char* word = nullptr;
  // Active wins over selected, and selected over selectable. A linked actor gets "linked" or
  // nothing, even when it is the active unit.
  if (!linked) {
    word = active ? "active" : follower ? "selected" : selectable ? "selectable" : nullptr;
  } else if (selectable) {
    word = "linked";
  }
  std::vector<eSpriteView*> markers;
  CollectMarkers(GetSkeleton(), markers);
  eSpriteView* chosen = nullptr;
  // There is no fallback: if the tree lacks a view of exactly this name, no marker is shown.
  if (word) {
    const std::string name = kMarkerPrefix + word;
    for (eSpriteView* marker : markers) {
      if (marker->GetName().GetText() == name) {
        chosen = marker;
        break;
      }
    }
  }
  for (eSpriteView* marker : markers) {
    if (marker != chosen) marker->SetFlag(eView::FlagHidden, true);
  }
  ShowMarker(chosen);
  if (!chosen) return;
  // The kind is what lies above the low eight bits, so a terrain type of 0x0703 gives 7 and hides
  // the marker.
  const uint32_t groundKind = static_cast<uint32_t>(GetTerrainType() >> 8);
  const bool hidden =
      (chassis_ && Actor::ChassisCalls().hidesMarker(chassis_.Get())) || groundKind == 7 || groundKind == 8;
  // Set on each update, because ShowMarker returns early for an unchanged marker and would leave
  // the old visibility. A marker hidden here is still the held one.
  chosen->SetFlag(eView::FlagHidden, hidden);
  // The colour is chosen apart from the view's name: an active unit that is also selected and not
  // under manual control shows "selection_active" in the "selected" colour.
  const char* colour = "selectable";
  if (control.isInExchange(this)) {
    colour = "examining";
  } else if (active) {
    const Actor::eWeaponry* weaponry = GetWeaponry();
    const bool manual = (chassis_ && Actor::ChassisCalls().isManual(chassis_.Get())) ||
                        (weaponry && (weaponry->GetFlags() & Actor::eWeaponry::FlagManualAiming));
    colour = manual ? "manual" : follower ? "selected" : "active";
  } else if (follower) {
    colour = "selected";
  }
  // Tested last so that it overrides every colour chosen above.
  if (Actor::GetVitalityState(*this) & Actor::VitalitySenseless) colour = "senseless";
  if (eSprite* sprite = chosen->GetSprite()) {
    Sprite::eFXAnimator* animator = OwnAnimator(*sprite);
    animator->SetHighlight(control.markerColour(colour));
    SetMarkerScale(*animator, control.markerScale(follower ? "squad_member" : "normal"));
    sprite->Invalidate();
  }
}

// Copies StateSelected to game control for the current player's actors, calling it only on a
// difference. The talk event and the move control follow only for a selected actor.
void eActor::NotifySelection() {
  Actor::eGameControlCalls& control = Actor::GameControlCalls();
  if (control.exists() && BelongsToCurrentPlayer()) {
    const bool selected = HasActorState(StateSelected);
    if (control.isSelected(this) != selected) control.setSelected(this, selected);
  }
  if (!HasActorState(StateSelected)) return;
  Actor::RaiseTalkEvent(this, {3, 0});
  if (brain_ && brain_->GetControl() == Actor::ControlUser &&
      brain_->GetMoveControl().mode != Actor::MoveControlEnable) {
    brain_->EnableMoveControl(true);
  }
}

// The flag is cleared first because NotifySelection reads it to decide what to tell game control.
void eActor::Deselect() {
  SetActorState(StateSelected, false);
  NotifySelection();
}

// An actor that loses the Select able while selected gives up both selection and manual use. The
// marker comes last since it depends on both.
void eActor::ApplySelectFlag() {
  if (!ables_.Test(Actor::eAbles::Select) && HasActorState(StateSelected)) {
    Deselect();
    StopManualUse();
  }
  UpdateSelectionMarker();
}

// Both manual states are read before endManualControl, so that call cannot alter which parts are
// ended afterwards.
void eActor::StopManualUse() {
  Actor::eChassisCalls& chassis = Actor::ChassisCalls();
  Actor::eWeaponry* weaponry = GetWeaponry();
  const bool chassisManual = chassis_ && chassis.isManual(chassis_.Get());
  const bool weaponManual = weaponry && (weaponry->GetFlags() & Actor::eWeaponry::FlagManualAiming);
  if (chassisManual || weaponManual) Actor::GameControlCalls().endManualControl(this);
  if (chassisManual) chassis.endManual(chassis_.Get());
  if (weaponManual && !weaponry->GetPlaces().empty()) {
    weaponry->SetFlags(weaponry->GetFlags() & ~Actor::eWeaponry::FlagManualAiming);
    weaponry->StopAll();
    SendEvent(EventSelectionChanged);
  }
}

// Only the active unit's events reach the interface, and an id of 0 means there is nothing to
// send.
void eActor::NotifyInterface(int32_t id, intptr_t parameter) const {
  if (id == 0) return;
  Actor::eGameControlCalls& control = Actor::GameControlCalls();
  if (!control.exists() || control.activeUnit() != this) return;
  eEvent event;
  event.id = id;
  event.param = parameter;
  eEvent::Send(event);
}

// --- Who may do what -------------------------------------------------------------------------

bool eActor::BelongsToCurrentPlayer() const { return player_ == Scene::GetCurrentPlayer().Get(); }

bool eActor::IsEnemyOfCurrentPlayer() const {
  return Scene::GetPlayerRelation(Scene::ePlayerId(player_), Scene::GetCurrentPlayer()) == Scene::RelationEnemy;
}

bool eActor::IsFreeHuman() const {
  static const eTag kHuman("human");
  if (!GetTags().Contains(kHuman) || (Actor::GetVitalityState(*this) & Actor::VitalityIncapable)) return false;
  if (HasState(StateHidden)) return false;
  return !IsLinkedActor() || GetLinkKind() == Entity::eLinker::LinkPlace;
}

// The Select able counts only while play is running. Otherwise ownership or one occupant is
// enough: a vehicle of player 3 carrying an actor of player 1 is selectable by both.
bool eActor::IsSelectableBy(uint8_t player) const {
  if (HasState(StateRemoved)) return false;
  if (Scene::IsPlayRunning() && !ables_.Test(Actor::eAbles::Select)) return false;
  if (player_ == player) return true;
  for (const Entity::ePlacer::ePlace& place : GetPlacer().GetPlaces()) {
    const eActor* occupant = Actor::FromEntity(place.GetOccupant());
    if (occupant && occupant->GetPlayer() == player) return true;
  }
  return false;
}

bool eActor::IsSelectableByCurrentPlayer() const { return IsSelectableBy(Scene::GetCurrentPlayer().Get()); }

// An actor that is not operatable takes anyone's crew. Once operatable it takes its own player's,
// then anyone's with AnyCrew, or allies' with AllyCrew.
bool eActor::AcceptsCrewOf(uint8_t player) const {
  if (!HasActorState(StateOperatable) || player_ == player) return true;
  if (ables_.Test(Actor::eAbles::AnyCrew)) return true;
  return ables_.Test(Actor::eAbles::AllyCrew) &&
         Scene::GetPlayerRelation(Scene::ePlayerId(player_), Scene::ePlayerId(player)) == Scene::RelationAlly;
}

// A unit that is not an actor is judged as kNoPlayer; a null unit is refused.
bool eActor::AcceptsCrewOfUnit(const eGameEntity* unit) const {
  if (!unit) return false;
  const eActor* actor = Actor::FromEntity(unit);
  return AcceptsCrewOf(actor ? actor->GetPlayer() : kNoPlayer);
}

// A cannon needs no chassis that can take a driver; the test by unit below makes no such
// exception.
bool eActor::CanBeBoardedBy(uint8_t player) const {
  static const eTag kCannon("cannon");
  if (!AcceptsCrewOf(player)) return false;
  return GetTags().Contains(kCannon) || CanChassisTakeDriver();
}

bool eActor::CanBeBoardedByUnit(const eGameEntity* unit) const {
  return AcceptsCrewOfUnit(unit) && CanChassisTakeDriver();
}
