/*
 * Drives an actor through the repair of a target by choosing one sub-task at a time. Step waits
 * for a running inventory operation, then for the child order, and then lets Decide look at the
 * situation afresh. Decide starts the next action: fetch a kit, approach, take the kit in hand,
 * repair, or give the kit back. Progress is not stored as a stage, so a sub-task that failed is
 * simply chosen again until CountTry refuses it.
 */
#include "actor/smart_repair_order.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "actor/actor.h"
#include "actor/bind_tight.h"
#include "actor/collect_order.h"
#include "actor/components.h"
#include "actor/kit_exchange_order.h"
#include "actor/repair_order.h"
#include "actor/rotate_order.h"
#include "core/game_time.h"
#include "core/random.h"
#include "core/tags.h"
#include "entity/extenders/extenders.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "geometry/bounding_area.h"
#include "geometry/spatial_storage.h"
#include "items/inventory.h"
#include "items/item.h"
#include "items/location.h"
#include "items/manager.h"
#include "items/stuff.h"
#include "order/order_registry.h"
#include "scene/players.h"
#include "scene/scene_storage.h"

namespace Order {

namespace {

const eRegistration g_smartRepair(eSmartRepair::kClassName, &Create<eSmartRepair>);

// Right up to the target: 12 units (0.6 m) short of where it is touched.
constexpr float kApproachDistance = 12.0f;

// The game time ms from now as a decision time: 0 reads as no decision
// time, so a decision due at game time 0 is taken a quant later instead of
// never.
uint32_t DecisionTime(int32_t ms) {
  const uint32_t time = static_cast<uint32_t>(Core::GetTime()) + static_cast<uint32_t>(ms);
  return time == 0 ? 1u : time;
}

Vec3 PositionOf(const eGameEntity& entity) {
  if (const eActor* actor = Actor::FromEntity(&entity)) {
    Vec3 at;
    actor->GetPosition(at);
    return at;
  }
  return entity.GetPosition();
}

// The repair kit lying in the world that the entity stands for, if any.
bool IsLyingKit(const eGameEntity& entity) {
  if (entity.IsLinked()) return false;
  const auto* holder = dynamic_cast<const Entity::eStuffExtender*>(entity.GetExtenders().GetQuickSlot(1));
  const Inventory::eItem* item = holder ? holder->GetItem() : nullptr;
  const eStuff* stuff = item ? item->GetStuff() : nullptr;
  return stuff && stuff->GetAllTags().ContainsAll(RepairKitFilter());
}

bool IsKitInHand(const eActor& actor) {
  const eStuff* stuff = Inventory::GetRightHandStuff(&actor);
  return stuff && stuff->GetAllTags().ContainsAll(RepairKitFilter());
}

// The handles the kit search overlaps, one list for the program.
std::vector<eSpatialStorage::eHandle*>& KitCandidates() {
  // Built on first use and kept, so later searches reuse its capacity. FetchKit clears it before
  // and after each search, so no handles stay in it between searches.
  static std::vector<eSpatialStorage::eHandle*> handles;
  return handles;
}

}  // namespace

// True for a target without components too. A broken component already flagged as being repaired
// does not count, so Decide ends the order instead of waiting for that repair.
bool NothingToRepair(const eActor& target) {
  for (const Actor::eComponent& component : target.GetComponents()) {
    if (component.state == Actor::ComponentBroken && !(component.flags & Actor::eComponent::FlagRepairing) &&
        component.desc && component.desc->repairTime > 0) {
      return false;
    }
  }
  return true;
}

tRef<eSmartRepair> NewSmartRepair(eActor* target) {
  tRef<eSmartRepair> order(new eSmartRepair(), kAdoptRef);
  order->target_.SetEntity(target, eTag::Empty());
  return order;
}

int32_t eSmartRepair::Step(int32_t phase) {
  eActor* actor = GetActor();
  // The closing phase comes before the check for a missing actor, so it reports Done even when
  // there is no actor left to untag.
  if (phase == 2) {
    if (actor) MarkRepairing(*actor, false);
    return Done;
  }
  if (!actor) return Failed;
  if (phase == 0) {
    operation_ = -1;
    SetFlag(FlagActive, true);
    MarkRepairing(*actor, true);
    // Due at once, so the first decision can fall within this same call.
    nextDecision_ = DecisionTime(Core::SecondsToMs(0.0f));
  }
  if (operation_ != -1) {
    if (!Inventory::IsOperationDone(actor, operation_)) return Running;
    operation_ = -1;
  }
  // A sub-task's own result is not used: the next decision looks again.
  if (eOrder* child = GetChild(); child && child->Update() != Running) SetChild({});
  // A time already past stays valid: when a child ends, the next decision follows in the same call
  // unless CountTry has moved the time ahead.
  if (GetChild() || nextDecision_ == 0 || static_cast<uint32_t>(Core::GetTime()) < nextDecision_) return Running;
  return Decide(*actor);
}

int32_t eSmartRepair::Decide(eActor& actor) {
  eActor* target = target_.GetActor();
  if (!target) return Failed;
  const bool hasKit = HasRepairKit(&actor);
  // Tested before the kit and the distance, so a target with no work left never causes a fetch or
  // an approach. Running out of tries to give the kit back still ends in Done.
  if (NothingToRepair(*target)) {
    if (hasKit && CountTry(2, TryGiveBack, 2.0f, 3.0f)) {
      SetChild(NewKitExchange(target, eKitExchange::GiveToPartner));
      return Running;
    }
    return Done;
  }
  if (!hasKit) {
    if (!CountTry(3, TryFetch, 1.5f, 3.0f)) return Failed;
    FetchKit(actor, *target);
    return Running;
  }
  Vec3 at;
  actor.GetPosition(at);
  // Both sides are squared, which spares a square root.
  if (Vec3::DistanceSquared(at, target_.GetPosition()) < kNearDistance * kNearDistance) {
    if (!IsKitInHand(actor)) {
      if (!CountTry(2, TryTake, 2.0f, 3.0f)) return Failed;
      TakeKitToHand(actor);
      return Running;
    }
    if (!CountTry(2, TryRepair, 2.0f, 6.0f)) return Failed;
    SetChild(NewRepair(target));
    return Running;
  }
  if (!CountTry(2, TryApproach, 2.0f, 6.0f)) return Failed;
  SetChild(eBindTight::Create(target, true, kApproachDistance));
  return Running;
}

// Counts a try and spaces out repeats. With limit 2 and 2 to 6 seconds, the first call leaves the
// decision time alone, the second sets it 4 seconds ahead if RandomUnit gives 0.5, and the third
// returns false. The delay runs from the decision, not from the end of the sub-task.
bool eSmartRepair::CountTry(int32_t limit, eTry kind, float least, float most) {
  if (++tries_[kind] > limit) return false;
  if (tries_[kind] > 1) nextDecision_ = DecisionTime(Core::SecondsToMs(least + (most - least) * Core::RandomUnit()));
  return true;
}

// Prefers the target's own kit, then the nearest one found, and otherwise turns the actor so that
// a later try can search again.
void eSmartRepair::FetchKit(eActor& actor, eActor& target) {
  if (HasRepairKit(&target)) {
    SetChild(NewKitExchange(&target, eKitExchange::TakeFromPartner));
    return;
  }
  Vec3 at;
  actor.GetPosition(at);
  std::vector<eSpatialStorage::eHandle*>& handles = KitCandidates();
  handles.clear();
  eSpatialStorage& storage = Scene::GetSpatialStorage(0);
  if (storage.HasWorld()) {
    eBoundingCircle2 circle(Vec2(at.x, at.y), kSearchRadius);
    eSpatialStorage::eHandle query;
    query.Init(&storage, &circle, 0, eGameEntityZone::MaskBody);
    query.Query(handles);
  }
  eGameEntity* best = nullptr;
  bool bestLies = false;
  float bestDistance = 1e38f;
  for (eSpatialStorage::eHandle* handle : handles) {
    eGameEntity* owner = static_cast<Entity::eZoneHandle*>(handle)->owner;
    if (!owner) continue;
    const eActor* other = Actor::FromEntity(owner);
    const bool lies = !other && IsLyingKit(*owner);
    // The actor cannot pick itself, since Decide calls this only when it carries no kit.
    const bool carries = other && Scene::GetEntityRelation(&actor, other, false) == 2 && HasRepairKit(other);
    if (!lies && !carries) continue;
    const float distance = Vec3::DistanceSquared(at, PositionOf(*owner));
    // On equal distances the first one found stays.
    if (distance < bestDistance) {
      best = owner;
      bestLies = lies;
      bestDistance = distance;
    }
  }
  handles.clear();
  if (best) {
    SetChild(bestLies ? NewCollect(best) : tRef<eOrder>(NewKitExchange(best, eKitExchange::TakeFromPartner)));
    return;
  }
  // Nothing near: look away from the target, within 90 degrees either side.
  const Vec3& from = target_.GetPosition();
  // The angle points from the target to the actor. With the target at (0, 0) and the actor at (10,
  // 0) it is 0, and a RandomSigned of 0.5 turns it to 45 degrees.
  const float angle = std::atan2(at.y - from.y, at.x - from.x) +
                      Core::RandomSigned() * (std::numbers::pi_v<float> / 2.0f);
  eTarget look;
  look.SetPoint(Vec3(at.x + kNearDistance * std::cos(angle), at.y + kNearDistance * std::sin(angle), at.z));
  SetChild(eRotate::Create(look, 0.0f));
}

// Both early returns leave operation_ at -1, so Step goes on to another decision instead of
// waiting.
void eSmartRepair::TakeKitToHand(eActor& actor) {
  Inventory::eLocation kit;
  kit.InitBox(Inventory::GetBox(&actor));
  if (!kit.FindInBox(RepairKitFilter())) return;
  // A busy hand starts nothing: the next decision counts another try.
  if (Inventory::IsRightHandBusy(&actor)) return;
  Inventory::eOperationCall call("TakeToRight");
  call.Source().Assign(kit);
  operation_ = call.Run();
}

void eSmartRepair::MarkRepairing(eActor& actor, bool on) const {
  static const eTag repairing("repairing");
  eTags tags = actor.GetTags();
  if (on) {
    tags.Add(repairing);
  } else if (tags.Contains(repairing)) {
    eTags gone;
    gone.Add(repairing);
    // RemoveAll takes a set, hence the one-tag set built for it.
    tags.RemoveAll(gone);
  }
  actor.SetTags(tags);
}

void eSmartRepair::Load(eSDLReader& reader) {
  target_.Load(reader);
  // Save writes only the target, so a loaded order starts with its full number of tries.
  for (int32_t& tries : tries_) tries = 0;
}

void eSmartRepair::Save(eSDLWriter& writer) const { target_.Save(writer); }

}  // namespace Order
