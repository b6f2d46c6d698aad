/*
 * Runs a visual effect from its spawn to its own removal. Refresh takes the fog state from the
 * owner, fits a shock-wave sprite to a nearby blast, makes the first delay step and fixes
 * endTime_; NextQuant then counts the remaining delays down and removes the effect when its
 * sprites and particles are done. The owner has to be set before Refresh, which reads it for the
 * fog and the sound. The work on views goes through ForEachFxView, which walks the whole skeleton.
 */
#include "entity/extenders/fx_entity.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/unit_constants.h"
#include "device/sound/sound_front_end.h"
#include "entity/class_registry.h"
#include "entity/services.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "render/image/bitmap_loading.h"
#include "render/sprite/sprite.h"
#include "render/sprite/sprite_animation.h"
#include "view/particle/particle_view.h"
#include "view/sprite_view.h"

namespace {

eSDLKeyword* g_fxKeywords = nullptr;
const eSDLKeyword g_fxSound(g_fxKeywords, "Sound", eFXEntity::kFxSound);
const eSDLKeyword g_fxFire(g_fxKeywords, "Fire", eFXEntity::kFxFire);
const eSDLKeyword g_fxFromFxEditor(g_fxKeywords, "FromFxEditor", eFXEntity::kFxFromFxEditor);

tRef<eEntity> CreateFxEntity() { return tRef<eEntity>(new eFXEntity(), kAdoptRef); }
const Entity::eClassRegistration g_fxEntityClass("fx", &CreateFxEntity);

// Set by "Fire" while a description is read; descriptions are read one at
// a time on the loading thread.
bool g_fxFireRead = false;

// Every view of the tree, bone by bone, each bone before its children.
template <class Action>
void ForEachFxView(eBone& bone, const Action& action) {
  for (ViewEntry& entry : bone.GetViews()) {
    if (entry.view) action(*entry.view);
  }
  for (const tRef<eBone>& child : bone.GetChildren()) ForEachFxView(*child, action);
}

}  // namespace

eFXEntity::eFXEntity() {
  SetConstraint(ConstrainNone);
  SetState(StateStoreable, false);
}

eFXEntity::~eFXEntity() { SetOwner(nullptr); }

void eFXEntity::SetOwner(eEntity* owner) { owner_.Set(owner); }

// --- Reading -------------------------------------------------------------------------------

void eFXEntity::Load(eSDLReader& reader) {
  try {
    eEntity::Load(reader);
  } catch (...) {
    // A body that fails must not leave the effect folder on the search
    // path of every texture read afterwards.
    if (searchPushed_) {
      // searchPushed_ tells whether this entity's push is still open, so the folder is popped
      // once, either here or in the end phase.
      Bitmap::PopSearchPath();
      searchPushed_ = false;
    }
    throw;
  }
}

void eFXEntity::Read(int32_t phase, eSDLReader& reader) {
  if (phase == PhaseBegin) {
    Bitmap::PushSearchPath(kTextureFolder);
    searchPushed_ = true;
    // Cleared as a prototype begins, so that a "Fire" from an earlier description does not carry
    // over to this one.
    if (HasState(StatePrototype)) g_fxFireRead = false;
    eEntity::Read(phase, reader);
    return;
  }
  if (phase == PhaseEnd) {
    if (searchPushed_) {
      Bitmap::PopSearchPath();
      searchPushed_ = false;
    }
    eEntity::Read(phase, reader);
    // "Fire" may come anywhere in the body, so reading it just sets a note; the views are marked
    // here, after the base class has finished its end phase.
    if (HasState(StatePrototype) && g_fxFireRead && GetSkeleton()) {
      ForEachFxView(*GetSkeleton(), [](eView& view) { view.SetFlag(eView::FlagFire, true); });
    }
    return;
  }
  reader.PushKeywordList(g_fxKeywords);
  // A token that is no keyword of this class belongs to the base class. The list is popped before
  // handing over, so the base reads without this class's words on top.
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eEntity::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kFxSound:
      sound_ = reader.GetString();
      break;
    case kFxFire:
      g_fxFireRead = true;
      break;
    case kFxFromFxEditor:
      fromEditor_ = true;
      break;
    default:
      break;
  }
  reader.PopKeywordList();
}

tRef<eResource> eFXEntity::New() const { return tRef<eResource>(new eFXEntity(), kAdoptRef); }

