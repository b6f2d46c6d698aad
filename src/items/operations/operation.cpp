/*
 * Drives inventory operations step by step, makes them by name from registered prototypes, and
 * moves items between locations or into the world. CreateOperation finds a prototype, has it
 * create a fresh operation and passes that through Setup. RunSteps then runs a child to its end
 * before the parent's next Step, and the finishPending_ flag makes OnFinish run once, from
 * RunSteps or from Abort. Reservations are kept as private copies of the locations, so letting go
 * does not depend on what source_ and target_ have become.
 */
#include "items/operations/operation.h"

#include <strings.h>

#include <cmath>
#include <numbers>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "core/format.h"
#include "core/random.h"
#include "entity/entity_api.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "geometry/interaction_info.h"
#include "items/item.h"
#include "items/stuff.h"

namespace Inventory {

namespace RequestText {
const char* const kPick = "pick";
const char* const kMount = "mount";
const char* const kUnmount = "unmount";
const char* const kChange = "change";
const char* const kDrop = "drop";
const char* const kNone = "none";
}  // namespace RequestText

std::string eParams::Get(const eTag& name) const {
  const std::string* value = Find(name);
  return value ? *value : std::string();
}

const std::string* eParams::Find(const eTag& name) const {
  const auto it = values_.find(name.GetText());
  return it == values_.end() ? nullptr : &it->second;
}

// --- The operation base -------------------------------------------------------------------

eOperation::~eOperation() {
  // An operation deleted without Abort (a test, an entity torn down) still
  // gives back its places.
  Let(heldSource_);
  Let(heldTarget_);
}

eGameEntity* eOperation::GetOwner() const { return owner_.Get(); }

void eOperation::Setup(eGameEntity* owner, const eLocation& source, const eLocation& target, eParams* params) {
  source_ = source;
  target_ = target;
  if (!owner) owner = source.GetOwner();
  if (!owner) owner = target.GetOwner();
  owner_.Set(owner);
  params_ = tRef<eParams>(params);
}

// A Step that starts a child and changes the state loops at once: the child runs in this same
// pass, and the parent steps again only after it ends. A Step may also start a child and finish;
// the loop then runs that child first and stops at the finished state afterwards.
bool eOperation::RunSteps() {
  for (;;) {
    const int32_t before = state_;
    if (child_) {
      if (child_->RunSteps()) return true;
      child_.reset();
    }
    if (state_ == kFinished) break;
    Step();
    if (state_ == before) break;
  }
  if (child_ || state_ != kFinished) return true;
  if (finishPending_) {
    // Cleared before the call so that a later pass or Abort cannot run OnFinish a second time.
    finishPending_ = false;
    OnFinish();
  }
  return false;
}

// The child goes first, so its holds are withdrawn before the parent's. state_ stays as it was;
// nothing here marks the operation finished.
void eOperation::Abort() {
  if (child_) {
    child_->Abort();
    child_.reset();
  }
  if (finishPending_) {
    finishPending_ = false;
    OnFinish();
  }
}

eOperation* eOperation::GetInnermost() {
  eOperation* operation = this;
  while (operation->child_) operation = operation->child_.get();
  return operation;
}

void eOperation::StartChild(const char* name, const eLocation& source, const eLocation& target) {
  // The child is only made here; the next turn of RunSteps runs it, with the same parameter
  // object. A child still present would be deleted without Abort, so its OnFinish would not run.
  child_.reset(CreateOperation(name, owner_.Get(), source, target, params_.Get()));
}

const std::string* eOperation::GetParam(const eTag& key) const { return params_ ? params_->Find(key) : nullptr; }

void eOperation::Hold(eHeld& held, const eLocation& location) {
  if (held.held) return;
  held.where = location;
  // The answer of Reserve is kept, so that Let gives back only a reservation that was granted.
  // While one is held, a further call does nothing, even for another location.
  held.held = held.where.Reserve(this, typeid(eOperation));
}

void eOperation::Let(eHeld& held) {
  if (!held.held) return;
  held.held = false;
  held.where.Unreserve(this, typeid(eOperation));
  held.where.InitEmpty();
}

void eOperation::ReserveSource() { Hold(heldSource_, source_); }
void eOperation::ReserveTarget() { Hold(heldTarget_, target_); }
void eOperation::ReleaseSource() { Let(heldSource_); }
void eOperation::ReleaseTarget() { Let(heldTarget_); }

// --- The registry -------------------------------------------------------------------------

eOperationRegistry& eOperationRegistry::Global() {
  // Never destroyed: prototypes register from static objects of any order.
  static auto* registry = new eOperationRegistry;
  return *registry;
}

// The registry keeps the bare pointer, so the prototype must outlive the lookups. A name added
// twice is not refused; Find answers the first entry.
void eOperationRegistry::Add(const eOperation* prototype, const char* name) {
  entries_.push_back({prototype, name, nullptr});
}

void eOperationRegistry::AddAlias(const char* name, eOperationRegistry* other) {
  entries_.push_back({nullptr, name, other});
}

const eOperation* eOperationRegistry::Find(const std::string& name) {
  for (eEntry& entry : entries_) {
    if (strcasecmp(entry.name.c_str(), name.c_str()) != 0) continue;
    if (!entry.prototype && entry.alias && entry.alias != this) {
      // Resolved once: the other registry's prototype stands in from now on.
      entry.prototype = entry.alias->Find(name);
      // Dropped even when the other registry had no such name, which makes the null answer final:
      // fill the other registry before the first lookup.
      entry.alias = nullptr;
    }
    return entry.prototype;
  }
  return nullptr;
}

const eOperation* FindOperation(const std::string& name) { return eOperationRegistry::Global().Find(name); }

eOperation* CreateOperation(const char* name, eGameEntity* owner, const eLocation& source, const eLocation& target,
                            eParams* params) {
  const eOperation* prototype = name ? FindOperation(name) : nullptr;
  if (!prototype) ERROR_RAISE(eFormat("unknown inventory operation %1%") << (name ? name : ""));
  eOperation* operation = prototype->Create();
  operation->Setup(owner, source, target, params);
  return operation;
}

// --- Placement ----------------------------------------------------------------------------

void MoveItem(eLocation& source, eLocation& target) {
  if (source.IsEmpty() || target.IsReserved()) return;
  // A negative amount means that none was given and becomes 1: -1 asks for one unit, 5 for five.
  const int32_t amount = source.GetAmount() < 0 ? 1 : source.GetAmount();
  eItem* item = source.DetachItem();
  if (!item) return;
  target.SetAmount(amount);
  eItem* left = item;
  // left is what still needs a place: the whole item when the target refuses it, otherwise
  // whatever Put hands back, null when nothing remains.
  if (target.CanAccept(*item)) left = target.Put(item);
  if (!left) return;
  // A remainder with units returns to the source; one without units is deleted here, as it no
  // longer has a place.
  if (left->GetAmount() > 0) {
    (void)source.PutOrWarn(left);
  } else {
    delete left;
  }
}

eGameEntity* DropItemAt(const eLocation& location) { return DropToWorld(location.GetItem(), location.GetOwner(), false); }

eGameEntity* DropToWorld(eItem* item, eGameEntity* owner, bool atOwner) {
  if (!item) return nullptr;
  const eStuff* stuff = item->GetStuff();
  if (!item->GetEntity() && (!stuff || stuff->GetEntityName().empty())) {
    // Nothing could show the item in the world: it stays where it is.
    ERROR_WARNING_FMT(eFormat("item %1% has no entity to drop") << item->ToString());
    return nullptr;
  }
  const eGameEntity* shown = item->GetEntity();
  // Read before DropOut, so it tells how the entity stood until now. One that was linked skips the
  // placing below and goes on to the drop event.
  const bool linked = shown && shown->IsLinked();
  eGameEntity* entity = item->DropOut(owner);
  if (!entity) return nullptr;
  if (!linked && owner) {
    if (atOwner) {
      Mat34 placed = entity->GetWorldMatrix();
      const Vec3 position = owner->GetPosition();
      const Vec3 forward = owner->GetWorldMatrix().R0;
      entity->Constrain(placed, &position, &forward);
      entity->WorldMatrix() = placed;
      entity->OnTransformChanged(eEntity::ChangedPosition | eEntity::ChangedRotation, 0);
      return entity;
    }
    static const eTag rightHand("right_hand");
    eSkeleton* skeleton = owner->GetSkeleton();
    if (eBone* bone = skeleton ? skeleton->FindBone(rightHand) : nullptr) {
      // The entity takes the bone's whole matrix, then shifts in x and y only. With draws 0.5 and
      // 0.25 the distance is 1.5 and the angle a quarter turn, so y grows by 1.5 and x stays
      // nearly the same.
      entity->WorldMatrix() = bone->GetWorldMatrix();
      // Two draws in this order: the distance, then the angle.
      const float distance = Core::RandomUnit() * 3.0f;
      const float angle = Core::RandomUnit() * 2.0f * std::numbers::pi_v<float>;
      entity->WorldMatrix().T.x += distance * std::cos(angle);
      entity->WorldMatrix().T.y += distance * std::sin(angle);
    } else {
      Vec3 point = owner->GetPosition();
      (void)Entity::FindFreePlace(*entity, point, 0.0f);
      entity->WorldMatrix().T = point;
    }
    entity->NotifyTransform();
  }
  Vec3 direction = owner ? owner->GetWorldMatrix().R0 : Vec3::UnitX;
  const uint16_t terrain = owner ? Entity::SceneCalls().getTerrainType(owner->GetPosition()) : uint16_t{0};
  if (terrain >= 3 && terrain <= 5) {
    // On water the item goes behind the owner, a little further.
    const float length2 = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    if (length2 > 1e-10f) {
      // Reversed and brought to length 1.3: a direction of length 2 is scaled by -0.65. The length
      // test above keeps a near-zero vector away from the division.
      direction.Scale(-1.3f / std::sqrt(length2));
    } else {
      direction = Vec3(0.0f, 0.0f, 1.3f);
    }
  }
  static const eTag dropItem("drop_item");
  Interaction::eInfo info(entity);
  info.SetDirection(direction);
  info.Raise(dropItem);
  if (!entity->HasFlag(eGameEntity::FlagSimulated)) entity->MoveTo(nullptr, nullptr);
  return entity;
}

}  // namespace Inventory
