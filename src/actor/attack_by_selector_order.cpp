#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/target_aim.h"
#include "actor/weapon_orders.h"
#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "core/random.h"
#include "dda/server.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "io/sdl_lexer.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/targets/target.h"
#include "items/weapons/stuff_weapon.h"
#include "items/weapons/weapon.h"
#include "mission/selection/selector.h"
#include "order/order_registry.h"

namespace Order {

void SaveSelector(Helper::eSelector& selector, eSDLWriter& writer) {
  eSDLWriter::eWriteStream& out = writer.Stream();
  out.WriteToken(eSDLToken::BlockStart);
  out.WriteIdent("selector", -1);
  out.WriteInt(selector.GetDomain());
  out.WriteInt(selector.GetRequestedSource());
  DDA::Pack(selector, writer);
  writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
}

std::unique_ptr<Helper::eSelector> LoadSelector(eSDLReader& reader) {
  reader.ExpectBlockStart();
  if (reader.GetIdent() != "selector") Error::Raise("eOrderAttackAir", 635, eFormat("Invalid block"));
  auto selector = std::make_unique<Helper::eSelector>();
  const int32_t domain = reader.GetInt();
  const int32_t source = reader.GetInt();
  selector->Init(domain, source);
  DDA::Unpack(*selector, reader);
  reader.ExpectBlockEnd();
  return selector;
}

namespace {

// A decision is tried again this long after it found nothing to shoot.
constexpr float kRecheckSeconds = 0.5f;

// A random value within centre ± spread (the centre when the spread is 0).
float DrawWithin(float centre, float spread) { return spread != 0.0f ? centre + spread * Core::RandomSigned() : centre; }

}  // namespace

eAttackBySelector::eAttackBySelector() = default;
eAttackBySelector::~eAttackBySelector() = default;

tRef<eAttackBySelector> eAttackBySelector::Create(Helper::eSelector& selector, int32_t burst, float intervalCentre,
                                                  float intervalSpread, float durationCentre, float durationSpread) {
  tRef<eAttackBySelector> order(new eAttackBySelector(), kAdoptRef);
  order->selector_ = selector.Clone();
  order->burst_ = burst;
  if (durationCentre != 0.0f || durationSpread != 0.0f) {
    Core::SetDeadline(&order->end_, DrawWithin(durationCentre, durationSpread));
  }
  if (intervalCentre != 0.0f || intervalSpread != 0.0f) {
    order->intervalCentre_ = intervalCentre;
    order->intervalSpread_ = intervalSpread;
  }
  return order;
}

int32_t eAttackBySelector::Step(int32_t phase) {
  eActor* actor = GetActor();
  if (!actor) return Failed;
  Actor::eBrain* brain = actor->GetBrain();
  // The stop clears the brain's mark first: a weapon lost meanwhile must
  // not leave the brain attacking for good.
  if (phase == 2) {
    if (brain) brain->SetStatus(Actor::eBrain::StatusAttackingBySelector, false);
    return Running;
  }
  Actor::eWeapon* weapon = CurrentWeaponOf(actor);
  if (!weapon) return Failed;
  if (phase != 0 && phase != 1) return Running;
  if (phase == 0 && intervalCentre_ == 0.0f && intervalSpread_ == 0.0f) {
    const eStuffWeapon* stuff = weapon->GetStuff();
    intervalCentre_ = stuff ? stuff->GetParams().rechargeTime : 0.0f;
    intervalSpread_ = 0.0f;
  }
  if (loadedActive_) {
    loadedActive_ = false;
    SetFlag(FlagActive, true);
    if (brain) brain->SetStatus(Actor::eBrain::StatusAttackingBySelector, true);
  }
  if (loadedFire_) SetChild(std::move(loadedFire_));
  if (eOrder* child = GetChild()) {
    if (child->Update() == Running) return Running;
    SetChild({});
  }
  if (Core::DeadlinePassed(&end_)) return Done;
  if (next_ != 0 && !Core::DeadlinePassed(&next_)) return Running;

  std::vector<eGameEntity*> visible;
  if (selector_) {
    for (eGameEntity* entity : selector_->SelectEntities(nullptr)) {
      if (entity && entity->HasState(eEntity::StateShown)) visible.push_back(entity);
    }
  }
  if (visible.empty()) {
    Core::SetDeadline(&next_, kRecheckSeconds);
    return Running;
  }
  eGameEntity* chosen = visible[Core::Random() % visible.size()];
  eTarget target;
  if (eActor* unit = Actor::FromEntity(chosen)) Target::AimAtVolume(target, false, *weapon, unit, eTag());
  if (target.GetKind() == eTarget::kNone) {
    Core::SetDeadline(&next_, kRecheckSeconds);
    return Running;
  }
  SetFlag(FlagActive, true);
  if (brain) brain->SetStatus(Actor::eBrain::StatusAttackingBySelector, true);
  SetChild(eWeaponFire::Create(target, burst_, true));
  Core::SetDeadline(&next_, DrawWithin(intervalCentre_, intervalSpread_));
  return Running;
}

void eAttackBySelector::Load(eSDLReader& reader) {
  selector_ = LoadSelector(reader);
  intervalCentre_ = reader.GetFloat();
  intervalSpread_ = reader.GetFloat();
  Core::LoadDeadline(&next_, reader);
  Core::LoadDeadline(&end_, reader);
  burst_ = reader.GetInt();
  // Older files end here: their fire, if any, is decided again. Then 0 for
  // an order that has fired and fires no more, 1 and the fire under way.
  loadedActive_ = false;
  if (reader.PeekKind() != eSDLToken::BlockEnd) {
    loadedActive_ = true;
    if (reader.GetInt() != 0) loadedFire_ = eWeaponFire::LoadRunning(reader);
  }
}

void eAttackBySelector::Save(eSDLWriter& writer) const {
  if (selector_) {
    SaveSelector(*selector_, writer);
  } else {
    // An order made by the registry and never loaded: an empty selector.
    Helper::eSelector empty;
    SaveSelector(empty, writer);
  }
  writer.Stream().WriteFloat(intervalCentre_);
  writer.Stream().WriteFloat(intervalSpread_);
  Core::SaveDeadline(&next_, writer);
  Core::SaveDeadline(&end_, writer);
  writer.Stream().WriteInt(burst_);
  // The fire under way (only then, so that a block without one reads as
  // before), so that a loaded game watches the same burst instead of
  // deciding (and drawing) again.
  const eWeaponFire* fire = loadedFire_ ? loadedFire_.Get() : dynamic_cast<const eWeaponFire*>(GetChild());
  if (!fire) {
    // Between fires only the brain's mark and the active flag say that it
    // has fired.
    if (loadedActive_ || HasFlag(FlagActive)) writer.Stream().WriteInt(0);
    return;
  }
  writer.Stream().WriteInt(1);
  fire->SaveRunning(writer);
}

namespace {

const eRegistration g_attackBySelectorOrder("eAttackBySelector", &Create<eAttackBySelector>);

}  // namespace

}  // namespace Order
