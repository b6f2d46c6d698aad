/*
 * Creates holders by kind name and gives each kind its own way of showing a mounted item on the
 * owner's body. Armour hangs a copy of the item's skeleton under a bone, the hands link the item's
 * entity to a hand bone, and weapons go through the weaponry calls to a place. The overrides of
 * SetItem add this to the base class, which records the item and tells the owner; whether the base
 * call comes first depends on what the extra step reads. NotifyOwner renews the visible state for
 * an item already held.
 */
#include "items/holders.h"

#include <cstring>
#include <strings.h>

#include "bone/skeleton.h"
#include "core/error.h"
#include "core/format.h"
#include "entity/entity_names.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "io/sdl_reader.h"
#include "items/item.h"
#include "items/manager.h"
#include "items/services.h"
#include "items/stuff.h"

namespace Inventory {

namespace {

// The registry of holder kinds, searched in registration order.
struct eHolderKind {
  using eCreate = std::unique_ptr<eHolder> (*)();

  // Links the object itself at the tail of the list, which keeps registration order. The list
  // holds its address and the name pointer without copying, so entries must be static objects with
  // literal names, and copying is deleted.
  eHolderKind(const char* kindName, eCreate make) : name(kindName), create(make) {
    eHolderKind** last = &First();
    while (*last) last = &(*last)->next;
    *last = this;
  }
  eHolderKind(const eHolderKind&) = delete;
  eHolderKind& operator=(const eHolderKind&) = delete;

  static eHolderKind*& First() {
    // A local static is initialised at the first call, so the list head exists before the first
    // entry registers, whatever the order of static initialisation.
    static eHolderKind* first = nullptr;
    return first;
  }

