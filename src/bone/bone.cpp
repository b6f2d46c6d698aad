/*
 * Keeps a tree of bones consistent while bones move, join, leave and are copied. A changed local
 * transform only marks the subtree stale; the world matrix is rebuilt when it is next read,
 * pulling stale ancestors up to date on the way. Changes are reported upward: the skeleton at the
 * root hears of moved bones, and the animation systems of a parent and its ancestors rebind when a
 * child is added or removed. Children are held by counted references, while the link to the parent
 * is a plain pointer that Detach and the destructor must clear.
 */
#include "bone/bone.h"

#include <algorithm>

#include "bone/animation_system.h"
#include "bone/bone_params.h"
#include "bone/parametric_bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "view/mesh/group_mesh.h"
#include "view/mesh/multi_mesh.h"
#include "view/poly_view.h"

namespace {

// Only A to Z are folded and other bytes must match exactly, so "Wheel_L" begins with "wheel". An
// empty prefix matches every name.
bool StartsWithCaseBlind(const std::string& name, const std::string& prefix) {
  if (prefix.size() > name.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    const auto a = static_cast<unsigned char>(name[i]);
    const auto b = static_cast<unsigned char>(prefix[i]);
    const auto lowerA = (a >= 'A' && a <= 'Z') ? a - 'A' + 'a' : a;
    const auto lowerB = (b >= 'A' && b <= 'Z') ? b - 'A' + 'a' : b;
    if (lowerA != lowerB) return false;
  }
  return true;
}

}  // namespace

eBone::eBone() = default;

eBone::~eBone() {
  // Animators can hold plain pointers to bones of this subtree, so they go before the children are
  // released.
  animations_.reset();
  // A child someone else still holds keeps no link to a bone that is gone.
  for (tRef<eBone>& child : children_) child->parent_ = nullptr;
  children_.clear();
  for (ViewEntry& entry : views_) {
    eView* view = entry.view.Get();
    if (!view) continue;
    if (auto* poly = dynamic_cast<ePolyView*>(view)) {
      eMultiMesh* mesh = poly->GetMesh();
      if (mesh && (mesh->meshFlags & eMultiMesh::FlagHasGroups)) mesh->UpdateGroups(eGroupMesh::ModeRemove);
    }
    // A view that has since been given another owner keeps it.
    if (view->GetOwner() == this) view->SetOwner(nullptr);
  }
  views_.clear();
}

const eTag& eBone::RootName() {
  // Allocated once and never freed, so the reference stays valid even while static objects are
  // destroyed at exit.
  static const eTag* name = new eTag("root");
  return *name;
}

const eTag& eBone::BasisName() {
  static const eTag* name = new eTag("basis");
  return *name;
}

tRef<eResource> eBone::New() const { return tRef<eResource>(new eBone(), kAdoptRef); }

Bone::eAnimationSystem& eBone::GetAnimationSystem() const {
  return animations_ ? *animations_ : Bone::eAnimationSystem::Empty();
}

void eBone::AdoptAnimations(const eBone& source) {
  // The source must be another bone, because this bone's system is dropped before the source's is
  // read.
  animations_.reset();
  if (source.animations_ && source.animations_->GetAnimations()) animations_ = source.animations_->Clone(this);
}

// --- Transforms ---------------------------------------------------------------------

void eBone::UpdateWorldMatrix() {
  Mat34 own = local_;
  ApplyOwnTransform(own);
  if (parent_) {
    // Recurses upward through stale ancestors and stops at the first fresh one.
    const Mat34& parentWorld = parent_->GetWorldMatrix();
    MultiplyMat34(world_, own, parentWorld);
  } else {
    world_ = own;
  }
  flags_ &= ~FlagStale;
}

void eBone::TellSkeleton() {
  if (eSkeleton* skeleton = GetSkeleton()) skeleton->MarkBonesChanged();
}

// The skeleton is told once for the whole subtree: finding it walks up to the
// root, which every freshly stale bone of an animated model did before.
void eBone::Invalidate() {
  // The walk covers the whole subtree even if it is stale already, so the change counters move
  // every time. Two changes without a read between them tell the skeleton once but count twice.
  if (MarkSubtreeStale()) TellSkeleton();
}