// The owner, end time and delay state are not copied: they belong to one running effect and are
// set when the copy is spawned and refreshed.
eResource* eFXEntity::CopyFrom(const eResource& source, uint32_t flags) {
  eEntity::CopyFrom(source, flags);
  if (const auto* other = dynamic_cast<const eFXEntity*>(&source)) {
    sound_ = other->sound_;
    fromEditor_ = other->fromEditor_;
  }
  return this;
}

// --- Life ------------------------------------------------------------------------------------

void eFXEntity::UpdateFogState() { SetState(StateFoggedAtSpawn, shownThroughFog_); }

void eFXEntity::Constrain(Mat34& out, const Vec3* position, const Vec3* direction) {
  eEntity::Constrain(out, position, direction);
  // The base class fills the whole matrix; its three rotation rows are then overwritten with the
  // effect's own, which leaves the constrained position in place.
  const Mat34& own = GetWorldMatrix();
  out.R0 = own.R0;
  out.R1 = own.R1;
  out.R2 = own.R2;
}

void eFXEntity::Refresh() {
  if (const eEntity* owner = owner_.Get()) {
    const int mode = owner->GetFogMode();
    // An explicit fog mode of the owner decides by itself: FogAlways gives true, another
    // non-automatic mode false. Under FogAuto the owner's own spawn state is taken. UpdateFogState
    // later copies the result into this entity's state.
    shownThroughFog_ = mode != FogAuto ? mode == FogAlways : owner->HasState(StateFoggedAtSpawn);
  } else {
    shownThroughFog_ = true;
  }
  eEntity::Refresh();
  // The order matters: BindShockWave may replace an animator's duration and StepDelays changes the
  // delays, and ComputeEndTime reads both.
  BindShockWave();
  delaysPending_ = StepDelays(Core::GetQuantControl().GetQuantStep());
  ComputeEndTime();
  if (!sound_.empty()) Device::Sound::Play(sound_, GetPosition(), owner_.Get());
}

// Replaces the sprite's scale animation with a linear one from 0 to the blast's size, lasting as
// long as the blast takes to cover its radius. A blast is marked as bound at the end, so a second
// effect near it leaves it alone; without a matching sprite it stays unbound.
void eFXEntity::BindShockWave() {
  Entity::eDamageCalls& damage = Entity::DamageCalls();
  Damage::eEffect* blast = damage.findEffect(2, GetPosition(), kShockWaveReach);
  if (!blast || damage.isBound(blast) || !GetSkeleton()) return;
  eSpriteView* wave = nullptr;
  const eTag name("shockwave");
  ForEachFxView(*GetSkeleton(), [&wave, &name](eView& view) {
    if (!wave && view.GetKind() == eView::KindSprite && view.GetName() == name) wave = static_cast<eSpriteView*>(&view);
  });
  eSprite* sprite = wave ? wave->GetSprite() : nullptr;
  if (!sprite) return;
  const float radius = damage.getRadius(blast);
  const Rect& frame = sprite->GetFrame().rect;
  // The 1 keeps an empty frame from causing a division by zero below. For a 64 by 32 frame the
  // side is 64, and a radius of 128 gives an end scale of 128 / 64 * 2.1 = 4.2.
  const float side = static_cast<float>(std::max({frame.right - frame.left, frame.bottom - frame.top, 1}));
  const float speed = damage.getBlastSpeed() * Core::UnitsPerMetre;  // world units per second

  // Works on a clone, so that other holders of the sprite's animator do not get this blast's
  // scale. A sprite without an animator gets a new one.
  tRef<Sprite::eFXAnimator> animator = sprite->GetAnimator()
                                           ? sprite->GetAnimator()->Clone()
                                           : tRef<Sprite::eFXAnimator>(new Sprite::eFXAnimator(), kAdoptRef);
  // Old scale channels go first, leaving the one added below as the sole control of the size.
  std::erase_if(animator->channels,
                [](const Sprite::eFunctional& functional) { return functional.channel == Sprite::ChannelScale; });
  Sprite::eFunctional scale;
  scale.channel = Sprite::ChannelScale;
  scale.kind = Sprite::eFunctional::Linear;
  scale.min.value = 0.0f;
  scale.max.value = radius / side * kShockWaveScale;
  animator->AddChannel(scale, false);
  // A radius of 300 units at 600 units per second gives 0.5 s, or 500 ms. A speed of zero or less
  // gives 0 instead of a division.
  animator->timer.duration = speed > 0.0f ? Core::SecondsToMs(radius / speed) : 0;
  animator->timer.spread = 0;
  sprite->SetAnimator(animator);
  damage.setBound(blast);
}

