/*
 * This code lets the occupants of a vehicle out one at a time and tells them where to go. The emit
 * order picks an occupied place, asks the boarder to let that occupant out, passes on the player's
 * selection and pauses before the next one. The destination is an order that wraps a policy, and
 * the policy supplies the exit flags, the target point and the walk. Bindings set up at program
 * start connect this to the boarder and the mission commands. A registry maps policy names to
 * creators, so that a saved destination can be built again.
 */
#include "actor/emit_order.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/move_task.h"
#include "actor/squad.h"
#include "actor/wait_order.h"
#include "core/error.h"
#include "core/format.h"
#include "core/named_entry.h"
#include "core/random.h"
#include "core/service.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/boarder.h"
#include "entity/placement/placement_services.h"
#include "entity/placement/placer.h"
#include "io/sdl_lexer.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/weapons/weaponry.h"
#include "order/order_flags.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_emit(eEmit::kClassName, &Create<eEmit>);
const eEmitToRegistration g_emitToPoint(eEmitToPoint::kClassName, &CreateEmitToPoint);

struct eEmitToRecord {
  std::string name;
  Helper::eEmitPolicyCreator create = nullptr;
};

// The list lives inside the function because registrations run while static objects are being set
// up; the first one to arrive creates it, whatever the order.
std::vector<eEmitToRecord>& EmitToRecords() {
  static std::vector<eEmitToRecord> records;
  return records;
}

eActor* AsActor(eEntity* entity) {
  return entity && (entity->GetKind() & eEntity::KindActor) ? static_cast<eActor*>(static_cast<eGameEntity*>(entity))
                                                            : nullptr;
}

// The boarder passes plain orders, so the type is checked at run time. Null or any other kind of
// order gives null, and the bindings below then fall back to a default or do nothing.
eEmitTo* AsEmitTo(Order::eOrder* order) { return dynamic_cast<eEmitTo*>(order); }
const eEmitTo* AsEmitTo(const Order::eOrder* order) { return dynamic_cast<const eEmitTo*>(order); }

// What the boarder holds for a soldier it lets out: the destination's
// point and flags, the start of the walk, the soldier out, the destination
// saved and read again in a walker's "OnExit" block.
const Core::tBinding g_emitPoint(Entity::OrderCalls().getEmitPoint, [](const Order::eOrder* order) {
  const eEmitTo* to = AsEmitTo(order);
  return to ? to->GetPoint() : Vec3::Zero;
});
const Core::tBinding g_emitFlags(Entity::OrderCalls().getEmitFlags, [](const Order::eOrder* order) {
  const eEmitTo* to = AsEmitTo(order);
  return to ? to->GetEmitFlags() : Entity::eBoarder::ExitNearest;
});
// Binding and running are separate calls: this one ends in the policy's OnEmit, the next in its
// Apply, which gives the walk.
const Core::tBinding g_emitBind(Entity::OrderCalls().bindOrder, [](Order::eOrder* order, eGameEntity* actor) {
  if (eEmitTo* to = AsEmitTo(order)) to->OnEmit(AsActor(actor));
});
const Core::tBinding g_emitRun(Entity::OrderCalls().runOrder, [](Order::eOrder* order, eGameEntity* actor) {
  if (eEmitTo* to = AsEmitTo(order)) to->Direct(AsActor(actor));
});
const Core::tBinding g_emitRead(Entity::OrderCalls().readOrder, [](eSDLReader& reader) -> Order::eOrder* {
  // Only a destination is ever written there; anything else is passed over.
  if (reader.PeekKind() != eSDLToken::String) {
    (void)reader.SkipBlock(true);
    return nullptr;
  }
  std::shared_ptr<Helper::eEmitPolicy> policy = ReadEmitTo(reader);
  // Detach gives the caller the raw pointer along with the reference, so the caller has to take it
  // over. ReadEmitTo has already skipped the block when it returns null.
  return policy ? eEmitTo::Create(std::move(policy)).Detach() : nullptr;
});
const Core::tBinding g_emitWrite(Entity::OrderCalls().writeOrder, [](const Order::eOrder* order, eSDLWriter& writer) {
  if (const eEmitTo* to = AsEmitTo(order)) to->SaveDestination(writer);
});

