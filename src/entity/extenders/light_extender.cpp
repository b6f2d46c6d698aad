/*
 * Switches an entity's lamps and the light views on its bones. Refresh looks up the interaction
 * handlers for the roles (hit, break, on, off, operatable), binds this extender to them and
 * attaches the views; OnInteraction turns a handler number back into its role and changes the
 * lamps. Changes of lamp state end in ApplyLampStates, which derives bones, views and volumes from
 * the on and broken flags, the night and the owner's operation. A lamp is tied to its bones, views
 * and volume by name alone, a prefix followed by the lamp's name.
 */
#include "entity/extenders/light_extender.h"

#include "bone/skeleton.h"
#include "core/error.h"
#include "core/format.h"
#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "entity/entity_api.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/services.h"
#include "entity/spawn.h"
#include "geometry/interaction_info.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "view/services.h"
#include "view/view.h"

namespace Entity {

namespace {

// The words the writer puts out (read back as identifiers, in any case).
eSDLKeyword* g_lightWords = nullptr;
enum : int32_t { kLightLamp = 1, kLightFx, kLightOn, kLightOff, kLightWork, kLightBroken };
const eSDLKeyword g_lightLamp(g_lightWords, "lamp", kLightLamp);
const eSDLKeyword g_lightFx(g_lightWords, "lightfx", kLightFx);
const eSDLKeyword g_lightOn(g_lightWords, "on", kLightOn);
const eSDLKeyword g_lightOff(g_lightWords, "off", kLightOff);
const eSDLKeyword g_lightWork(g_lightWords, "work", kLightWork);
const eSDLKeyword g_lightBroken(g_lightWords, "broken", kLightBroken);

const eExtenderRegistrar g_lightKind("light", &MakeExtender<eLightExtender>);

eTag LampTag(const char* prefix, const std::string& name) { return eTag(prefix + name); }

const eTag& LightViewTag() {
  static const eTag tag("light_view");
  return tag;
}

const eTag& ShadowTag() {
  static const eTag tag("shadow");
  return tag;
}

}  // namespace

eLightExtender::eLightExtender() {
  // Both bases are subscribed to by qualified name: eExtender for the entity's extender events
  // here, eEventable for the environment event in Refresh.
  eExtender::Subscribe(4, true);
  eExtender::Subscribe(EventRefresh, true);
  eExtender::Subscribe(2, true);
  eExtender::Subscribe(3, true);
}

eLightExtender::~eLightExtender() = default;

// --- The extender -----------------------------------------------------------------------

void eLightExtender::DDA_Handle() {
  DDA::NonEmptyStringParameter("light_fx", &lightEffect_);
  for (eLamp& lamp : lamps_) {
    const std::string group = "lamp" + lamp.name;
    if (!DDA::BeginGroup(group.c_str())) continue;
    bool changed = DDA::SwitchParameter("on", &lamp.on);
    // The switch call stands before "|| changed" on purpose: the other way round, a change of "on"
    // would short-circuit it and "broken" would not be declared.
    changed = DDA::SwitchParameter("broken", &lamp.broken) || changed;
    DDA::EndGroup();
    if (changed) ApplyLampStates();
  }
}

void eLightExtender::HandleEvent(const eExtenderEvent& event) {
  if (event.kind == EventRefresh) Refresh();
}

// The position of the handler in handlers_ is the role. If two roles share one handler number, the
// first in role order wins; a number not in the table leaves the role at -1 and does nothing.
void eLightExtender::OnInteraction(int32_t handler, const Interaction::eInfo& info) {
  int32_t role = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(handlers_.size()); ++i) {
    if (handlers_[static_cast<size_t>(i)] == handler) {
      role = i;
      break;
    }
  }
  switch (role) {
    case RoleHit: {
      const auto* volume = dynamic_cast<const eVolume*>(info.GetVolume());
      if (!volume) return;
      for (eLamp& lamp : lamps_) {
        // A lamp named "1" is hit through the volume "lamp1". Broken lamps are passed over, and
        // one hit breaks at most one lamp.
        if (lamp.broken || LampTag("lamp", lamp.name) != volume->GetName()) continue;
        BreakLamp(lamp);
        return;
      }
      return;
    }
    case RoleBreak:
      for (eLamp& lamp : lamps_) BreakLamp(lamp);
      ApplyCommonViews();
      return;
    case RoleOn:
    case RoleOff:
      // Broken lamps take the flag too, but stay dark, because being lit also requires not being
      // broken.
      for (eLamp& lamp : lamps_) lamp.on = role == RoleOn;
      ApplyLampStates();
      return;
    case RoleOperatableOn:
    case RoleOperatableOff:
      // Without checkOperatable_ the owner's operation has no influence on the lamps, so there is
      // nothing to apply.
      if (checkOperatable_) ApplyLampStates();
      return;
    default:
      return;
  }
}

