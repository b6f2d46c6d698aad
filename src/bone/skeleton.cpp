/*
 * Keeps the model-wide state of a bone tree on its root and passes it on to the views hanging
 * below. The decal, order and shadow setters first search the tree for a view that can use the
 * setting and drop the kept value when there is none, so the views must be attached before a
 * setter is called. CopyFrom and FinishOwnerRead therefore feed kept values back through setters
 * instead of trusting the bits. Saved bone states wait in a list until ApplySavedStates matches
 * them to bones and empties it.
 */
#include "bone/skeleton.h"

#include <algorithm>
#include <cassert>

#include "bone/services.h"
#include "bone/skeleton_owner.h"
#include "core/error.h"
#include "core/format.h"
#include "view/decal/decal_view.h"
#include "view/mesh/multi_mesh.h"
#include "view/poly_view.h"
#include "view/sprite_view.h"

namespace {

uint32_t g_nextSkeletonSerial = 1;

// The scene mode in which views are never switched off.
constexpr int32_t kSceneModeKeepViews = 3;

}  // namespace

eSkeleton::eSkeleton() : serial_(g_nextSkeletonSerial++) { Flags() |= FlagSkeletonRoot; }

eSkeleton::~eSkeleton() {
  // Each flag is cleared before its update runs, so the update already sees the skeleton as
  // neither moving nor inserted.
  if (skeletonFlags_ & Moving) {
    skeletonFlags_ &= ~Moving;
    UpdateMotionState();
  }
  if (skeletonFlags_ & Inserted) {
    skeletonFlags_ &= ~Inserted;
    UpdateViewVolume();
  }
  // A leaf still naming it would hold a dangling pointer.
  assert(pyramidLeaf_ < 0 && "a skeleton is destroyed while the view pyramid holds it");
}

tRef<eResource> eSkeleton::New() const { return tRef<eResource>(new eSkeleton(), kAdoptRef); }

// Allocated once and not freed, so the reference stays good even for skeletons released during
// static destruction.
const eTag& eSkeleton::ScaleBoneName() {
  static const eTag* name = new eTag("##scaleBone##");
  return *name;
}

eResource* eSkeleton::CopyFrom(const eResource& source, uint32_t flags) {
  eBone::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const eSkeleton*>(&source);
  if (!other) return this;
  if (!(flags & 0x4)) {
    // Moving and Inserted stay out of the mask: they record this skeleton's own registrations,
    // which a copy does not take over.
    constexpr uint16_t kCopied =
        ExplicitVolume | GroundViews | NoCastShadows | NoGetShadows | DecalTargets | OwnerHuman | OwnerVital;
    skeletonFlags_ = static_cast<uint16_t>((skeletonFlags_ & ~kCopied) | (other->skeletonFlags_ & kCopied));
    volumeMin_ = other->volumeMin_;
    volumeMax_ = other->volumeMax_;
    order_ = other->order_;
    lodClass_ = other->lodClass_;
    usedTextures_ = other->usedTextures_;
    texModAliases_ = other->texModAliases_;
    storedTexMods_ = other->storedTexMods_;
    appliedTexMods_ = other->appliedTexMods_;
  }
  // These run even when 0x4 skips the block above. They go through the setters because the switch
  // depends on this tree's views, and they follow the mask copy because SetShadow reads
  // NoCastShadows and NoGetShadows.
  SetDecal(other->IsDecalOn());
  SetShadow(other->IsShadowOn());
  return this;
}

// --- The tree's shape --------------------------------------------------------------------

eBone* eSkeleton::GetTopBone() {
  eBone* scale = GetScaleBone(false);
  return scale ? scale : this;
}

