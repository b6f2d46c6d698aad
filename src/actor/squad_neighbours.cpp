// The squad inventory search.
#include "actor/squad_neighbours.h"

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/squad.h"
#include "actor/vitality_extender.h"
#include "core/tags.h"
#include "items/inventory.h"

namespace Actor {

// Gathers an actor and, if asked, its close squad mates, then searches their boxes one after
// another for items by tag. Build must come first: it takes a snapshot of the members and opens
// the first box. Each find resumes where the last one stopped and leaves its hit in the location.
void eSquadNeighbours::Build(eActor* actor, bool withNeighbours) {
  static const eTag human("human");
  squad_ = actor && actor->GetBrain() ? actor->GetBrain()->GetSquad() : nullptr;
  members_.clear();
  index_ = 0;
  if (actor) members_.push_back(actor);
  if (withNeighbours && squad_ && actor) {
    Vec3 at;
    actor->GetPosition(at);
    const float reach = 2.0f * squad_->GetRadius();
    for (eActor* member : squad_->GetMembers()) {
      if (member == actor || !member->GetTags().Contains(human) || member->HasState(eEntity::StateHidden)) continue;
      if (const eVitalityExtender* vitality = eVitalityExtender::Of(member);
          vitality && (vitality->IsDead() || vitality->IsSenseless())) {
        continue;
      }
      Vec3 there;
      member->GetPosition(there);
      const float dx = there.x - at.x;
      const float dy = there.y - at.y;
      const float dz = there.z - at.z;
      // Squares are compared to save the root. A squad radius of 100 gives a reach of 200, and a
      // member at exactly 200 stays out.
      if (dx * dx + dy * dy + dz * dz < reach * reach) members_.push_back(member);
    }
  }
  StartBox();
}

void eSquadNeighbours::StartBox() {
  location_ = Inventory::eLocation();
  if (index_ < members_.size()) location_.InitBox(Inventory::GetBox(members_[index_]));
}

bool eSquadNeighbours::Find(const eTags& filter, bool grid) {
  while (index_ < members_.size()) {
    // A member without a box is passed over like one without a match.
    if (location_.GetBox() && (grid ? location_.FindInBox(filter) : location_.FindNextInBox(filter))) return true;
    ++index_;
    // Starts a fresh location, so the search in the next box begins at its start.
    StartBox();
  }
  return false;
}

bool eSquadNeighbours::FindInBox(const eTags& filter) { return Find(filter, true); }

bool eSquadNeighbours::FindNextInBox(const eTags& filter) { return Find(filter, false); }

}  // namespace Actor