void eLightExtender::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eExtender::Read(phase, reader);
    return;
  }
  const std::string word = reader.GetIdent(true);
  if (word == "lamp") {
    ReadLamp(reader);
  } else if (word == "lightfx") {
    lightEffect_ = reader.GetString();
  } else if (word == "breakfx") {
    breakEffect_ = reader.GetString();
  } else if (word == "check_operatable") {
    checkOperatable_ = true;
  } else {
    ERROR_REPORT("unexpected token");
  }
}

// Reads state words until the next token is no identifier; of two contrary words the later one
// holds. A name already known updates that lamp and keeps whatever the words do not mention, so a
// save can alter the lamps that came from a copied prototype.
void eLightExtender::ReadLamp(eSDLReader& reader) {
  eLamp& lamp = FindOrAddLamp(reader.GetString());
  while (reader.Peek(eSDLToken::Ident)) {
    const std::string word = reader.GetIdent(true);
    if (word == "on") {
      lamp.on = true;
    } else if (word == "off") {
      lamp.on = false;
    } else if (word == "work") {
      lamp.broken = false;
    } else if (word == "broken") {
      lamp.broken = true;
    } else {
      ERROR_REPORT("unexpected token");
    }
  }
}

eLightExtender::eLamp& eLightExtender::FindOrAddLamp(const std::string& name) {
  for (eLamp& lamp : lamps_) {
    if (lamp.name == name) return lamp;
  }
  lamps_.push_back(eLamp{true, false, name});
  // The reference points into lamps_ and is good until the next lamp is added; ReadLamp adds none
  // while it uses it.
  return lamps_.back();
}

// Writes the differences from the reference. Lamps are compared by position, not by name, so both
// lists need the same order. A lamp's block and name are written even when nothing differs:
// against a reference that is on and whole, a lamp that is off and whole yields its name and
// "off".
void eLightExtender::Write(eSDLWriter& writer, const eExtender* reference) {
  const auto* other = dynamic_cast<const eLightExtender*>(reference);
  writer.PushKeywordList(g_lightWords);
  if (!other || other->lightEffect_ != lightEffect_) {
    writer.OpenBlock(kLightFx).WriteString(lightEffect_);
    writer << eSDLWriter::EndBlock;
  }
  for (size_t i = 0; i < lamps_.size(); ++i) {
    const eLamp& lamp = lamps_[i];
    // Without a lamp to compare with, both words are written.
    const eLamp* old = other && i < other->lamps_.size() ? &other->lamps_[i] : nullptr;
    writer.OpenBlock(kLightLamp).WriteString(lamp.name);
    if (!old || old->on != lamp.on) writer.WriteKeyword(lamp.on ? kLightOn : kLightOff);
    if (!old || old->broken != lamp.broken) writer.WriteKeyword(lamp.broken ? kLightBroken : kLightWork);
    writer << eSDLWriter::EndBlock;
  }
  writer.PopKeywordList();
}

tRef<eResource> eLightExtender::New() const { return tRef<eResource>(new eLightExtender(eBare{}), kAdoptRef); }

