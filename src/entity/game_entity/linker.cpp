/*
 * Keeps the tree of game entities hung on one another's bones. A child's linker stores its parent,
 * both bones and the link kind, while the parent's linker lists the child; Link, SetLink and
 * Unlink change both sides together. UpdateChildren then carries following children along whenever
 * the parent bone's change counter has moved. Loops over the children run on a copy of the list,
 * because unlinking erases from the list itself and the calls made on a child may lead there.
 */
#include "entity/game_entity/linker.h"

#include <algorithm>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "core/format.h"
#include "core/service.h"
#include "entity/entity_api.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "math/mat34.h"

namespace {

constexpr int32_t kLinkerSceneDestroying = 3;
constexpr uint32_t kActorTowingFlag = 1u << 17;

// The number holds the address of the eEntity base, so a receiver must cast it back to eEntity*
// before going down to eGameEntity.
intptr_t LinkArgument(eGameEntity* entity) { return reinterpret_cast<intptr_t>(static_cast<eEntity*>(entity)); }

// The game entity that owns the skeleton the bone hangs in, or null.
eGameEntity* GameOwnerOf(eBone* bone) {
  if (!bone) return nullptr;
  auto* skeleton = dynamic_cast<eSkeleton*>(bone->GetRoot());
  if (!skeleton) return nullptr;
  auto* owner = dynamic_cast<eEntity*>(skeleton->GetOwner());
  // The kind bit is what makes the static cast below valid.
  if (!owner || !(owner->GetKind() & eEntity::KindGameEntity)) return nullptr;
  return static_cast<eGameEntity*>(owner);
}

// Whether `ancestor` is the entity or one of the parents above it.
bool IsSelfOrAbove(const eGameEntity* ancestor, const eGameEntity* entity) {
  // Starts at the entity itself, so an entity counts as its own ancestor. The walk ends only while
  // the parent chain has no cycle.
  for (const eGameEntity* at = entity; at; at = at->GetLinker().GetParent()) {
    if (at == ancestor) return true;
  }
  return false;
}

}  // namespace