  const char* name;
  eCreate create;
  eHolderKind* next = nullptr;
};

template <class T>
std::unique_ptr<eHolder> Make() {
  return std::make_unique<T>();
}

const eHolderKind g_armor("armor", &Make<eHolderArmor>);
const eHolderKind g_handLeft("hand_left", &Make<eHolderHandLeft>);
const eHolderKind g_handRight("hand_right", &Make<eHolderHandRight>);
const eHolderKind g_weapon("weapon", &Make<eHolderWeapon>);

enum : int32_t { kArmorMask = 1, kBone = 2, kVolume = 3, kPierceProtection = 4 };

eSDLKeyword* g_armorKeywords = nullptr;
const eSDLKeyword g_armorMask(g_armorKeywords, "Mask", kArmorMask);
const eSDLKeyword g_armorBone(g_armorKeywords, "Bone", kBone);
const eSDLKeyword g_armorVolume(g_armorKeywords, "Volume", kVolume);
const eSDLKeyword g_armorPierce(g_armorKeywords, "PierceProtection", kPierceProtection);

const eTag& WeaponTag() {
  static const eTag tag("weapon");
  return tag;
}

const eTag& ArmorTag() {
  static const eTag tag("armor");
  return tag;
}

bool IsWeapon(const eItem* item) {
  return item && item->GetStuff() && item->GetStuff()->GetAllTags().Contains(WeaponTag());
}

bool HoldsLoaded(const eHolder* holder) {
  const eItem* item = holder ? holder->GetItem() : nullptr;
  return item && item->GetStuff() && item->GetAmount() != 0;
}

eBone* FindOwnerBone(const eGameEntity* owner, const eTag& name) {
  eSkeleton* skeleton = owner ? owner->GetSkeleton() : nullptr;
  return skeleton && !name.IsEmpty() ? skeleton->FindBone(name) : nullptr;
}

}  // namespace

std::unique_ptr<eHolder> CreateHolder(const std::string& kind) {
  for (const eHolderKind* entry = eHolderKind::First(); entry; entry = entry->next) {
    // The comparison ignores case, but the holder gets the spelling of the registry as its kind
    // name.
    if (strcasecmp(entry->name, kind.c_str()) == 0) {
      std::unique_ptr<eHolder> holder = entry->create();
      holder->SetKindName(entry->name);
      return holder;
    }
  }
  ERROR_RAISE(eFormat("unknown holder type"));
  return nullptr;
}

// Unlinking needs neither owner nor bone and ends the entity's link whatever made it. When
// linking, the bone is looked up before ShowInWorld, so a missing bone brings no entity into the
// world; `required` decides whether that raises an error or is passed over.
void LinkToBone(eGameEntity* owner, eItem* item, bool on, const eTag& boneName, bool required) {
  if (!item) return;
  if (!on) {
    if (eGameEntity* entity = item->GetEntity()) entity->GetLinker().Unlink();
    return;
  }
  eBone* bone = FindOwnerBone(owner, boneName);
  if (!bone) {
    if (required) ERROR_RAISE(eFormat("Holder bone not found \"%1%\"") << boneName.GetText());
    return;
  }
  eGameEntity* entity = item->ShowInWorld(owner);
  if (!entity) return;
  static const eTag handle("handle");
  Entity::eLinkRequest request;
  request.entity = entity;
  request.parentBone = bone;
  request.kind = Entity::eLinker::LinkHeld;
  request.ownBone = FindOwnerBone(entity, handle);
  Entity::eLinker::Link(request);
}

// The first armour holder that protects the hit decides, in the manager's order; values of several
// pieces are not combined. Without a match the answer is 1.
float GetPierceProtection(const eGameEntity* entity, const eTags& hitVolumes) {
  for (const eHolder* holder : GetManager(entity).GetHolders()) {
    const auto* armor = dynamic_cast<const eHolderArmor*>(holder);
    if (armor && armor->Protects(hitVolumes)) return armor->GetPierceProtection();
  }
  return 1.0f;
}

// --- Armour -----------------------------------------------------------------------------

void eHolderArmor::SetItem(eItem* item, bool on) {
  // The base call comes first because Apply reads the item back through GetItem, also to find the
  // holder empty after removal.
  eHolder::SetItem(item, on);
  Apply();
}

void eHolderArmor::NotifyOwner() {
  eHolder::NotifyOwner();
  if (GetItem()) Apply();
}

void eHolderArmor::ReadBlock(eSDLReader& reader) {
  reader.PushKeywordList(g_armorKeywords);
  const int32_t id = reader.GetKeywordId();
  reader.PopKeywordList();
  switch (id) {
    case kBone:
      bone_ = eTag(reader.GetString());
      break;
    case kVolume: {
      eTags names;
      names.FromString(reader.GetString(), ' ');
      // Merged, so several Volume blocks add up, while a mask read below replaces the former one.
      volumes_.Merge(names);
      break;
    }
    case kPierceProtection:
      pierceProtection_ = reader.GetFloat();
      break;
    default: {
      eTags mask;
      mask.Load(reader, false);
      SetMask(mask);
      break;
    }
  }
}

// CopySettings covers only the base class's fields, so the armour's own are copied here; a new
// field must be added too or clones lose it.
std::unique_ptr<eHolder> eHolderArmor::Clone() const {
  auto copy = std::make_unique<eHolderArmor>();
  copy->CopySettings(*this);
  copy->bone_ = bone_;
  copy->volumes_ = volumes_;
  copy->pierceProtection_ = pierceProtection_;
  return copy;
}

// Every volume of the armour must be among those hit: with volumes A and B, a hit on A alone is
// not covered, one on A, B and C is. Armour without volumes protects nothing. HoldsLoaded stands
// first because the last test dereferences the item and its stuff.
bool eHolderArmor::Protects(const eTags& hitVolumes) const {
  return HoldsLoaded(this) && !volumes_.IsEmpty() && hitVolumes.ContainsAll(volumes_) &&
         GetItem()->GetStuff()->GetAllTags().Contains(ArmorTag());
}

// Takes off the old piece, then hangs on a new one if an item is held, so the same call serves
// mounting, removal and renewal. The piece is found again by its tag, "armor_" plus the holder's
// name, which keeps holders sharing a bone apart. The owner is refreshed once, and only if
// something changed.
void eHolderArmor::Apply() {
  eGameEntity* owner = GetOwner();
  eBone* bone = FindOwnerBone(owner, bone_);
  if (!bone) return;
  const eTag armorName("armor_" + GetName());
  bool changed = false;
  if (eBone* old = bone->FindBone(armorName)) {
    // The caller's reference goes with the result.
    (void)old->Detach();
    changed = true;
  }
  const eItem* item = GetItem();
  if (item && item->GetStuff()) {
    const std::string& entityName = item->GetStuff()->GetEntityName();
    eEntity* prototype = Entity::Raw::GetPrototype(entityName);
    if (!prototype) ERROR_RAISE(eFormat("Unknown entity \"%1%\" in armor") << entityName);
    if (eSkeleton* skeleton = prototype->GetSkeleton()) {
      // Always a private copy: a bone has one parent, and the description's
      // skeleton stays the description's.
      tRef<eResource> made = skeleton->New();
      made->CopyFrom(*skeleton, eResource::CopyFlag);
      if (auto* piece = dynamic_cast<eBone*>(made.Get())) {
        piece->SetTag(armorName);
        Mat34 mirror = Mat34::Identity;
        mirror.R1 = Vec3(0.0f, -1.0f, 0.0f);
        piece->SetWorldMatrix(mirror);
        piece->AttachTo(bone);
        changed = true;
      }
    }
  }
  if (changed && owner) owner->SendEvent(eEntity::EventRefresh);
}

// --- Hands ------------------------------------------------------------------------------

void eHolderHandLeft::SetItem(eItem* item, bool on) {
  static const eTag bone("left_hand");
  // A skeleton without this bone is accepted here, unlike for the right hand: the item is then
  // held without being shown.
  LinkToBone(GetOwner(), item, on, bone, false);
  eHolder::SetItem(item, on);
}

void eHolderHandLeft::NotifyOwner() {
  eHolder::NotifyOwner();
  static const eTag bone("left_hand");
  if (GetItem()) LinkToBone(GetOwner(), GetItem(), true, bone, false);
}

std::unique_ptr<eHolder> eHolderHandLeft::Clone() const {
  auto copy = std::make_unique<eHolderHandLeft>();
  copy->CopySettings(*this);
  return copy;
}

void eHolderHandRight::SetItem(eItem* item, bool on) {
  static const eTag bone("right_hand");
  // A weapon is never linked to the bone here but handed to the owner's first weapon place;
  // without such a place it is only recorded as held.
  if (IsWeapon(item)) {
    eWeaponryCalls& weaponry = WeaponryCalls();
    if (Actor::Weapon::ePlace* place = weaponry.firstPlace(GetOwner())) {
      if (on) {
        weaponry.onItemMounted(place, item);
      } else {
        weaponry.onWeaponRemoved(place, item);
      }
    }
  } else {
    LinkToBone(GetOwner(), item, on, bone, true);
  }
  eHolder::SetItem(item, on);
}

void eHolderHandRight::RemoveItem(eItem* item) {
  // The right hand must be empty before the swap runs, so the base call comes first. The swap is
  // started only when the left hand holds an item with stuff and a non-zero amount.
  eHolder::RemoveItem(item);
  eGameEntity* owner = GetOwner();
  if (owner && HoldsLoaded(GetLeftHand(owner))) {
    eOperationCall call("SwapHands");
    call.SetOwner(owner);
    call.Run();
  }
}

// Changes only the visible link; the held item stays recorded and no event is sent.
void eHolderHandRight::RefreshItem(eItem* item, bool on) {
  static const eTag bone("right_hand");
  if (IsWeapon(item)) {
    if (Actor::Weapon::ePlace* place = WeaponryCalls().firstPlace(GetOwner())) {
      WeaponryCalls().setLinked(place, item, on);
    }
    return;
  }
  LinkToBone(GetOwner(), item, on, bone, true);
}

std::unique_ptr<eHolder> eHolderHandRight::Clone() const {
  auto copy = std::make_unique<eHolderHandRight>();
  copy->CopySettings(*this);
  return copy;
}

// --- Weapon -----------------------------------------------------------------------------

void eHolderWeapon::SetItem(eItem* item, bool on) {
  eWeaponryCalls& weaponry = WeaponryCalls();
  if (on) {
    const eItem* held = place_ ? weaponry.placeItem(place_) : nullptr;
    // A place taken by another weapon refuses the new one: the item forgets this holder, and the
    // return before the base call leaves the recorded item unchanged and sends no event. Setting
    // the weapon already held passes.
    if (held && held != item) {
      if (item) item->ForgetHolder();
      ERROR_WARNING_FMT(eFormat("HolderWeapon: set user \"%1%\" for \"%2%\" ignored, already used by \"%3%\" (owner %4%)")
                        << GetName() << (item ? item->ToString() : std::string()) << held->ToString()
                        << Entity::GetDebugName(GetOwner()));
      return;
    }
    if (place_) weaponry.onItemMounted(place_, item);
  } else if (place_) {
    weaponry.onWeaponRemoved(place_, item);
  }
  eHolder::SetItem(item, on);
}

void eHolderWeapon::RefreshItem(eItem* item, bool on) {
  if (place_) WeaponryCalls().setLinked(place_, item, on);
}

void eHolderWeapon::NotifyOwner() {
  eHolder::NotifyOwner();
  // The place is found by the holder's name among the owner's, so SetItem and RefreshItem reach
  // the weaponry only after this has run with an owner that has such a place.
  place_ = WeaponryCalls().findPlace(GetOwner(), GetName());
}

// The place is not copied, as it belongs to one owner; the clone finds its own in NotifyOwner.
std::unique_ptr<eHolder> eHolderWeapon::Clone() const {
  auto copy = std::make_unique<eHolderWeapon>();
  copy->CopySettings(*this);
  return copy;
}

}  // namespace Inventory