// handlers_ is not copied, since Refresh works it out again from the new owner's interaction type.
eResource* eLightExtender::CopyFrom(const eResource& source, uint32_t flags) {
  eExtender::CopyFrom(source, flags);
  if (const auto* other = dynamic_cast<const eLightExtender*>(&source)) {
    lamps_ = other->lamps_;
    breakEffect_ = other->breakEffect_;
    lightEffect_ = other->lightEffect_;
    checkOperatable_ = other->checkOperatable_;
  }
  return this;
}

void eLightExtender::HandleEvent(eEvent& event) {
  // Whether it is night is not stored, so the lamps have to be worked out again when the
  // environment has been applied.
  if (event.id == kEnvironmentApplied) ApplyLampStates();
}

// --- Refresh ------------------------------------------------------------------------------

void eLightExtender::Refresh() {
  eGameEntity* owner = GetOwner();
  if (!owner) return;
  eInteractionCalls& rules = InteractionCalls();
  const Interaction::eEntityType* type = owner->GetGeneric() ? owner->GetGeneric()->interactionType : nullptr;
  // Brings an index into a byte: 12 stays 12, while -1 and 300 both become 255 instead of wrapping
  // round to some other handler's number.
  const auto handler = [](int32_t index) { return static_cast<uint8_t>(index < 0 || index > 255 ? 255 : index); };
  handlers_[RoleHit] = handler(rules.getHandler(type, eInteractionCalls::SlotBulletHit));
  handlers_[RoleBreak] = handler(rules.findEvent(type, eTag("light_break")));
  handlers_[RoleOn] = handler(rules.findEvent(type, eTag("light_on")));
  handlers_[RoleOff] = handler(rules.findEvent(type, eTag("light_off")));
  handlers_[RoleOperatableOn] = handler(rules.getHandler(type, eInteractionCalls::SlotOperatableOn));
  handlers_[RoleOperatableOff] = handler(rules.getHandler(type, eInteractionCalls::SlotOperatableOff));

  // Handlers are bound to this extender's position in the owner's list and not to a pointer, so
  // the position has to be looked up on the owner itself.
  const uint8_t position = owner->GetExtenders().IndexOf(GetName());
  for (const uint8_t index : handlers_) {
    if (index == kNoHandler) continue;
    if (Interaction::eEntityHandler* state = owner->CreateInteractionHandler()) {
      rules.bindExtender(state, index, position);
    }
  }

  for (const eLamp& lamp : lamps_) {
    if (eVolume* volume = owner->GetVolumeSet().Find(LampTag("lamp", lamp.name))) {
      // Replaces the volume's flags outright, for broken lamps as well. ApplyLampStates, reached
      // through CreateLightViews below, takes kBullet off those again, so this loop has to run
      // first.
      volume->flags = eVolume::kBullet;
      volume->state |= eVolume::StateNoFlagsWritten;
    }
  }
  CreateLightViews();
  eEventable::Subscribe(kEnvironmentApplied, true);
}

void eLightExtender::CreateLightViews() {
  // The owner is not tested here: Refresh calls this after its own null test, and a new caller has
  // to do the same.
  eGameEntity& owner = *GetOwner();
  // Every refresh comes here: a bone that carries the named views already
  // keeps them, so that the lights do not double with each refresh.
  const auto attach = [&owner](const std::string& description, const eTag& view, const eTag& boneName) {
    eBone* bone = owner.GetSkeleton() ? owner.GetSkeleton()->FindBone(boneName) : nullptr;
    if (!bone) return;
    for (const ViewEntry& entry : bone->GetViews()) {
      if (entry.view && entry.view->GetName() == view) return;
    }
    AttachViewToBone(owner, description, view, boneName);
  };
  // The description is the light effect's name with a suffix: "street" gives "street_point" and
  // "street_spot". A model without the named bone gets no view there.
  attach(lightEffect_ + "_point", LightViewTag(), eTag("light_point"));
  attach(lightEffect_ + "_spot", LightViewTag(), eTag("light_spot"));
  for (const eLamp& lamp : lamps_) {
    // Both views of a lamp share this name, on two different bones, so that ApplyLampStates can
    // switch them with one ProcessView call. Lamp "1" has the view "light1" on "lamp_light_point1"
    // and "lamp_light_spot1".
    const eTag view = LampTag("light", lamp.name);
    attach(lightEffect_ + "_plafond", view, LampTag("lamp_light_point", lamp.name));
    attach(lightEffect_ + "_dir", view, LampTag("lamp_light_spot", lamp.name));
  }
  // Views attached just now must take on the lamps' present state.
  ApplyLampStates();
}