void eBone::InvalidateStepped() {
  // The walk below a child with children of its own is called, not
  // inlined, so that the usual case keeps to a few registers.
  auto markDeeper = [](eBone * child) __attribute__((noinline)) { return child->MarkSubtreeStale(); };
  bool wasFresh = !(flags_ & FlagStale);
  flags_ |= FlagStale;
  ++changes_;
  for (tRef<eBone>& held : children_) {
    eBone* child = held.Get();
    if (child->children_.empty()) {
      wasFresh = wasFresh || !(child->flags_ & FlagStale);
      child->flags_ |= FlagStale;
      ++child->changes_;
    } else {
      // The call stands first because a true wasFresh would otherwise short-circuit it and leave
      // that subtree unmarked. MarkSubtreeStale orders its operands the same way.
      wasFresh = markDeeper(child) || wasFresh;
    }
  }
  if (wasFresh) TellSkeleton();
}

bool eBone::MarkSubtreeStale() {
  bool wasFresh = !(flags_ & FlagStale);
  flags_ |= FlagStale;
  // The 16-bit counter wraps from 65535 to 0, so compare it for difference, not for order.
  ++changes_;
  for (tRef<eBone>& child : children_) wasFresh = child->MarkSubtreeStale() || wasFresh;
  return wasFresh;
}

void eBone::SetLocalMatrix(const Mat34& local) {
  local_ = local;
  Invalidate();
}

// Without rotation or joint motion, a wanted world x of 12 under a parent at x 10 gives a local x
// of 2.
bool eBone::SetWorldMatrix(const Mat34& world) {
  // world = own(local) x parent world, and own(local) = J x local for the
  // joint's transform J = own(identity); so local = J^-1 x world x P^-1.
  Mat34 joint = Mat34::Identity;
  ApplyOwnTransform(joint);
  const Mat34& parentWorld = parent_ ? parent_->GetWorldMatrix() : Mat34::Identity;
  Mat34 jointInverse;
  Mat34 parentInverse;
  if (!InvertMat34(jointInverse, joint) || !InvertMat34(parentInverse, parentWorld)) return false;
  Mat34 partial;
  MultiplyMat34(partial, jointInverse, world);
  Mat34 local;
  MultiplyMat34(local, partial, parentInverse);
  SetLocalMatrix(local);
  return true;
}

// --- The tree -------------------------------------------------------------------------

void eBone::AttachTo(eBone* parent) {
  if (!parent) return;
  // A bone belongs to one tree at a time, and never below itself.
  if (parent_) ERROR_REPORT("Bone is attached already");
  // Starting at the parent itself also catches a bone attached to itself. A cycle would make
  // GetRoot and the subtree walks endless.
  for (eBone* above = parent; above; above = above->parent_) {
    if (above == this) ERROR_REPORT("Bone can't be attached below itself");
  }
  parent->children_.push_back(tRef<eBone>(this));
  parent_ = parent;
  Invalidate();
  // Invalidate reports only if some bone was fresh. A subtree that arrives stale would go unheard,
  // so the skeleton is told outright.
  TellSkeleton();
  parent->NotifyAnimationSystems();
}

tRef<eBone> eBone::Detach() {
  eBone* parent = parent_;
  if (!parent) return nullptr;
  tRef<eBone> held;
  auto& siblings = parent->children_;
  for (auto it = siblings.begin(); it != siblings.end(); ++it) {
    if (it->Get() == this) {
      // Takes over the parent's reference before the erase, which could otherwise destroy this
      // bone in the middle of the call.
      held = std::move(*it);
      siblings.erase(it);
      break;
    }
  }
  parent->NotifyAnimationSystems();
  // The old skeleton is told through the parent, because the Invalidate below runs with parent_
  // cleared and no longer reaches it.
  parent->TellSkeleton();
  parent_ = nullptr;
  eParametricBone::ReleaseClaims(*this);
  Invalidate();
  return held;
}

void eBone::DetachChildren() {
  // Detach erases the child from this list, so the loop takes the front one again instead of
  // iterating. A child that nobody else holds is destroyed at the end of its turn.
  while (!children_.empty()) {
    const tRef<eBone> child = children_.front()->Detach();
  }
}

eBone* eBone::GetRoot() {
  eBone* bone = this;
  while (bone->parent_) bone = bone->parent_;
  return bone;
}

eSkeleton* eBone::GetSkeleton() {
  eBone* root = GetRoot();
  // The flag is what justifies the cast, so it may be set only on a bone that really is an
  // eSkeleton.
  return (root->flags_ & FlagSkeletonRoot) ? static_cast<eSkeleton*>(root) : nullptr;
}

