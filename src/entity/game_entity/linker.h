// The entity linker: a game entity's link to a parent entity and a bone of
// the parent's skeleton, with its link kind, and the entity's own linked
// children. It keeps a follower's transform glued to its parent bone and
// carries the reactions of a linked pair to hiding, removal, shut-down,
// physical simulation and a change of skeleton. Every game entity points at
// the one shared empty linker until a link involves it as child or parent;
// then it owns a linker of its own. Links never form a cycle, and a linker
// that goes unlinks its children and leaves its parent's list, so no entity
// keeps a pointer to a freed one.
#pragma once

#include <cstdint>
#include <vector>

#include "core/tag.h"

class eBone;
class eGameEntity;

namespace Entity {

// What the linking party hands to Link.
struct eLinkRequest {
  eGameEntity* entity = nullptr;
  // The parent is the game entity that owns this bone's skeleton.
  eBone* parentBone = nullptr;
  int32_t kind = 0;
  // Optional: the bone of the entity's own skeleton put onto the parent bone.
  eBone* ownBone = nullptr;
  bool noFollow = false;
  // Optional object of the linking party (an item holder, a weapon mount).
  void* linkData = nullptr;
};

class eLinker {
 public:
  // Link kinds.
  static constexpr int32_t LinkNone = 0;
  // An item or weapon an actor holds: survives the parent's removal unless
  // the parent's remove-mode flag is set.
  static constexpr int32_t LinkHeld = 1;
  // A place of a placer with a link bone (carried on it).
  static constexpr int32_t LinkCarried = 2;
  // A place without a link bone: inside and hidden, never follows.
  static constexpr int32_t LinkInside = 3;
  // A crewman moving along a boarding graph.
  static constexpr int32_t LinkBoarding = 4;
  // An attached place: ends the outermost-holder walk.
  static constexpr int32_t LinkPlace = 5;
  // A trailer hitched to a tractor: never follows, it moves by itself.
  static constexpr int32_t LinkHitched = 6;

  // The distance below which LinkTrailer hitches with its check.
  static constexpr float kTrailerReach = 240.0f;

  explicit eLinker(eGameEntity* owner) : owner_(owner) {}
  // Unlinks the remaining children and leaves the parent's list.
  ~eLinker();
  eLinker(const eLinker&) = delete;
  eLinker& operator=(const eLinker&) = delete;

  // The one linker of the entities that have none of their own.
  static eLinker& Empty();
  bool IsSharedEmpty() const { return this == &Empty(); }

  eGameEntity* GetOwner() const { return owner_; }
  eGameEntity* GetParent() const { return parent_; }
  int32_t GetLinkKind() const { return kind_; }
  eBone* GetParentBone() const { return parentBone_; }
  const eTag& GetParentBoneName() const { return parentBoneName_; }
  eBone* GetOwnBone() const { return ownBone_; }
  const eTag& GetOwnBoneName() const { return ownBoneName_; }
  void* GetLinkData() const { return linkData_; }
  bool IsFollowing() const { return follow_; }
  // Whether the transform follows the parent bone from now on (a soldier
  // walking along a boarding edge moves by himself).
  void SetFollowing(bool on) { follow_ = on; }
  const std::vector<eGameEntity*>& GetChildren() const { return children_; }

  // Sets the parent and kind as they stand, without a bone, events or a
  // transform, keeping the parent's list of children in step.
  void SetLink(eGameEntity* parent, int32_t kind);

  // Links the request's entity to the owner of the parent bone's skeleton
  // (unlinked first). A parent that is the entity or one of its descendants
  // is refused with a warning and nothing changes.
  static void Link(const eLinkRequest& request);
  // Unlinks the owner from its parent (event 13 with the former kind and
  // parent); nothing without a parent.
  void Unlink();
  // A forced detach: event 14, then Unlink.
  void Detach();
  // Unlink, then every child without link data is unlinked and settles by
  // its placement constraint (not while the scene is being destroyed).
  void DetachAll();
  // Every child removes itself, but held items stay unless the owner's
  // remove-mode flag is set.
  void RemoveLinked();
  // The parent bone's world transform taken over into the owner.
  void UpdateTransform();
  // Children whose parent bone moved since they last followed it.
  void UpdateChildren();
  // The hidden or shown bit passed on to every child not inside a place.
  void SetChildrenHidden(bool hidden);
  void SetChildrenVisible(bool visible);
  // After the owner's skeleton changed: bones found again by name; a child
  // whose bone is gone is detached and falls.
  void RebindBones();
  // Physical simulation switched on: the children hear "linker_simulation",
  // then the owner is detached from its own parent.
  void OnSimulationStarted(bool started);

  // Hitches the trailer's "link1" to the tractor's "link2"; with the check,
  // only when they are closer than kTrailerReach. True when hitched.
  static bool LinkTrailer(eGameEntity* tractor, eGameEntity* trailer, bool checkDistance);

 private:
  void Leave();
  void Clear();

  eGameEntity* owner_;
  eGameEntity* parent_ = nullptr;
  eBone* parentBone_ = nullptr;
  eTag parentBoneName_;
  uint16_t boneRevision_ = 0;
  int32_t kind_ = LinkNone;
  void* linkData_ = nullptr;
  bool follow_ = true;
  eBone* ownBone_ = nullptr;
  eTag ownBoneName_;
  std::vector<eGameEntity*> children_;
};

// Never destroyed: an entity released late still finds it.
inline eLinker& eLinker::Empty() {
  static auto* empty = new eLinker(nullptr);
  return *empty;
}

// Up the parent links while the kind is neither 0 nor an attached place: the
// vehicle that carries a passenger, the entity itself when unlinked or
// attached.
eGameEntity* GetOutermostHolder(eGameEntity* entity);

}  // namespace Entity