// The mission commands' emit orders, emit targets and policies.
const Core::tBinding g_newEmit(Helper::OrderMakerCalls().newEmit,
                               [](int32_t count, int32_t kind, std::shared_ptr<Helper::eEmitPolicy> policy) {
                                 // A missing policy means an emit order without a destination, not
                                 // one with an empty destination object.
                                 tRef<eEmitTo> to = policy ? eEmitTo::Create(std::move(policy)) : tRef<eEmitTo>();
                                 return static_cast<eOrder*>(eEmit::Create(count, kind, std::move(to)).Detach());
                               });
const Core::tBinding g_newEmitForUnits(
    Helper::OrderMakerCalls().newEmitForUnits,
    [](const std::vector<uint16_t>& units, std::shared_ptr<Helper::eEmitPolicy> policy) {
      tRef<eEmitTo> to = policy ? eEmitTo::Create(std::move(policy)) : tRef<eEmitTo>();
      return static_cast<eOrder*>(eEmit::CreateForActors(units, std::move(to)).Detach());
    });
const Core::tBinding g_newEmitTarget(Helper::OrderMakerCalls().newEmitTarget,
                                     [](std::shared_ptr<Helper::eEmitPolicy> policy) {
                                       // Here a null policy still produces an order. It has no
                                       // policy to ask, so its point is zero and both OnEmit and
                                       // Direct do nothing.
                                       return static_cast<eOrder*>(eEmitTo::Create(std::move(policy)).Detach());
                                     });
const Core::tBinding g_registerEmitPolicy(Helper::OrderMakerCalls().registerEmitPolicy,
                                          [](const char* name, Helper::eEmitPolicyCreator creator) {
                                            eEmitToRegistration::Register(name, creator);
                                          });

tRef<eOrder> NewWait(float seconds) { return eWait::Create(seconds); }

}  // namespace

// --- Destinations ------------------------------------------------------------------------------

tRef<eEmitTo> eEmitTo::Create(std::shared_ptr<Helper::eEmitPolicy> policy) {
  tRef<eEmitTo> to(new eEmitTo(), kAdoptRef);
  to->policy_ = std::move(policy);
  // The flags are read once and kept, so a change in the policy's flags after this is not seen by
  // the order.
  if (to->policy_) to->emitFlags_ = to->policy_->GetEmitFlags();
  return to;
}

void eEmitTo::OnEmit(eActor* actor) {
  if (policy_ && actor) policy_->OnEmit(actor);
}

// The policy's name is reported in place of the wrapper's. It is the same name that
// SaveDestination writes.
const char* eEmitTo::GetClassName() const { return policy_ ? policy_->GetClassName() : "eEmitTo"; }

void eEmitTo::Direct(eActor* actor) {
  if (policy_ && actor) policy_->Apply(actor);
}

Vec3 eEmitTo::GetPoint() const { return policy_ ? policy_->GetTargetPoint() : Vec3::Zero; }

void eEmitTo::SaveDestination(eSDLWriter& writer) const {
  // Nothing at all is written without a policy. Otherwise the name goes first and the fields
  // follow, the order in which ReadEmitTo takes them back.
  if (!policy_) return;
  writer.WriteString(policy_->GetClassName());
  policy_->Write(writer);
}

void eEmitToPoint::Apply(eActor* actor) const {
  // The move goes to x and y only. It is queued, so it does not replace orders the actor already
  // has.
  if (!actor) return;
  (void)actor->AddOrder(eMoveTask::CreateToPoint(Vec2(point_.x, point_.y)), eOrderFlags(eOrderFlags::Queue, 0));
}

void eEmitToPoint::Read(eSDLReader& reader) {
  // The order x, y, z must stay the same as in Write, as the values carry no names.
  point_.x = reader.GetFloat();
  point_.y = reader.GetFloat();
  point_.z = reader.GetFloat();
}

void eEmitToPoint::Write(eSDLWriter& writer) const {
  writer.Stream().WriteFloat(point_.x);
  writer.Stream().WriteFloat(point_.y);
  writer.Stream().WriteFloat(point_.z);
}

