// Items on the owner's body, and items going to the ground when the owner
// leaves the scene.
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include "bone/skeleton.h"
#include "core/console.h"
#include "core/random.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/spawn.h"
#include "geometry/interaction_info.h"
#include "items/grid_box.h"
#include "items/item.h"
#include "items/location.h"
#include "items/manager.h"
#include "items/stuff.h"

namespace Inventory {

// The limit counts per stuff, not per box: items of the same stuff that are spawned unit by unit
// share it in SpreadItems.
Core::eConsoleVariable g_max_spread_items("g_max_spread_items", 7);

namespace {

constexpr float kUnitsPerMetre = 20.0f;

// One draw of the game generator in [0, 1): spreading is part of the
// simulation whichever generator is current.
float GameUnit() { return static_cast<float>(Core::g_GameRandom.Next()) * (1.0f / 16777216.0f); }

bool HasTypeTag(const eGameEntity* entity, const char* name) {
  const eTag tag(name);
  return entity && entity->GetGeneric() && entity->GetGeneric()->props.Contains(tag);
}

}  // namespace

// The transform is announced before the interaction is raised, so whatever answers it finds the
// entity at its new position.
void PlaceSpreadEntity(eGameEntity* entity, const Vec3& position) {
  if (!entity) return;
  entity->WorldMatrix().T = position;
  entity->NotifyTransform();
  static const eTag crush("crush_container");
  Interaction::eInfo info(entity);
  info.Raise(crush);
}

// Works in metres and converts at the end. For n = 55 the second branch gives 2 + 3 * 45 / 90 =
// 3.5 metres, so 70 units; 1000 gives 20 metres or 400 units, and 1001 gives 0.
float eGridBox::SpreadRadius(int32_t n) {
  // The curve (10, 2), (100, 5), (1000, 20): flat below, nothing above.
  float metres = 0.0f;
  if (n < 10) {
    metres = 2.0f;
  } else if (n <= 100) {
    metres = 2.0f + 3.0f * static_cast<float>(n - 10) / 90.0f;
  } else if (n <= 1000) {
    metres = 5.0f + 15.0f * static_cast<float>(n - 100) / 900.0f;
  }
  return metres * kUnitsPerMetre;
}

// Works in two passes: the first picks the items and counts the pieces, because the radius depends
// on the total; the second puts them down. The picked items stand in a list of their own, since
// DetachItem takes items out of the box during the second pass.
void eGridBox::SpreadItems() {
  eGameEntity* owner = owner_;
  if (!owner) return;
  const bool human = HasTypeTag(owner, "human");
  if (!human && !HasTypeTag(owner, "spread_items")) return;

  // Per call: spreading may spawn entities whose own boxes spread.
  const int32_t most = g_max_spread_items.GetInt();
  std::vector<eItem*> listed;
  std::map<const eStuff*, int32_t> budget;
  int32_t n = 0;
  for (eItem* item : items_) {
    if (human) {
      // A human drops only items that are mounted in a holder or whose entity is not disposable.
      if (!item->IsMounted() && item->IsEntityDisposable()) continue;
      listed.push_back(item);
      ++n;
      continue;
    }
    const eStuff* stuff = item->GetStuff();
    if (item->IsEntityDisposable() && (!stuff || stuff->GetEntityName().empty())) continue;
    listed.push_back(item);
    if (stuff && stuff->IsStackable()) {
      ++n;
      continue;
    }
    // The budget of a stuff grows up to the limit, and n by the same step. With a limit of 7, an
    // item of 5 units raises it from 0 to 5 and a second of 4 units from 5 to 7, adding 5 and then
    // 2 to n.
    int32_t& b = budget[stuff];
    const int32_t raised = std::min(b + std::max(item->GetAmount(), 0), most);
    n += std::max(raised - b, 0);
    b = std::max(raised, b);
  }

  const float radius = SpreadRadius(n);
  const Vec3 at = owner->GetPosition();
  for (eItem* item : listed) {
    const eStuff* stuff = item->GetStuff();
    if (item->GetAmount() == 1 || (stuff && stuff->IsStackable())) {
      // Off the body first: the holders go with the owner.
      item->Detach();
      eLocation location;
      location.InitBoxCell(this, item->GetCell(), item->GetAmount());
      eItem* taken = location.DetachItem();
      if (!taken) continue;
      eGameEntity* shown = taken->ShowInWorld(owner);
      // The entity on the ground keeps the item in its stuff holder; one
      // without a stuff holder shows the item and nobody keeps the record.
      const auto* holder =
          shown ? dynamic_cast<const Entity::eStuffExtender*>(shown->GetExtenders().GetQuickSlot(1)) : nullptr;
      if (!holder || holder->GetItem() != taken) delete taken;
      if (shown) PlaceSpreadEntity(shown, at);
      continue;
    }
    if (!stuff || stuff->GetEntityName().empty()) continue;
    int32_t& left = budget[stuff];
    const int32_t k = std::min(left, item->GetAmount());
    for (int32_t i = 0; i < k; ++i) {
      // The draws are named locals because C++ leaves the evaluation order of call arguments open,
      // which would mix up the generator's sequence. With u2 = 0.5 the distance is 0.75 of the
      // radius, so entities gather towards the rim.
      const float h = radius * GameUnit();
      const float u2 = GameUnit();
      const float u3 = GameUnit();
      const float distance = (1.0f - u2 * u2) * radius;
      const float angle = u3 * 2.0f * std::numbers::pi_v<float>;
      const Vec3 position(at.x + std::cos(angle) * distance, at.y + std::sin(angle) * distance, at.z + h + 20.0f);
      Entity::eSpawn spawn;
      spawn.SetName(stuff->GetEntityName());
      spawn.SetSource(owner, false);
      spawn.SetPosition(position);
      (void)spawn.SpawnGameEntity();
      --left;
    }
  }
}

void eGridBox::LinkItem(eItem* item, bool on) {
  if (silent_ || !owner_ || !item || !item->GetStuff()) return;
  const eStuff::eInventoryParams& params = item->GetStuff()->GetInventoryParams();
  if (params.linkBone.IsEmpty() || item->GetStuff()->GetEntityName().empty()) return;
  if (!on) {
    eGameEntity* entity = item->GetEntity();
    // The link data marks links made by this box; an entity linked by a holder does not carry it
    // and stays linked.
    if (entity && entity->GetLinker().GetLinkData() == this) entity->GetLinker().Unlink();
    return;
  }
  eSkeleton* skeleton = owner_->GetSkeleton();
  eBone* bone = skeleton ? skeleton->FindBone(params.linkBone) : nullptr;
  // Checked before ShowInWorld, so no entity is brought into the world without a bone to hang it
  // on.
  if (!bone) return;
  eGameEntity* entity = item->ShowInWorld(owner_);
  if (!entity) return;
  eSkeleton* own = entity->GetSkeleton();
  Entity::eLinkRequest request;
  request.entity = entity;
  request.parentBone = bone;
  request.kind = Entity::eLinker::LinkHeld;
  request.ownBone = own && !params.handleBone.IsEmpty() ? own->FindBone(params.handleBone) : nullptr;
  request.linkData = this;
  Entity::eLinker::Link(request);
}

}  // namespace Inventory

