#include "actor/shield_extender.h"

#include <cstring>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "core/tag.h"
#include "dda/handlers.h"
#include "entity/extenders/extenders.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/services.h"
#include "geometry/volume_record.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace Entity {

namespace {

enum : int { kOn = 1, kOff, kNoBlast };

eSDLKeyword* g_shieldKeywords = nullptr;
const eSDLKeyword g_shieldOn(g_shieldKeywords, "on", kOn);
const eSDLKeyword g_shieldOff(g_shieldKeywords, "off", kOff);
const eSDLKeyword g_shieldNoBlast(g_shieldKeywords, "no_blast", kNoBlast);

const eExtenderRegistrar g_shieldKind("shield", &MakeExtender<eShieldExtender>);

const eTag& ShieldKindName() {
  static const eTag kName("shield");
  return kName;
}

const eTag& ShieldCutPartsName() {
  static const eTag kName("cut_parts");
  return kName;
}

constexpr char kShieldNamePrefix[] = "shield";
constexpr size_t kShieldPrefixLength = sizeof(kShieldNamePrefix) - 1;

}  // namespace

eShieldExtender::eShieldExtender() {
  Subscribe(EventRefresh, true);
  Subscribe(2, true);
  Subscribe(3, true);
}

eShieldExtender* eShieldExtender::Of(const eGameEntity* entity) {
  return entity ? dynamic_cast<eShieldExtender*>(entity->FindExtender(ShieldKindName())) : nullptr;
}

// --- The extender -----------------------------------------------------------------------------

void eShieldExtender::DDA_Handle() {
  bool on = on_;
  if (DDA::SwitchParameterQuery("on", &on)) {
    DDA::SetBool(on);
    SetOn(on);
  }
}

void eShieldExtender::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eExtender::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_shieldKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    Error::Report("eActorShield", 142, "unexpected token");
  }
  switch (reader.GetKeywordId()) {
    case kOn:
      on_ = true;
      break;
    case kOff:
      on_ = false;
      break;
    case kNoBlast:
      noBlast_ = true;
      break;
    default:
      break;
  }
  reader.PopKeywordList();
}

void eShieldExtender::Write(eSDLWriter& writer, const eExtender* reference) {
  eExtender::Write(writer, reference);
  // Only what differs from the reference (the description's extender, or a
  // fresh one whose shield is off): a shield its description turns on and
  // play turned off is written "off", or it would load on again.
  // "no_blast" belongs to the description.
  const auto* other = dynamic_cast<const eShieldExtender*>(reference);
  if (on_ == (other ? other->on_ : false)) return;
  writer.PushKeywordList(g_shieldKeywords);
  writer.OpenBlock(on_ ? kOn : kOff) << eSDLWriter::EndBlock;
  writer.PopKeywordList();
}

void eShieldExtender::HandleEvent(const eExtenderEvent& event) {
  eGameEntity* owner = GetOwner();
  if (!owner || event.kind != EventRefresh) return;
  eInteractionCalls& rules = InteractionCalls();
  const Interaction::eEntityType* type = owner->GetGeneric() ? owner->GetGeneric()->interactionType : nullptr;
  // Only an owner with a "cut_parts" volume hears it; the interaction rules
  // reach it as the effect of that name.
  const bool cuttable = owner->GetVolumeSet().Find(ShieldCutPartsName()) != nullptr;
  const int32_t handler = cuttable ? rules.findEvent(type, ShieldCutPartsName()) : kNoHandler;
  cutParts_ = handler < 0 || handler >= kNoHandler ? kNoHandler : static_cast<uint8_t>(handler);
  // Bound once to each interaction state, however often the entity is
  // refreshed: a second binding would apply the shield twice per event.
  if (cutParts_ != kNoHandler) {
    Interaction::eEntityHandler* state = owner->CreateInteractionHandler();
    if (state && state != bound_) {
      bound_ = state;
      rules.bindExtender(state, cutParts_, owner->GetExtenders().IndexOf(GetName()));
    }
  }
  Apply();
}

void eShieldExtender::OnInteraction(int32_t handler, const Interaction::eInfo& info) {
  (void)info;
  if (handler != kNoHandler && handler == cutParts_) Apply();
}

tRef<eResource> eShieldExtender::New() const { return tRef<eResource>(new eShieldExtender(), kAdoptRef); }

eResource* eShieldExtender::CopyFrom(const eResource& source, uint32_t flags) {
  eExtender::CopyFrom(source, flags);
  if (const auto* other = dynamic_cast<const eShieldExtender*>(&source)) {
    on_ = other->on_;
    noBlast_ = other->noBlast_;
  }
  // The handler and the binding are the copy's own: found when its owner
  // is refreshed.
  return this;
}

// --- The shield -------------------------------------------------------------------------------

void eShieldExtender::SetOn(bool on) {
  on_ = on;
  if (GetOwner()) Apply();
}

bool eShieldExtender::IsShieldName(const char* name) {
  return name && std::strncmp(name, kShieldNamePrefix, kShieldPrefixLength) == 0;
}

void eShieldExtender::Apply() {
  eGameEntity* owner = GetOwner();
  if (!owner) return;
  eSkeleton* skeleton = owner->GetSkeleton();
  for (eVolume* volume : owner->GetVolumeSet().Volumes()) {
    if (!IsShieldName(volume->GetName().GetText().c_str())) continue;
    // The shield writes the volume's flags itself.
    volume->state |= eVolume::StateNoFlagsWritten;
    const eTag& boneName = volume->GetGeneric().bone;
    eBone* bone = skeleton && !boneName.IsEmpty() ? skeleton->FindBone(boneName) : volume->bone;
    if (bone) bone->SetVisibility(on_);
    if (on_) {
      volume->flags |= Physics::eVolumeRecord::kContact | Physics::eVolumeRecord::kContactGround | eVolume::kBullet;
      if (noBlast_) {
        volume->flags &= static_cast<uint16_t>(~eVolume::kBlast);
      } else {
        volume->flags |= eVolume::kBlast;
      }
      volume->flags |= eVolume::kVisible;
    } else {
      volume->flags &= static_cast<uint16_t>(~kShieldFlags);
    }
  }
}

}  // namespace Entity