// --- The lamps ------------------------------------------------------------------------------

bool eLightExtender::IsOperational() const {
  const eGameEntity* owner = GetOwner();
  // The question is put to actors alone; an owner of another kind, or none, counts as operational
  // even with the check switched on.
  if (!checkOperatable_ || !owner || !(owner->GetKind() & eEntity::KindActor)) return true;
  return ActorCalls().isOperatable(owner);
}

// Derives everything anew from the flags, so it can be called after any change and as often as
// needed. It leaves the flags themselves alone.
void eLightExtender::ApplyLampStates() {
  eGameEntity* owner = GetOwner();
  if (!owner) return;
  const bool shining = IsOperational() && View::SceneCalls().isNight();
  for (const eLamp& lamp : lamps_) {
    const bool lit = shining && lamp.on && !lamp.broken;
    if (owner->GetSkeleton()) {
      SetBoneVisible(*owner, LampTag("lamp_light_point", lamp.name), lit);
      SetBoneVisible(*owner, LampTag("lamp_light_spot", lamp.name), lit);
      // The glass depends on breakage alone: a whole lamp shows it by day and when switched off.
      SetBoneVisible(*owner, LampTag("lamp_glass", lamp.name), !lamp.broken);
      ProcessView(*owner, lit ? 0 : 1, LampTag("light", lamp.name), eTag::Empty());
    }
    if (eVolume* volume = owner->GetVolumeSet().Find(LampTag("lamp", lamp.name))) {
      // A broken lamp's volume stops taking bullets but keeps its other flags; a repaired one
      // takes them again. This needs no skeleton, unlike the bones and views above.
      volume->flags = lamp.broken ? (volume->flags & ~eVolume::kBullet) : (volume->flags | eVolume::kBullet);
    }
  }
  ApplyCommonViews();
}

// Handles the views shared by all lamps, which follow the group as a whole: with one lamp broken
// and another on, at night, they count as lit. They go dark when the last lamp does.
void eLightExtender::ApplyCommonViews() {
  eGameEntity* owner = GetOwner();
  if (!owner || !owner->GetSkeleton()) return;
  bool anyLit = false;
  if (View::SceneCalls().isNight() && IsOperational()) {
    for (const eLamp& lamp : lamps_) anyLit = anyLit || (lamp.on && !lamp.broken);
  }
  ProcessView(*owner, anyLit ? 0 : 1, LightViewTag(), eTag::Empty());
  ProcessView(*owner, anyLit ? 4 : 3, ShadowTag(), eTag::Empty());
}

void eLightExtender::BreakLamp(eLamp& lamp) {
  // Leaving early keeps the break effect from being spawned a second time for the same lamp, for
  // instance when a break event follows a hit.
  if (lamp.broken) return;
  // The flags are set before the owner is looked up, so a lamp without an owner is still recorded
  // as broken.
  lamp.broken = true;
  lamp.on = false;
  eGameEntity* owner = GetOwner();
  if (!owner) return;
  const eTag glassName = LampTag("lamp_glass", lamp.name);
  eBone* glass = owner->GetSkeleton() ? owner->GetSkeleton()->FindBone(glassName) : nullptr;
  if (!glass) {
    // A model without its glass bone breaks without the effect: a stray
    // bullet must not end the program.
    ERROR_WARNING_FMT(eFormat("Light extender : %1% bone not found in entity : %2%")
                      << glassName.GetText() << GetDebugName(owner));
  } else {
    eSpawn().SetName(breakEffect_).SetBone(glass, 0).Spawn();
  }
  // Runs with or without the glass bone, so the lamp goes dark and its volume stops taking bullets
  // in both cases.
  ApplyLampStates();
}

}  // namespace Entity
