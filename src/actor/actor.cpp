// The actor's construction, copy, keys, player, orders, parts and the
// operatable state. Per-quant work is in actor_quant.cpp, events and
// signals in actor_events.cpp, visibility in actor_visibility.cpp and
// selection in actor_selection.cpp.
#include "actor/actor.h"

#include <cstring>

#include "actor/brain.h"
#include "actor/fsm.h"
#include "actor/services.h"
#include "actor/squad.h"
#include "actor/vitality.h"
#include "core/checksum.h"
#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "entity/class_registry.h"
#include "entity/entity_names.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/linker.h"
#include "entity/placement/placer.h"
#include "entity/services.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/stuff.h"
#include "items/weapons/stuff_weapon.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"
#include "scene/id_registries.h"
#include "scene/play/difficulty.h"
#include "view/sprite_view.h"

namespace {

tRef<eEntity> CreateActor() { return tRef<eEntity>(new eActor(), kAdoptRef); }
const Entity::eClassRegistration g_actorClass("actor", &CreateActor);

eSDLKeyword* g_actorKeywords = nullptr;
const eSDLKeyword g_actorMid(g_actorKeywords, "MID", eActor::kActorMid);
const eSDLKeyword g_actorBrain(g_actorKeywords, "Brain", eActor::kActorBrain);
const eSDLKeyword g_actorFsm(g_actorKeywords, "Fsm", eActor::kActorFsm);
const eSDLKeyword g_actorPlayer(g_actorKeywords, "Player", eActor::kActorPlayer);
const eSDLKeyword g_actorMaskPlayer(g_actorKeywords, "MaskPlayer", eActor::kActorMaskPlayer);
const eSDLKeyword g_actorVisibilityCheck(g_actorKeywords, "VisibilityCheck", eActor::kActorVisibilityCheck);

// The scene writer's bit of a saved game's instance state.
constexpr uint32_t kSaveGameState = 0x20;
// The difficulty kind of a weapon's bursts, and the burst factor of vehicles.
constexpr int32_t kBurstKind = 6;
constexpr float kVehicleBurstFactor = 1.5f;
// The difficulty kind that vehicles apply to their bullet weapons.
constexpr int32_t kVehicleWeaponKind = 11;

const eTag& VehicleTag() {
  static const eTag tag("vehicle");
  return tag;
}

bool IsValidPlayer(int32_t player) { return (player >= 0 && player < eActor::kPlayers) || player == eActor::kNoPlayer; }

}  // namespace

const eSDLKeyword* eActor::GetActorKeywords() { return g_actorKeywords; }

eActor::eActor() { SetKind(KindGameEntity | KindActor); }

eActor::~eActor() {
  selectionMarker_.Reset();
  components_.SetOwner(nullptr);
  if (brain_) {
    if (brain_->GetActor() == this) brain_->SetActor(nullptr);
    brain_.Reset();
  }
  fsm_.Reset();
  chassis_.Reset();
  sensor_.Reset();
  cover_.Reset();
}

tRef<eResource> eActor::New() const { return tRef<eResource>(new eActor(), kAdoptRef); }

eResource* eActor::CopyFrom(const eResource& source, uint32_t flags) {
  eGameEntity::CopyFrom(source, flags);
  const auto* prototype = dynamic_cast<const eActor*>(&source);
  if (!prototype) return this;
  constexpr uint32_t kCopied = StatePatherMask | StateAutoOperatable;
  state_ = (state_ & ~kCopied) | (prototype->state_ & kCopied);
  ables_ = prototype->ables_;
  targetClass_ = prototype->targetClass_;
  targetClassTags_ = prototype->targetClassTags_;
  targetSelector_ = prototype->targetSelector_;
  components_.SetOwner(this);
  if (prototype->chassis_ && !Actor::ChassisCalls().hasManager(this)) {
    chassis_ = Actor::ChassisCalls().instance(prototype->chassis_.Get(), this);
  }
  if (prototype->HasRealFsm()) {
    // The machine of the actor's own description, not of the one copied.
    const auto* own = dynamic_cast<const eActor*>(Entity::Raw::GetPrototype(GetDescName()));
    const eActor* from = own && own->HasRealFsm() ? own : prototype;
    tRef<eResource> copy = from->fsm_->Instance(eResource::CopyFlag);
    fsm_ = tRef<Actor::eFsm>(static_cast<Actor::eFsm*>(copy.Get()));
  }
  if (prototype->sensor_) sensor_ = Actor::SensorCalls().instance(prototype->sensor_.Get(), this);
  if (prototype->cover_) cover_ = Actor::CoverCalls().instance(prototype->cover_.Get(), this);
  if (prototype->brain_) {
    tRef<eResource> copy = prototype->brain_->Instance(eResource::CopyFlag);
    SetBrain(tRef<Actor::eBrain>(static_cast<Actor::eBrain*>(copy.Get())));
  }
  return this;
}

