// The squad list: registration, the look-ups, the operable test, the
// per-quant update with its compaction and change event, and the ends of
// empty and of all squads.
#include <algorithm>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/squad.h"
#include "actor/vitality_extender.h"
#include "core/eventable.h"
#include "entity/game_entity/linker.h"

namespace Actor {

namespace {

// Keeps one shared list of squad pointers in registration order, which the look-ups, the update
// and the clean-ups all walk. A squad that ends only blanks its entry, so indexes hold during a
// walk and every walker must expect nulls; the update and the purge compact the list afterwards.
// Changes raise a flag that UpdateSquads turns into a single event. The id counter lives here too
// and must be set again after squads are read with ids of their own.
struct eSquadList {
  // Blank (null) entries wait for the next compaction.
  std::vector<eSquad*> squads;
  bool changed = false;
  int32_t nextId = 0;
};

// The list is built on first use, so it is ready even for a caller that runs during static
// initialisation.
eSquadList& SquadList() {
  static eSquadList list;
  return list;
}

// Moves later entries down and so invalidates indexes; it must not run inside a walk.
void CompactSquads() { std::erase(SquadList().squads, nullptr); }

const eTag& SquadVehicleTag() {
  static const eTag tag("vehicle");
  return tag;
}

}  // namespace

void RegisterSquad(eSquad* squad) {
  SquadList().squads.push_back(squad);
  SquadList().changed = true;
}

// Blanks the entry instead of erasing it. If B were erased while a walk over A, B, C stood at B, C
// would slide into its place and be skipped by the next step.
void UnregisterSquad(eSquad* squad) {
  std::vector<eSquad*>& squads = SquadList().squads;
  const auto found = std::find(squads.begin(), squads.end(), squad);
  if (found == squads.end()) return;
  *found = nullptr;
  SquadList().changed = true;
}

int32_t GetNextSquadId() { return SquadList().nextId++; }

// Names are not forced to be unique: the squad registered first wins. The empty name is refused
// because it would match the first unnamed squad.
eSquad* FindSquad(const eTag& name) {
  if (name.IsEmpty()) return nullptr;
  for (eSquad* squad : SquadList().squads) {
    if (squad && squad->GetName() == name) return squad;
  }
  return nullptr;
}

eSquad* FindSquadById(int32_t id) {
  for (eSquad* squad : SquadList().squads) {
    if (squad && squad->GetId() == id) return squad;
  }
  return nullptr;
}

eSquad* FindSquadByUserId(int32_t id) {
  for (eSquad* squad : SquadList().squads) {
    if (squad && squad->GetUserId() == id) return squad;
  }
  return nullptr;
}

eSquad* FindSquadByCommander(const eActor* commander) {
  for (eSquad* squad : SquadList().squads) {
    if (squad && squad->GetCommander() == commander) return squad;
  }
  return nullptr;
}

// Null means either an index out of range or a blank entry, so a null does not end a walk up to
// GetSquadCount.
eSquad* GetSquadByIndex(int32_t index) {
  const std::vector<eSquad*>& squads = SquadList().squads;
  if (index < 0 || static_cast<size_t>(index) >= squads.size()) return nullptr;
  return squads[static_cast<size_t>(index)];
}

size_t GetSquadCount() { return SquadList().squads.size(); }

// The first member alone decides for the squad. Empty squads are skipped first, because front() on
// an empty vector is undefined.
eSquad* FindSelectableSquad(uint8_t player) {
  static const eTag select("select");
  for (eSquad* squad : SquadList().squads) {
    if (!squad || squad->GetMembers().empty()) continue;
    const eActor* first = squad->GetMembers().front();
    if (first->GetPlayer() == player && first->IsUserControlled() && first->HasTaggedFlag(select)) return squad;
  }
  return nullptr;
}

eSquad* FindWholeSquad(const std::vector<eActor*>& actors, bool allowSingle, size_t minCount) {
  // A commander picked alone stands for the whole squad, so neither the member count nor minCount
  // is tested on this path.
  if (allowSingle && actors.size() == 1 && actors.front() && actors.front()->GetBrain() &&
      actors.front()->GetBrain()->IsCommander()) {
    return actors.front()->GetBrain()->GetSquad();
  }
  // The first actor found in a squad supplies the candidate; everyone else must then belong to
  // that same squad.
  eSquad* squad = nullptr;
  for (const eActor* actor : actors) {
    if (actor && actor->GetBrain() && actor->GetBrain()->GetSquad()) {
      squad = actor->GetBrain()->GetSquad();
      break;
    }
  }
  if (!squad) return nullptr;
  for (const eActor* actor : actors) {
    if (!squad->HasMember(actor)) return nullptr;
  }
  const size_t count = squad->GetMembers().size();
  // Membership alone would accept a part of the squad: A and B out of A, B, C pass the loop but
  // fail here with 2 against 3. The test relies on a list without duplicates.
  if (actors.size() != count || count < minCount) return nullptr;
  return squad;
}

eSquad* FindOrCreateSquad(const std::vector<eActor*>& actors, bool allowSingle, size_t minCount) {
  // An existing squad needs two members here whatever minCount says; minCount applies only to a
  // new squad.
  if (eSquad* whole = FindWholeSquad(actors, allowSingle, 2)) return whole;
  size_t operable = 0;
  for (const eActor* actor : actors) {
    if (IsOperable(actor)) ++operable;
  }
  // Counted before anything is created, so a refusal leaves no squad behind. With minCount 2,
  // three actors of whom one is dead and one is carried leave one operable, and the result is
  // null.
  if (operable < minCount) return nullptr;
  auto* squad = new eSquad();
  for (eActor* actor : actors) {
    if (IsOperable(actor)) squad->AddMember(actor);
  }
  return squad;
}

bool IsOperable(const eActor* actor) {
  if (!actor || actor->HasState(eEntity::StateHidden | eEntity::StateRemoved)) return false;
  if (!actor->HasActorState(eActor::StateOperatable)) return false;
  // An actor without a vitality extender skips this test and can still be operable.
  if (const eVitalityExtender* vitality = eVitalityExtender::Of(actor);
      vitality && (vitality->IsDead() || vitality->IsSenseless())) {
    return false;
  }
  const Entity::eLinker& linker = actor->GetLinker();
  // Only being carried rules an actor out; other kinds of link to a parent do not.
  return !(linker.GetParent() && linker.GetLinkKind() == Entity::eLinker::LinkCarried);
}

bool IsVehicle(const eActor* actor) { return actor && actor->GetTags().Contains(SquadVehicleTag()); }

void UpdateSquads() {
  eSquadList& list = SquadList();
  // Squads registered during the walk wait for the next quant.
  const size_t count = list.squads.size();
  for (size_t i = 0; i < count; ++i) {
    // Read by index each time, because an update that registers a squad can reallocate the vector
    // and would invalidate iterators.
    eSquad* squad = list.squads[i];
    if (!squad) continue;
    squad->Update();
    // The update may have ended squads; this one is still at its place
    // unless it was deleted, which blanks the entry.
    if (list.squads[i] == squad && squad->GetMembers().empty() && squad->GetName().IsEmpty()) {
      delete squad;
      list.changed = true;
    }
  }
  CompactSquads();
  if (list.changed) {
    // Cleared before sending, so a change made by a receiver raises the flag again and is reported
    // in the next quant.
    list.changed = false;
    eEvent event;
    event.id = kEventSquadsChanged;
    eEvent::Send(event);
  }
}

void DeleteEmptyUnnamedSquads() {
  eSquadList& list = SquadList();
  for (size_t i = 0; i < list.squads.size(); ++i) {
    eSquad* squad = list.squads[i];
    if (squad && squad->GetMembers().empty() && squad->GetName().IsEmpty()) delete squad;
  }
  CompactSquads();
  // Drops the notice for this purge and for earlier changes not yet sent.
  list.changed = false;
}

void DeleteAllSquads() {
  eSquadList& list = SquadList();
  // Deleting blanks entries but does not shift them, and deleting a null does nothing, so the
  // index walk reaches each squad once. The id counter keeps its value.
  for (size_t i = 0; i < list.squads.size(); ++i) delete list.squads[i];
  list.squads.clear();
}

// Ids read from a scene bypass the counter, so it restarts above the largest: ids 0 and 7 give 8
// next, and an empty list gives 0.
void SetNextSquadIdFromList() {
  int32_t largest = -1;
  for (const eSquad* squad : SquadList().squads) {
    if (squad) largest = std::max(largest, squad->GetId());
  }
  SquadList().nextId = largest + 1;
}

}  // namespace Actor