std::shared_ptr<Helper::eEmitPolicy> CreateEmitToPoint() { return std::make_shared<eEmitToPoint>(); }

eEmitToRegistration::eEmitToRegistration(const char* name, Helper::eEmitPolicyCreator create) {
  // No check for duplicates is made here. A null name is stored as empty text, which Find never
  // matches because it turns empty names away first.
  EmitToRecords().push_back({name ? name : "", create});
}

void eEmitToRegistration::Register(const char* name, Helper::eEmitPolicyCreator create) {
  if (!name || !*name || !create) return;
  // Only the same name with the same creator counts as a duplicate. The same name with another
  // creator is added, but Find returns the first match, so the earlier creator stays in force.
  for (const eEmitToRecord& record : EmitToRecords()) {
    if (record.create == create && Core::NamesEqualNoCase(record.name.c_str(), name)) return;
  }
  EmitToRecords().push_back({name, create});
}

Helper::eEmitPolicyCreator eEmitToRegistration::Find(const char* name) {
  if (!name || !*name) return nullptr;
  for (const eEmitToRecord& record : EmitToRecords()) {
    if (Core::NamesEqualNoCase(record.name.c_str(), name)) return record.create;
  }
  return nullptr;
}

std::shared_ptr<Helper::eEmitPolicy> ReadEmitTo(eSDLReader& reader) {
  const std::string name = reader.GetString();
  const Helper::eEmitPolicyCreator create = eEmitToRegistration::Find(name.c_str());
  // The name picks the creator, which makes a blank policy; Read then fills in its fields from the
  // same block.
  std::shared_ptr<Helper::eEmitPolicy> policy = create ? create() : nullptr;
  if (!policy) {
    Error::WarningFmt("eOrderEmit", 38, eFormat("Undefined EmitTo function '%1%'") << name);
    // The unknown policy's fields are passed over up to the end of the
    // block that holds them.
    (void)reader.SkipBlock(true);
    return nullptr;
  }
  policy->Read(reader);
  return policy;
}

// --- The emit order ----------------------------------------------------------------------------

tRef<eEmit> eEmit::Create(int32_t count, int32_t mode, tRef<eEmitTo> destination) {
  tRef<eEmit> order(new eEmit(), kAdoptRef);
  // A positive count limits how many are let out. Zero or less sets no limit, because Step counts
  // down only from positive values.
  order->count_ = count;
  order->mode_ = mode;
  order->destination_ = std::move(destination);
  return order;
}

tRef<eEmit> eEmit::CreateForActors(const std::vector<uint16_t>& ids, tRef<eEmitTo> destination) {
  // The list itself sets the limit, so the count is -1. Ids are taken from the back: {4, 7, 9}
  // lets out 9 first, then 7, then 4.
  tRef<eEmit> order = Create(-1, ModeList, std::move(destination));
  order->ids_ = ids;
  return order;
}

tRef<eEmit> eEmit::CreateForActor(uint16_t id, tRef<eEmitTo> destination) {
  return CreateForActors({id}, std::move(destination));
}

namespace {

// Whether the occupied place fits the mode (any place beyond modes 1 and 2).
bool FitsMode(const Entity::ePlacer& placer, int32_t index, int32_t mode) {
  const bool visor = placer.FindVisor(index) != nullptr;
  if (mode == eEmit::ModeNoVisor) return !visor;
  if (mode == eEmit::ModeVisor) return visor;
  return true;
}

// The occupied places in place order.
template <class tVisit>
void ForEachOccupied(const Entity::ePlacer& placer, tVisit&& visit) {
  // The index handed to the visitor is the place's position in the whole list, empty places
  // included, so it can be used with FindVisor and EmitActor.
  const std::vector<Entity::ePlacer::ePlace>& places = placer.GetPlaces();
  for (size_t i = 0; i < places.size(); ++i) {
    if (places[i].occupant) visit(static_cast<int16_t>(i), places[i].occupant.Get());
  }
}

bool HasOccupant(const Entity::ePlacer& placer) {
  bool any = false;
  ForEachOccupied(placer, [&](int16_t, eEntity*) { any = true; });
  return any;
}

}  // namespace