// --- Keys ---------------------------------------------------------------------------------------

void eActor::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eGameEntity::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_actorKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eGameEntity::Read(phase, reader);
    return;
  }
  const int32_t keyword = reader.GetKeywordId();
  reader.PopKeywordList();
  ReadActorKeyword(keyword, reader);
}

void eActor::ReadActorKeyword(int32_t keyword, eSDLReader& reader) {
  switch (keyword) {
    case kActorMid: {
      const int32_t mid = reader.GetInt();
      if (mid < 0 || mid > 0xFFFF) {
        Error::WarningFmt("eActorSerialize", __LINE__, eFormat("Invalid MID %1% for \"%2%\"") << mid
                                                                                             << Entity::GetDebugName(this));
        break;
      }
      mid_ = static_cast<uint16_t>(mid);
      break;
    }
    case kActorBrain: {
      const std::string name = reader.GetString();
      if (!brain_) {
        tRef<Actor::eBrain> brain = Actor::eBrain::CreateByName(name.c_str());
        if (!brain) Error::Report("eActorSerialize", 173, "Unknown brain");
        SetBrain(std::move(brain));
      }
      brain_->LoadBlocks(reader);
      break;
    }
    case kActorFsm:
      // The actor's own machine: a description that adds to an inherited
      // definition adds to the copy it holds.
      if (!fsm_) fsm_ = tRef<Actor::eFsm>(new Actor::eFsm(), kAdoptRef);
      fsm_->Load(reader);
      break;
    case kActorPlayer: {
      const int32_t player = reader.GetInt();
      if (!IsValidPlayer(player)) {
        Error::WarningFmt("eActor", __LINE__, eFormat("Invalid player %1% for \"%2%\"") << player
                                                                                      << Entity::GetDebugName(this));
        break;
      }
      ChangePlayer(static_cast<uint8_t>(player));
      break;
    }
    case kActorMaskPlayer: {
      const int32_t player = reader.GetInt();
      if (IsValidPlayer(player)) maskPlayer_ = static_cast<uint8_t>(player);
      break;
    }
    case kActorVisibilityCheck:
      Core::LoadPeriodDue(&visibilityNextCheck_, reader);
      break;
    default:
      ERROR_REPORT("unexpected token");
  }
}