// The scale bone is recognised by being the first child and bearing the reserved name. Creating it
// moves only the former first child below it; the other children stay beside it. A skeleton
// without children gets null even when create is set.
eBone* eSkeleton::GetScaleBone(bool create) {
  if (children_.empty()) return nullptr;
  if (children_.front()->GetTag() == ScaleBoneName()) return children_.front().Get();
  if (!create) return nullptr;
  tRef<eBone> scale(new eBone(), kAdoptRef);
  scale->SetTag(ScaleBoneName());
  // The reference returned by Detach keeps the bone alive while it has no parent.
  tRef<eBone> first = children_.front()->Detach();
  first->AttachTo(scale.Get());
  scale->AttachTo(this);
  // Between the skeleton and what was its first child: it is the first child
  // now.
  std::rotate(children_.begin(), children_.end() - 1, children_.end());
  // The raw pointer outlives the local reference because the skeleton's child list now holds the
  // bone.
  return scale.Get();
}

// --- Switches ------------------------------------------------------------------------------

bool eSkeleton::HasDecalView() {
  bool found = false;
  auto test = [&found](eView& view) {
    if (view.GetKind() == eView::KindSprite && dynamic_cast<eDecalView*>(&view)) found = true;
  };
  ForEachView(*this, test);
  return found;
}

// The answer tells whether the tree has a decal view, not whether the switch is on. Once one is
// found, every sprite view follows the switch, decal or not.
bool eSkeleton::SetDecal(bool on) {
  if (!HasDecalView()) {
    skeletonFlags_ &= ~DecalOn;
    return false;
  }
  SetSkeletonFlag(DecalOn, on);
  auto tell = [on](eView& view) {
    if (view.GetKind() != eView::KindSprite) return;
    auto* sprite = dynamic_cast<eSpriteView*>(&view);
    // Sprites already in the wanted state are left alone.
    if (sprite && ((sprite->GetMode() & eSpriteView::ModeProjectOnMeshes) != 0) != on) sprite->SetProjectOnMeshes(on);
  };
  ForEachView(*this, tell);
  return true;
}

void eSkeleton::SetOrder(int32_t order) {
  if (!HasDecalView()) {
    order_ = 0;
    return;
  }
  // Only the low byte is kept, so 259 becomes 3, which the next line shifts to 0x0300 to compare
  // with the views' order bits.
  order_ = static_cast<uint8_t>(order);
  const uint16_t bits = static_cast<uint16_t>(order_ << 8);
  auto tell = [bits](eView& view) {
    auto* decal = dynamic_cast<eDecalView*>(&view);
    if (!decal || (decal->GetDecalFlags() & eDecalView::DecalOrderMask) == bits) return;
    decal->SetDecalFlags(static_cast<uint16_t>((decal->GetDecalFlags() & ~eDecalView::DecalOrderMask) | bits));
    decal->Invalidate();
  };
  ForEachView(*this, tell);
}

// A sprite named "shadow" or any poly view makes the switch count; with neither, the bit is
// cleared.
void eSkeleton::SetShadow(bool on) {
  static const eTag shadowName("shadow");
  bool shadowing = false;
  auto test = [&shadowing](eView& view) {
    if ((view.GetKind() == eView::KindSprite && view.GetName() == shadowName) || view.GetKind() == eView::KindPoly) {
      shadowing = true;
    }
  };
  ForEachView(*this, test);
  if (!shadowing) {
    skeletonFlags_ &= ~ShadowOn;
    return;
  }
  SetSkeletonFlag(ShadowOn, on);
  // The two exclusions narrow the switch separately: on with NoCastShadows gives casting false and
  // getting true, so the shadow sprite is hidden while polys still receive shadows.
  const bool casting = on && !(skeletonFlags_ & NoCastShadows);
  const bool getting = on && !(skeletonFlags_ & NoGetShadows);
  auto apply = [casting, getting](eView& view) {
    if (view.GetKind() == eView::KindSprite && view.GetName() == shadowName) {
      view.SetFlag(eView::FlagHidden, !casting);
    } else if (view.GetKind() == eView::KindPoly) {
      view.SetFlag(eView::FlagCastShadows, casting);
      view.SetFlag(eView::FlagGetShadows, getting);
    }
  };
  ForEachView(*this, apply);
}

void eSkeleton::SetHighlight(bool on) {
  SetSkeletonFlag(Highlighted, on);
  MarkBonesChanged();
}