bool eEmit::CanEmit(eGameEntity& vehicle, int32_t mode) {
  // A list order is answered with false, since the mode alone does not tell who is on its list.
  // Occupants that are not actors count here, while ChoosePlace passes them over.
  if (mode != ModeNoVisor && mode != ModeVisor && mode != ModeAll) return false;
  const Entity::ePlacer& placer = vehicle.GetPlacer();
  bool found = false;
  ForEachOccupied(placer, [&](int16_t index, eEntity*) { found = found || FitsMode(placer, index, mode); });
  return found;
}

eEmit::~eEmit() {
  // An order that is dropped halfway must not leave the vehicle's crew locked, so a lock still
  // held is released here.
  if (eEntity* owner = locked_.Get()) static_cast<eGameEntity*>(owner)->GetPlacer().SetCrewLock(false);
  locked_.Set(nullptr);
}

void eEmit::Lock(eGameEntity& owner, bool on) {
  // locked_ serves both as the link to the vehicle and as the record that this order holds the
  // lock. Asking for the state it already has does nothing.
  if (on == (locked_.Get() != nullptr)) return;
  owner.GetPlacer().SetCrewLock(on);
  locked_.Set(on ? &owner : nullptr);
}

void eEmit::ChoosePlace(eGameEntity& owner) {
  place_ = -1;
  const Entity::ePlacer& placer = owner.GetPlacer();
  if (mode_ < 0) {
    // An actor of the list that is no longer aboard gives way to the next.
    while (place_ < 0 && !ids_.empty()) {
      // The id leaves the list before the search, so each entry is tried once. An id listed twice
      // is harmless: the second time its actor is no longer aboard and the loop goes on.
      const uint16_t id = ids_.back();
      ids_.pop_back();
      ForEachOccupied(placer, [&](int16_t index, eEntity* occupant) {
        const eActor* actor = AsActor(occupant);
        if (place_ < 0 && actor && actor->GetMid() == id) place_ = index;
      });
    }
    return;
  }
  std::vector<int16_t> fitting;
  ForEachOccupied(placer, [&](int16_t index, eEntity* occupant) {
    if (AsActor(occupant) && FitsMode(placer, index, mode_)) fitting.push_back(index);
  });
  // Besides reporting that nobody fits, through place_ staying at -1, this keeps the modulo below
  // from dividing by zero.
  if (fitting.empty()) return;
  place_ = fitting[Core::Random() % fitting.size()];
}

void eEmit::HandSelection(eActor& owner, eActor& emitted) {
  // The selection moves only if the vehicle was selected and the one let out is under the player's
  // control; otherwise both stay as they are.
  if (!emitted.IsUserControlled() || !owner.HasActorState(eActor::StateSelected)) return;
  owner.SetActorState(eActor::StateSelected, false);
  owner.NotifySelection();
  eActor* heir = &emitted;
  // An operable squad commander is preferred to the soldier who has just left, so when several
  // members get out one after another the selection settles on one of them.
  if (Actor::eBrain* brain = emitted.GetBrain()) {
    if (Actor::eSquad* squad = brain->GetSquad()) {
      eActor* commander = squad->GetCommander();
      if (commander && Actor::IsOperable(commander)) heir = commander;
    }
  }
  // An heir that is already selected needs no second change and no second notification.
  if (heir->HasActorState(eActor::StateSelected)) return;
  heir->SetActorState(eActor::StateSelected, true);
  heir->NotifySelection();
}