// With a delay of 100 and a quant of 40 the counter goes 60, 20, 0, and the fourth step starts the
// view and leaves -40. A negative counter matches neither branch, so a started view is not
// restarted.
bool eFXEntity::StepDelays(int32_t quantMs) {
  if (!GetSkeleton()) return false;
  bool pending = false;
  ForEachFxView(*GetSkeleton(), [quantMs, &pending](eView& view) {
    const int kind = view.GetKind();
    if (kind < eView::KindSprite || kind > eView::KindLight) return;
    const int32_t delay = view.GetDelay();
    if (delay == 0) {
      view.SetActive(eView::CommandActivate | eView::CommandRestartTimers);
      view.SetDelay(-quantMs);
    } else if (delay >= 1) {
      const int32_t left = delay - quantMs;
      view.SetDelay(left < 1 ? 0 : left);
      // Still pending even when the counter has just reached 0, since the view is started by the
      // next step.
      pending = true;
    }
  });
  return pending;
}

// Covers sprites with an animator; particles have no fixed length here and are checked in
// NextQuant. A sprite of 1000 ms with 150 ms of delay left ends 1150 ms from now, and the negative
// delay of a started view counts as 0. With no animated sprite the end time is now.
void eFXEntity::ComputeEndTime() {
  int32_t longest = 0;
  if (GetSkeleton()) {
    ForEachFxView(*GetSkeleton(), [&longest](eView& view) {
      if (view.GetKind() != eView::KindSprite) return;
      const eSprite* sprite = static_cast<eSpriteView&>(view).GetSprite();
      const Sprite::eFXAnimator* animator = sprite ? sprite->GetAnimator() : nullptr;
      if (!animator) return;
      longest = std::max(longest, animator->timer.duration + std::max(view.GetDelay(), 0));
    });
  }
  endTime_ = Core::GetTime() + longest;
}

void eFXEntity::NextQuant() {
  if (delaysPending_) delaysPending_ = StepDelays(Core::GetQuantControl().GetQuantStep());
  // Effects marked by the effect editor and those without a description name are never removed
  // here, though their delays still run.
  if (fromEditor_ || GetDescName().empty()) return;
  if (Core::GetTime() < endTime_) return;
  bool emitting = false;
  if (GetSkeleton()) {
    // Past the end time, one particle view without FlagFinished is enough to keep the effect alive
    // for another quant.
    ForEachFxView(*GetSkeleton(), [&emitting](eView& view) {
      if (view.GetKind() == eView::KindParticle && !view.HasFlag(eParticleView::FlagFinished)) emitting = true;
    });
  }
  if (emitting) return;
  Remove(0);
}

void eFXEntity::OnTransformChanged(int what, int unused) {
  eEntity::OnTransformChanged(what, unused);
  if (!(what & ChangedRotation) || !GetSkeleton()) return;
  const Vec3& forward = GetWorldMatrix().R0;
  // The heading is the angle of the forward row in the ground plane, in radians: (1, 0) gives 0
  // and (0, 1) gives about 1.57.
  const float heading = std::atan2(forward.y, forward.x);
  ForEachFxView(*GetSkeleton(), [heading](eView& view) {
    if (view.GetKind() == eView::KindSprite) static_cast<eSpriteView&>(view).Turn(heading);
  });
  GetSkeleton()->Refresh();
}

void eFXEntity::HandleEvent(eEntityEvent& event) {
  eEntity::HandleEvent(event);
  // The cast below treats event.first as an entity pointer, which this code relies on for
  // EventSpawned alone, so the kind has to be tested first.
  if (event.kind != EventSpawned) return;
  auto* source = reinterpret_cast<eEntity*>(event.first);
  // A source that is no game entity leaves the effect without an owner, even if it had one.
  SetOwner(source && (source->GetKind() & KindGameEntity) ? source : nullptr);
}

namespace Entity {

// Goes one step up and does not follow an owner further. A null entity fails the cast and comes
// back as null.
eEntity* GetFXOwner(eEntity* entity) {
  if (const auto* effect = dynamic_cast<const eFXEntity*>(entity)) return effect->GetOwner();
  return entity;
}

}  // namespace Entity