namespace Entity {

eLinker::~eLinker() {
  if (!owner_) return;
  const std::vector<eGameEntity*> children = children_;
  for (eGameEntity* child : children) child->GetLinker().Unlink();
  // The owner is going: it hears nothing more, its parent forgets it.
  Leave();
}

void eLinker::Leave() {
  if (!parent_) return;
  // Only the parent's list changes here; parent_ still points at the old parent until the caller
  // clears or replaces it.
  std::vector<eGameEntity*>& siblings = parent_->GetLinker().children_;
  const auto found = std::find(siblings.begin(), siblings.end(), owner_);
  if (found != siblings.end()) siblings.erase(found);
}

void eLinker::Clear() {
  parent_ = nullptr;
  parentBone_ = nullptr;
  parentBoneName_ = eTag();
  kind_ = LinkNone;
  ownBone_ = nullptr;
  ownBoneName_ = eTag();
}

// Changes the relation alone: no bones are set, nothing moves and no event is sent. A null parent
// forces the kind to LinkNone.
void eLinker::SetLink(eGameEntity* parent, int32_t kind) {
  if (!owner_) return;
  Leave();
  parent_ = parent;
  kind_ = parent ? kind : LinkNone;
  if (parent) parent->CreateLinker().children_.push_back(owner_);
}

void eLinker::Link(const eLinkRequest& request) {
  eGameEntity* entity = request.entity;
  if (!entity) return;
  eGameEntity* parent = GameOwnerOf(request.parentBone);
  // With B already hung on A, linking A to a bone of B walks up from B, meets A and is refused.
  // Testing before Unlink leaves the entity's present link untouched on refusal.
  if (parent && IsSelfOrAbove(entity, parent)) {
    ERROR_WARNING_FMT(eFormat("Link of %1% to %2% would make a cycle") << GetDebugName(entity) << GetDebugName(parent));
    return;
  }
  eLinker& linker = entity->CreateLinker();
  linker.Unlink();
  // A request whose bone belongs to no game entity therefore ends as a plain unlink.
  if (!parent) return;
  eLinker& parentLinker = parent->CreateLinker();
  linker.ownBone_ = request.ownBone;
  linker.ownBoneName_ = request.ownBone ? request.ownBone->GetTag() : eTag();
  linker.parentBone_ = request.parentBone;
  linker.parentBoneName_ = request.parentBone->GetTag();
  linker.parent_ = parent;
  parentLinker.children_.push_back(entity);
  linker.kind_ = request.kind;
  linker.follow_ = !request.noFollow && request.kind != LinkInside;
  // Needs the parent and both bones set above.
  if (linker.follow_) linker.UpdateTransform();
  // Unlink clears this field, so it can only be filled in after that call.
  linker.linkData_ = request.linkData;
  entity->SetState(eEntity::StateSpawnedInFog, false);
  entity->SendEvent(eGameEntity::EventLinkChanged, request.kind, LinkArgument(parent));
  if (parent->HasState(eEntity::StateHidden) && !entity->HasState(eEntity::StateHidden)) {
    entity->SetState(eEntity::StateHidden, true);
    entity->UpdateState();
  }
}

void eLinker::Unlink() {
  linkData_ = nullptr;
  if (!parent_) return;
  // Clear wipes both values, yet the event sent afterwards has to name the old parent and kind.
  eGameEntity* parent = parent_;
  const int32_t kind = kind_;
  owner_->SetState(eEntity::StateSpawnedInFog, parent->HasState(eEntity::StateSpawnedInFog));
  Leave();
  Clear();
  owner_->SendEvent(eGameEntity::EventLinkChanged, kind, LinkArgument(parent));
}

void eLinker::Detach() {
  if (!owner_) return;
  // Sent while the link still stands, so the owner can still reach its parent; EventLinkChanged
  // follows from Unlink once the link is gone, and only if there was one.
  owner_->SendEvent(eGameEntity::EventUnlinking);
  Unlink();
}

void eLinker::DetachAll() {
  if (!owner_) return;
  Unlink();
  const bool settle = SceneCalls().getState() != kLinkerSceneDestroying;
  const std::vector<eGameEntity*> children = children_;
  for (eGameEntity* child : children) {
    eLinker& linker = child->GetLinker();
    // Children carrying link data stay attached. The test has to precede Unlink, which would erase
    // that data.
    if (linker.linkData_) continue;
    linker.Unlink();
    if (settle) child->MoveTo(nullptr, nullptr);
  }
}

void eLinker::RemoveLinked() {
  if (!owner_) return;
  const bool removingAll = owner_->HasState(eEntity::StateRemoveMode);
  const std::vector<eGameEntity*> children = children_;
  for (eGameEntity* child : children) {
    // Held children survive the owner's removal unless the owner is in remove mode.
    if (child->GetLinker().kind_ == LinkHeld && !removingAll) continue;
    child->Remove(1);
  }
}

void eLinker::UpdateTransform() {
  if (!parent_ || !parentBone_) return;
  const Mat34& parentWorld = parentBone_->GetWorldMatrix();
  Mat34 world;
  if (ownBone_) {
    // The own bone lands exactly on the parent bone.
    const Mat34 ownWorld = ownBone_->GetWorldMatrix();
    const Mat34 rootWorld = ownBone_->GetRoot()->GetWorldMatrix();
    Mat34 inverse;
    if (!InvertMat34(inverse, ownWorld)) inverse = Mat34::Identity;
    Mat34 offset;
    // The offset is the root as seen from the own bone. With translations alone, a root at x = 10,
    // its bone at 12 and the parent bone at 50 give an offset of -2, so the root goes to 48 and
    // the bone to 50.
    MultiplyMat34(offset, rootWorld, inverse);
    MultiplyMat34(world, offset, parentWorld);
  } else {
    world = parentWorld;
    world.R1 = Vec3(-world.R1.x, -world.R1.y, -world.R1.z);
  }
  // Remembering the counter lets UpdateChildren skip this child until the parent bone changes
  // again.
  boneRevision_ = parentBone_->GetChangeCounter();
  owner_->MoveOwner(world);
}

void eLinker::UpdateChildren() {
  const std::vector<eGameEntity*> children = children_;
  for (eGameEntity* child : children) {
    eLinker& linker = child->GetLinker();
    // Moving an earlier child may have relinked this one, so the copied list is checked against
    // the current parent.
    if (linker.parent_ != owner_ || !linker.parentBone_) continue;
    // An unchanged bone skips the child's whole subtree as well. A child that does not follow
    // never records a new revision here, but its own children are still visited.
    if (linker.parentBone_->GetChangeCounter() == linker.boneRevision_) continue;
    if (linker.follow_) linker.UpdateTransform();
    linker.UpdateChildren();
  }
}

void eLinker::SetChildrenHidden(bool hidden) {
  const std::vector<eGameEntity*> children = children_;
  for (eGameEntity* child : children) {
    // Entities linked as LinkInside keep their own hidden state, and those already in the wanted
    // state are not updated again.
    if (child->GetLinker().kind_ == LinkInside || child->HasState(eEntity::StateHidden) == hidden) continue;
    child->SetState(eEntity::StateHidden, hidden);
    child->UpdateState();
  }
}

void eLinker::SetChildrenVisible(bool visible) {
  const std::vector<eGameEntity*> children = children_;
  for (eGameEntity* child : children) {
    if (child->GetLinker().kind_ == LinkInside || child->HasState(eEntity::StateShown) == visible) continue;
    child->SetState(eEntity::StateShown, visible);
    child->Reactivate();
  }
}

void eLinker::RebindBones() {
  if (!owner_) return;
  eSkeleton* skeleton = owner_->GetSkeleton();
  // Bones are found again by their stored names, since the old pointers belong to the previous
  // skeleton. Without a skeleton every lookup gives null and all children fall off.
  if (!ownBoneName_.IsEmpty()) ownBone_ = skeleton ? skeleton->FindBone(ownBoneName_) : nullptr;
  const std::vector<eGameEntity*> children = children_;
  for (eGameEntity* child : children) {
    eLinker& linker = child->GetLinker();
    eBone* bone = skeleton ? skeleton->FindBone(linker.parentBoneName_) : nullptr;
    if (!bone) {
      // Its bone went with the old skeleton: it falls off.
      linker.Detach();
      Entity::Falldown(*child);
    } else if (bone != linker.parentBone_) {
      linker.parentBone_ = bone;
    }
  }
}

void eLinker::OnSimulationStarted(bool started) {
  if (!started || !owner_) return;
  eInteractionCalls& rules = InteractionCalls();
  const eTag event("linker_simulation");
  const std::vector<eGameEntity*> children = children_;
  for (eGameEntity* child : children) {
    if (child->HasState(eEntity::StateHidden)) continue;
    const eGameEntity::eGeneric* generic = child->GetGeneric();
    const int32_t handler = rules.findEvent(generic ? generic->interactionType : nullptr, event);
    if (handler != eInteractionCalls::kNoHandler) rules.runPairHandler(child, handler, owner_);
  }
  // The owner leaves its own parent last, after the handlers have run. Its children stay linked
  // unless a handler releases them.
  Detach();
}

bool eLinker::LinkTrailer(eGameEntity* tractor, eGameEntity* trailer, bool checkDistance) {
  if (!tractor || !trailer || !tractor->GetSkeleton() || !trailer->GetSkeleton()) return false;
  eBone* hook = tractor->GetSkeleton()->FindBone(eTag("link2"));
  eBone* eye = trailer->GetSkeleton()->FindBone(eTag("link1"));
  if (!hook || !eye) return false;
  if (checkDistance) {
    const Vec3 from = hook->GetWorldMatrix().T;
    const Vec3 to = eye->GetWorldMatrix().T;
    // A distance equal to the reach is refused, and so is one that is not a number, because the
    // comparison is negated.
    if (!(Vec3::DistanceSquared(from, to) < kTrailerReach * kTrailerReach)) return false;
  }
  eLinkRequest request;
  request.entity = trailer;
  request.parentBone = hook;
  request.kind = LinkHitched;
  request.ownBone = eye;
  // Hitching does not move the trailer onto the hook; the eye bone is only recorded.
  request.noFollow = true;
  Link(request);
  // Link returns no result and may refuse a cycle, so success is read from the parent it left
  // behind.
  if (trailer->GetLinker().parent_ != tractor) return false;
  eActorCalls& actors = ActorCalls();
  // The towing flag passes from trailer to tractor. If the tractor is no actor, the trailer still
  // loses it.
  if ((trailer->GetKind() & eEntity::KindActor) && (actors.getActorFlags(trailer) & kActorTowingFlag)) {
    actors.setActorFlags(trailer, kActorTowingFlag, false);
    if ((tractor->GetKind() & eEntity::KindActor) && !(actors.getActorFlags(tractor) & kActorTowingFlag)) {
      actors.setActorFlags(tractor, kActorTowingFlag, true);
    }
  }
  return true;
}

eGameEntity* GetOutermostHolder(eGameEntity* entity) {
  while (entity) {
    const eLinker& linker = entity->GetLinker();
    // If A is held by B and B is linked to C as LinkPlace, the result for A is B: a place link
    // ends the climb. A null entity gives null.
    if (linker.GetLinkKind() == eLinker::LinkNone || linker.GetLinkKind() == eLinker::LinkPlace ||
        !linker.GetParent()) {
      return entity;
    }
    entity = linker.GetParent();
  }
  return entity;
}

}  // namespace Entity