int32_t eEmit::Step(int32_t phase) {
  eActor* owner = GetActor();
  if (!owner || owner->GetBoarder().IsSharedEmpty()) return Failed;
  Entity::eBoarder& boarder = owner->GetBoarder();
  if (phase == 0) {
    if (mode_ == ModeAll) {
      // Letting everybody out also stops the weapons and locks the crew. Step does not undo the
      // lock; it lasts until the order is destroyed.
      if (Actor::eWeaponry* weaponry = owner->GetWeaponry()) weaponry->StopAll();
      Lock(*owner, true);
    }
    finished_ = false;
    refusals_ = 0;
    warned_ = false;
  } else if (phase != 1) {
    // Phase 0 sets up and goes straight on to the first exit in the same call, phase 1 continues,
    // and other phases wait without doing anything.
    return Running;
  }
  if (eOrder* child = GetChild()) {
    // The child is the pause between two exits. Once it ends it is removed and the work goes on in
    // this same call.
    if (child->Update() == Running) return Running;
    SetChild({});
  }
  if (finished_) {
    // Nobody more is to be let out, but the order stays alive until the last walkers are gone. It
    // looks again after a random pause: a draw of 0.5 gives 0.6 seconds.
    if (!boarder.HasWalkers()) return Done;
    SetChild(NewWait(0.3f + 0.6f * Core::RandomUnit()));
    return Running;
  }
  // A place chosen earlier is kept after a refusal, so a list order does not lose the actor whose
  // id has already been taken off.
  if (place_ < 0) {
    ChoosePlace(*owner);
    if (place_ < 0) {
      finished_ = true;
      return Running;
    }
  }
  Entity::eBoarder::eExitResult result;
  if (!boarder.EmitActor(result, place_, destination_.Get(), Vec3::Zero)) {
    // A blocked door may free up: the same place again in a moment.
    if (++refusals_ == kRefusalWarning && !warned_) {
      warned_ = true;
      Error::WarningFmt("eOrderEmit", __LINE__, eFormat("emission from %1% refused %2% times")
                                                    << owner->GetOwnerDebugName() << refusals_);
    }
    SetChild(NewWait(0.1f));
    return Running;
  }
  refusals_ = 0;
  warned_ = false;
  // The selection is passed on before place_ is cleared and the next occupant is considered. An
  // emitted entity that is not an actor is skipped.
  if (eActor* emitted = AsActor(result.entity)) HandSelection(*owner, *emitted);
  place_ = -1;
  // With a count of 2 the first exit leaves 1 and the second reaches 0 and ends the choosing. A
  // refused attempt never gets here and does not use up the count.
  if (count_ > 0 && --count_ == 0) finished_ = true;
  // An empty vehicle ends the order at once, whatever count is left. Otherwise the next exit
  // follows after a random pause: a draw of 0.5 gives 0.4 seconds.
  if (!HasOccupant(owner->GetPlacer())) return Done;
  SetChild(NewWait(0.2f + 0.4f * Core::RandomUnit()));
  return Running;
}

void eEmit::Load(eSDLReader& reader) {
  ids_.clear();
  const std::string text = reader.GetString();
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find(' ', at);
    // The text is cut at single spaces, so two in a row give an empty piece, which is passed over.
    const std::string piece = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (piece.empty()) continue;
    char* stop = nullptr;
    const long id = std::strtol(piece.c_str(), &stop, 10);
    // The whole piece has to be a number from 0 to 65534, which also keeps the cast to 16 bits
    // exact. In "12 70000 8" the middle piece gives a warning and the list becomes {12, 8}.
    if (stop == piece.c_str() || *stop != '\0' || id < 0 || id > 65534) {
      Error::WarningFmt("eOrderEmit", __LINE__, eFormat("Invalid actor id \"%1%\" in %2%") << piece << kClassName);
      continue;
    }
    ids_.push_back(static_cast<uint16_t>(id));
  }
  mode_ = reader.GetInt();
  count_ = reader.GetInt();
  destination_.Reset();
  // The destination is optional and has no marker of its own: a string at this point is the
  // policy's name, and anything else means that none was saved.
  if (reader.PeekKind() == eSDLToken::String) {
    std::shared_ptr<Helper::eEmitPolicy> policy = ReadEmitTo(reader);
    if (policy) destination_ = eEmitTo::Create(std::move(policy));
  }
  // The chosen place and the finished state are not part of the saved data, so the next Step
  // chooses a place again.
  place_ = -1;
  finished_ = false;
}

void eEmit::Save(eSDLWriter& writer) const {
  std::string text;
  // The ids keep their order, which decides who leaves first. The list, mode and count are written
  // every time because Load reads them by position.
  for (uint16_t id : ids_) {
    if (!text.empty()) text += ' ';
    text += std::to_string(id);
  }
  writer.WriteString(text);
  writer.Stream().WriteInt(mode_);
  writer.Stream().WriteInt(count_);
  if (destination_) destination_->SaveDestination(writer);
}

}  // namespace Order
