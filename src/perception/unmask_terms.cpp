// The conditions of the unmasking rules on the observed unit's actor.
#include <algorithm>
#include <memory>
#include <string>

#include "actor/actor.h"
#include "actor/fsm.h"
#include "entity/entity.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "items/box.h"
#include "items/inventory.h"
#include "items/item.h"
#include "items/stuff.h"
#include "perception/services.h"
#include "perception/unmask.h"

namespace Actor::Unmask {

bool eTrueTerm::Test(const eActor&, const eActor&) const { return true; }

// Strictly faster: with a speed of 0 a unit at rest does not match.
bool eSpeedTerm::Test(const eActor&, const eActor& unit) const { return unit.GetVelocity().Length() > speed; }

// Every missing piece on the way, such as a unit that is not human or a skin without a
// description, answers false. A `Not Skin` term therefore matches such units.
bool eSkinTerm::Test(const eActor&, const eActor& unit) const {
  if ((unit.GetKind() & eEntity::KindHuman) == 0) return false;
  const std::string skin = Perception::HumanCalls().skinDescription(&unit);
  if (skin.empty()) return false;
  const eEntity* prototype = Entity::Raw::GetPrototype(skin);
  // The kind must be checked before the cast below, as a prototype need not be a game entity.
  if (!prototype || (prototype->GetKind() & eEntity::KindGameEntity) == 0) return false;
  return static_cast<const eGameEntity*>(prototype)->GetTags().ContainsAll(tags);
}

bool eItemTerm::Test(const eActor&, const eActor& unit) const {
  const Inventory::eBox* box = Inventory::GetBox(&unit);
  if (!box) return false;
  for (const Inventory::eItem* item : box->GetItems()) {
    const eStuff* stuff = item ? item->GetStuff() : nullptr;
    // All the tags must sit on the same item; they are not gathered across several.
    if (!stuff || !stuff->GetAllTags().ContainsAll(tags)) continue;
    // A held item counts at once. Otherwise its entity must exist and be linked to a parent, so an
    // item merely stored in the box does not match.
    if (item->GetHolder()) return true;
    const eGameEntity* shown = item->GetEntity();
    if (shown && shown->GetLinker().GetParent()) return true;
  }
  return false;
}

// Without a current state the answer is false even for an empty tag list; with one, an empty list
// matches.
bool ePoseTerm::Test(const eActor&, const eActor& unit) const {
  const eFsm* fsm = unit.GetFsm();
  if (!fsm || !fsm->GetCurrentState()) return false;
  const Fsm::eNames& stateTags = fsm->GetCurrentStateTags();
  for (const eTag& tag : tags) {
    if (std::find(stateTags.begin(), stateTags.end(), tag) == stateTags.end()) return false;
  }
  return true;
}

bool eExamineTerm::Test(const eActor&, const eActor& unit) const {
  // No partner means no examination, which is why this is tested before the empty tag list that
  // accepts any partner.
  const eGameEntity* partner = Perception::GameControlCalls().examinationPartner(&unit);
  if (!partner) return false;
  return tags.IsEmpty() || partner->GetTags().ContainsAll(tags);
}

bool eAndTerm::Test(const eActor& observer, const eActor& unit) const {
  // Children are asked through Matches, not Test, so that each child's own `Not` counts. The walk
  // stops at the first that fails.
  for (const std::unique_ptr<eTerm>& term : terms) {
    if (!term->Matches(observer, unit)) return false;
  }
  return true;
}

bool eOrTerm::Test(const eActor& observer, const eActor& unit) const {
  // Stops at the first child that matches, so later children may go untested.
  for (const std::unique_ptr<eTerm>& term : terms) {
    if (term->Matches(observer, unit)) return true;
  }
  return false;
}

}  // namespace Actor::Unmask