// Needs the complete view tree, since the decal target bit and the setters' results are taken from
// the views present now.
void eSkeleton::FinishOwnerRead(bool ownerVital) {
  SetDecal(IsDecalOn());
  SetOrder(order_);
  SetShadow(IsShadowOn());
  const uint32_t ownerState = owner_ ? owner_->GetOwnerState() : 0;
  if ((ownerState & Bone::eSkeletonOwner::StatePrototype) && (skeletonFlags_ & (NoCastShadows | NoGetShadows))) {
    const bool noCast = (skeletonFlags_ & NoCastShadows) != 0;
    const bool noGet = (skeletonFlags_ & NoGetShadows) != 0;
    auto apply = [noCast, noGet](eView& view) {
      if (view.GetKind() != eView::KindPoly) return;
      if (noCast) view.SetFlag(eView::FlagCastShadows, false);
      if (noGet) view.SetFlag(eView::FlagGetShadows, false);
    };
    ForEachView(*this, apply);
  }
  // Gathered once here so that SwitchViewsOff can test a single bit instead of searching the
  // views.
  bool targets = false;
  auto test = [&targets](eView& view) {
    if (view.GetFlags() & (eView::FlagDecalTarget | eView::FlagDecalTargetDynamic)) targets = true;
  };
  ForEachView(*this, test);
  SetSkeletonFlag(DecalTargets, targets);
  RefreshTexMods(0);
  const uint8_t kind = owner_ ? owner_->GetOwnerKind() : 0;
  // Both bits of 0x5 must be set: a kind of 0x7 passes, 0x4 alone does not, and a missing owner
  // counts as 0.
  SetSkeletonFlag(OwnerHuman, (kind & 0x5) == 0x5);
  SetSkeletonFlag(OwnerVital, ownerVital);
}

// --- View walks ----------------------------------------------------------------------------

void eSkeleton::PrepareViews() {
  auto prepare = [](eView& view) {
    if (auto* poly = dynamic_cast<ePolyView*>(&view)) {
      if (eMultiMesh* mesh = poly->GetMesh()) mesh->MarkBuffersUsed();
    }
  };
  ForEachView(*this, prepare);
}

void eSkeleton::SwitchViewsOff() {
  if (Bone::SceneCalls().getMode() == kSceneModeKeepViews) return;
  const bool markPolys = (skeletonFlags_ & DecalTargets) != 0;
  auto off = [markPolys](eView& view) {
    // Set ahead of SetActive, so the flag is already in place when the poly view is deactivated.
    if (markPolys && view.GetKind() == eView::KindPoly) view.SetFlag(eView::FlagReplaced, true);
    view.SetActive(eView::CommandDeactivate | eView::CommandRestartTimers);
  };
  ForEachView(*this, off);
}

std::string eSkeleton::DescribeOwner() const {
  // The + binds tighter than the conditional, so the quotes wrap only the tag, not the owner's
  // name.
  return owner_ ? owner_->GetOwnerDebugName() : "model \"" + GetTag().GetText() + "\"";
}

// States are looked up from the scale bone when there is one, otherwise from the skeleton.
// Animations are restored only when the skeleton has an owner.
void eSkeleton::ApplySavedStates(bool withAnimations) {
  eBone* top = GetTopBone();
  const bool animations = withAnimations && owner_;
  for (const std::unique_ptr<eBoneState>& state : savedStates_) {
    const eBone* found = nullptr;
    switch (state->Locate(*top, found)) {
      case eBoneState::Found:
        const_cast<eBone*>(found)->RestoreState(*state, animations);
        break;
      case eBoneState::Missing:
        // A state that matches no bone, or several, is reported and then dropped with the rest
        // when the list is cleared; it is not tried again.
        ERROR_WARNING_FMT(eFormat("Bone state \"%1%\" not found in %2%") << state->path << DescribeOwner());
        break;
      case eBoneState::Ambiguous:
        ERROR_WARNING_FMT(eFormat("Bone state \"%1%\" ambiguous in %2%") << state->path << DescribeOwner());
        break;
    }
  }
  // The views are notified only after the bones have their states back.
  for (const eTag& name : workingViews_) NotifyViews(-1, name);
  savedStates_.clear();
  workingViews_.Clear();
  Invalidate();
}