void eActor::Write(eSDLWriter& writer, const eEntity& reference) {
  eGameEntity::Write(writer, reference);
  writer.PushKeywordList(g_actorKeywords);
  writer.OpenBlock(kActorPlayer);
  writer.Stream().WriteInt(player_);
  writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  if (maskPlayer_ != player_) {
    writer.OpenBlock(kActorMaskPlayer);
    writer.Stream().WriteInt(maskPlayer_);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  if (mid_ != 0) {
    writer.OpenBlock(kActorMid);
    writer.Stream().WriteInt(mid_);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  // A saved game keeps when the visibility is next refreshed: the refresh
  // draws from the game generator, so a loaded game must draw when the one
  // that was saved would have.
  if ((Entity::SceneCalls().getSaveOptions() & kSaveGameState) && visibilityNextCheck_ != 0) {
    writer.OpenBlock(kActorVisibilityCheck);
    Core::SavePeriodDue(&visibilityNextCheck_, writer);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  writer.PopKeywordList();
}

// --- Player ------------------------------------------------------------------------------------------

void eActor::ChangePlayerChecked(int32_t player) {
  if (!IsValidPlayer(player)) {
    Error::WarningFmt("eActor", __LINE__, eFormat("Invalid player %1% for \"%2%\"") << player
                                                                                   << Entity::GetDebugName(this));
    return;
  }
  ChangePlayer(static_cast<uint8_t>(player));
}

uint8_t eActor::ChangePlayer(uint8_t player) {
  if (player != player_) SetPlayer(player);
  return player_;
}

void eActor::SetPlayer(uint8_t player) {
  if (!IsValidPlayer(player)) {
    Error::WarningFmt("eActor", __LINE__, eFormat("Invalid player %1% for \"%2%\"") << static_cast<int32_t>(player)
                                                                                   << Entity::GetDebugName(this));
    return;
  }
  if (player != kNoPlayer) Actor::SensorCalls().ensurePlayerRecord(player);
  if (player_ != kNoPlayer) {
    if (brain_) {
      brain_->Reset(Actor::eBrain::ResetSensor);
      if (Actor::eSquad* squad = brain_->GetSquad()) squad->RemoveMember(this);
    } else if (sensor_) {
      Actor::SensorCalls().reset(sensor_.Get());
    }
    player_ = player;
    Entity::ItemCalls().notifyReceivers(this, 1);
    SendEvent(EventInterfaceChanged);
    if (Actor::eWeaponry* weaponry = GetWeaponry()) weaponry->StopAll();
  } else {
    player_ = player;
  }
  maskPlayer_ = player;
  UpdateFogState();
  ApplyModifiers();
}

// --- Orders ----------------------------------------------------------------------------------------

tRef<Order::eOrder> eActor::AddOrder(tRef<Order::eOrder> order, const Order::eOrderFlags& flags) {
  if (!order) return nullptr;
  const auto refuse = [&order] {
    Order::StopAndRelease(order);
    return tRef<Order::eOrder>();
  };
  if (!brain_ || (Actor::GetVitalityState(*this) & Actor::VitalityIncapable)) return refuse();
  const bool linked = IsLinkedActor() && GetLinkKind() != Entity::eLinker::LinkPlace;
  if (HasState(StateHidden) || (linked && !flags.Has(Order::eOrderFlags::Force))) {
    Error::WarningFmt("eActor", 807, eFormat("Attempt add order %1% to linked or inactive entity \"%2%\"")
                                         << order->GetClassName() << Entity::GetDebugName(this));
    return refuse();
  }
  if (!flags.Has(Order::eOrderFlags::Queue | Order::eOrderFlags::Now)) {
    Error::WarningFmt("eActorBrain", __LINE__,
                      eFormat("Order %1% given without queue or now flag") << order->GetClassName());
    return refuse();
  }
  brain_->AddOrder(order, flags);
  return order;
}

bool eActor::QueryActiveOrder(Order::eOrderQuery& query) {
  Order::eOrder* active = brain_ ? brain_->GetActiveOrder() : nullptr;
  return active && active->Query(query);
}

bool eActor::IsUserControlled() const { return brain_ && brain_->GetControl() == Actor::ControlUser; }

bool eActor::IsAIControlled() const { return brain_ && brain_->GetControl() == Actor::ControlAI; }

// --- Operatable ---------------------------------------------------------------------------------

bool eActor::CanAct() const {
  if (!brain_) return false;
  if (Actor::GetVitalityState(*this) & Actor::VitalityIncapable) return false;
  const Entity::ePlacer& placer = GetPlacer();
  if (placer.IsCrewManaged()) {
    for (const Entity::ePlacer::ePlace& place : placer.GetPlaces()) {
      if (place.GetOccupant()) return true;
    }
    return false;
  }
  return HasActorState(StateAutoOperatable);
}

void eActor::UpdateOperatable() {
  const bool can = CanAct();
  if (can == HasActorState(StateOperatable)) return;
  SetActorState(StateOperatable, can);
  SendEvent(EventOperatableChanged);
}

void eActor::MarkDeleted(bool on) {
  SetActorState(StateMarkDeleted, on);
  for (eGameEntity* child : GetLinker().GetChildren()) {
    if (eActor* actor = Actor::FromEntity(child)) actor->MarkDeleted(on);
  }
}

void eActor::ChangeActorState(uint32_t bits, bool on) {
  if (bits & StateMarkDeleted) MarkDeleted(on);
  const bool selected = HasActorState(StateSelected);
  SetActorState(bits & ~StateMarkDeleted, on);
  if (selected != HasActorState(StateSelected)) NotifySelection();
}

bool eActor::GetMovingDirection(Vec3& direction) const {
  if (!chassis_ || !(Actor::ChassisCalls().motionWord(chassis_.Get()) & 0x3u)) return false;
  direction = GetWorldMatrix().R0;
  return true;
}

void eActor::SetTaggedFlag(const eTag& name, bool on) {
  const int flag = Actor::eAbles::Find(name);
  if (flag >= 0) ables_.Set(flag, on);
}

// The actor sends its own news (a change of side or of the operatable
// state, later a death or a revival) with bit 0 itself, so it adds nothing
// to what its entity sends.
uint32_t eActor::GetDeliveryBits(uint32_t bits) const { return bits; }

// --- Parts ---------------------------------------------------------------------------------------

void eActor::SetBrain(tRef<Actor::eBrain> brain) {
  if (brain_ && brain_->GetActor() == this) brain_->SetActor(nullptr);
  brain_ = std::move(brain);
  if (brain_) brain_->SetActor(this);
}

bool eActor::HasRealFsm() const { return fsm_ && fsm_->IsLoaded(); }

Actor::eWeaponry* eActor::GetWeaponry() const { return Actor::eWeaponry::Of(this); }

bool eActor::HasWeaponPlaces() const {
  const Actor::eWeaponry* weaponry = GetWeaponry();
  return weaponry && !weaponry->GetPlaces().empty();
}

Vec3 eActor::GetRealChassisPosition() const { return Actor::ChassisCalls().getPosition(chassis_.Get()); }

bool eActor::IsChassisWorking() const { return !chassis_ || Actor::ChassisCalls().isWorking(chassis_.Get()); }

bool eActor::CanChassisTakeDriver() const {
  return !chassis_ || Actor::ChassisCalls().canTakeDriver(chassis_.Get());
}

std::string eActor::GetMovementModeName() const {
  return chassis_ ? Actor::ChassisCalls().getMovementModeName(chassis_.Get()) : std::string("none");
}

bool eActor::IsLinkedActor() const { return GetLinker().GetParent() != nullptr; }

int32_t eActor::GetLinkKind() const { return GetLinker().GetLinkKind(); }

void eActor::ResetMotion() {
  if (chassis_) Actor::ChassisCalls().resetTarget(chassis_.Get());
}

void eActor::Constrain(Mat34& out, const Vec3* position, const Vec3* direction) {
  if (chassis_) {
    Actor::ChassisCalls().constrain(chassis_.Get(), out, position, direction);
    return;
  }
  eGameEntity::Constrain(out, position, direction);
}

void eActor::OnTransformChanged(int change, int flag) {
  eGameEntity::OnTransformChanged(change, flag);
  // A change that came from the chassis itself is not told back to it.
  if (chassis_ && flag != 1) Actor::ChassisCalls().ownerMoved(chassis_.Get(), change);
}

// --- Difficulty -------------------------------------------------------------------------------

void eActor::ModifyParameter(int32_t kind, float& value) const {
  Scene::Difficulty::Modify(kind, this, value);
  if (kind == kBurstKind && GetTags().Contains(VehicleTag())) value *= kVehicleBurstFactor;
}

void eActor::ApplyModifiers() {
  eGameEntity::ApplyModifiers();
  if (!GetTags().Contains(VehicleTag())) return;
  const Actor::eWeaponry* weaponry = GetWeaponry();
  if (!weaponry) return;
  static const eTag kBullet("bullet");
  for (Actor::eWeapon* weapon : weaponry->GetWeapons()) {
    const eStuff* stuff = weapon ? weapon->GetStuff() : nullptr;
    if (!stuff || !stuff->GetAllTags().Contains(kBullet)) continue;
    float factor = 1.0f;
    Scene::Difficulty::Modify(kVehicleWeaponKind, this, factor);
    weapon->SetAccuracyFactor(factor);
  }
}

// --- Checksum -------------------------------------------------------------------------------

void eActor::AddToChecksum(eChecksum& checksum) const {
  eGameEntity::AddToChecksum(checksum);
  checksum.Add(&player_, sizeof player_);
  checksum.Add(&mid_, sizeof mid_);
  if (brain_) brain_->AddToChecksum(checksum);
  const uint32_t pather = state_ & StatePatherMask;
  checksum.Add(&pather, sizeof pather);
  const uint32_t operatable = HasActorState(StateOperatable) ? 1 : 0;
  checksum.Add(&operatable, sizeof operatable);
  const uint32_t selected = HasActorState(StateSelected) ? 1 : 0;
  checksum.Add(&selected, sizeof selected);
  if (fsm_) fsm_->AddToChecksum(checksum);
}