eBone* eBone::FindBone(const eTag& name) {
  // With duplicate names the first in depth-first order wins and the others cannot be reached by
  // name.
  if (name_ == name) return this;
  for (tRef<eBone>& child : children_) {
    if (eBone* found = child->FindBone(name)) return found;
  }
  return nullptr;
}

eBone* eBone::FindByPrefix(const std::string& prefix) {
  if (StartsWithCaseBlind(name_.GetText(), prefix)) return this;
  for (tRef<eBone>& child : children_) {
    if (eBone* found = child->FindByPrefix(prefix)) return found;
  }
  return nullptr;
}

void eBone::CollectByPrefix(const std::string& prefix, std::vector<eBone*>& out) {
  if (StartsWithCaseBlind(name_.GetText(), prefix)) out.push_back(this);
  for (tRef<eBone>& child : children_) child->CollectByPrefix(prefix, out);
}

void eBone::CollectColoredBones(std::vector<eBone*>& out) {
  if (flags_ & FlagColorGiven) out.push_back(this);
  for (tRef<eBone>& child : children_) child->CollectColoredBones(out);
}

void eBone::CollectIkBones(std::vector<eBone*>& out) {
  out.push_back(this);
  for (tRef<eBone>& child : children_) child->CollectIkBones(out);
}

// --- Parameters, flags ------------------------------------------------------------------

const char* eBone::FindParameter(const eTag& name) const {
  if (!params_) return nullptr;
  const Core::eCString* entry = params_->Find(name);
  return entry ? entry->Get() : nullptr;
}

bool eBone::HasParameter(const eTag& name) const { return params_ && params_->Find(name) != nullptr; }

void eBone::SetVisibility(bool visible) {
  // Overwrites the flag of each descendant: hiding and then showing a parent also shows children
  // that were hidden on their own before.
  SetFlag(FlagVisible, visible);
  for (tRef<eBone>& child : children_) child->SetVisibility(visible);
}

void eBone::SetEnabled(bool enabled) {
  SetFlag(FlagEnabled, enabled);
  for (tRef<eBone>& child : children_) child->SetEnabled(enabled);
}

void eBone::Propagate(bool immediately) {
  for (tRef<eBone>& child : children_) child->Propagate(immediately);
}

void eBone::NotifyAnimationSystems() {
  // Ancestors are included because an animator binds by name in the whole subtree of its model, so
  // a change here can alter what it finds.
  for (eBone* bone = this; bone; bone = bone->parent_) bone->GetAnimationSystem().RebindAll();
}

// --- Copying ----------------------------------------------------------------------------

eResource* eBone::CopyFrom(const eResource& source, uint32_t flags) {
  eResource::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const eBone*>(&source);
  if (!other) return this;
  // The parameter block is shared with the source through a counted reference, not duplicated.
  params_ = other->params_;
  name_ = other->name_;
  local_ = other->local_;
  world_ = other->world_;
  // The scene lists the bones it registered itself; a copy is not among them.
  flags_ = static_cast<uint16_t>(other->flags_ & ~FlagSceneListed);
  colour_ = other->colour_;
  for (const tRef<eBone>& child : other->children_) {
    // A child belongs to one tree: copies are always private.
    tRef<eResource> instance = child->Instance(flags | CopyFlag);
    // AttachTo takes a reference of its own, so the child outlives the local one. It also marks
    // the child stale, so its world matrix is rebuilt below the new parent.
    static_cast<eBone*>(instance.Get())->AttachTo(this);
  }
  // Leaving here also keeps whatever animation system this bone already had.
  if (flags & 0x4) return this;
  for (const ViewEntry& entry : other->views_) {
    if (!entry.view) continue;
    tRef<eResource> instance = entry.view->Instance(static_cast<uint32_t>(entry.view->GetCopyFlags()));
    auto* view = dynamic_cast<eView*>(instance.Get());
    if (!view) continue;
    AttachView(view, entry.lodLevel, entry.andCoarser != 0);
  }
  // An own player goes; a source with animations hands its set over to a
  // player of this bone's own.
  animations_.reset();
  // Done after the children are attached, so that bones looked up by name are already in the tree.
  if (other->animations_ && other->animations_->GetAnimations()) animations_ = other->animations_->Clone(this);
  return this;
}
