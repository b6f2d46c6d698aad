// The bone library owns every model's tree of bones: the bone (eBone) with
// its local and cached world transform, children, views and flags; the model
// text format that builds trees from data files ("bone" files and the inline
// blocks of entity descriptions); the joints with their limits, speeds,
// solvers and inverse-kinematics chains (parametric_bone.h, ik_chain.cpp);
// the binary animation files (binary_animation.h) and the animation player
// with its sequence, blend and UV animations (animation_system.h) and the
// mesh animation queue (mesh_updates.h);
// the bone parameters, the bone state records that a saved scene keeps of a
// model, and the skeleton (skeleton.h), the root bone of an entity's model,
// which keeps the model's boxes, decal, shadow and order switches and saved
// states. It calls the libraries below it directly (the views, which it
// attaches, draws and groups; the renderer's draw and pass state; the
// geometry's boxes) and reaches the scene and the view pyramid, which sit
// above it, through the service groups of services.h; the skeleton reaches
// the entity that owns it through the owner interface of skeleton_owner.h.
// The entities (src/entity/) build on it; the views reach bones back through
// their service groups, which view_bindings.cpp binds.
//
// A bone is a counted resource: a parent holds one reference to each child
// and one to each view. World transforms are computed lazily: changing a
// bone marks its whole subtree stale (Invalidate) and the first reader of a
// world transform recomputes it (GetWorldMatrix), so a bone moved many times
// in a quant costs one product per reader. The skeleton at the root hears
// the first change of each round (its bones-changed operation), which is
// what keeps the model's boxes up to date.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/tag.h"
#include "io/resource.h"
#include "math/box3.h"
#include "math/mat34.h"
#include "platform/counted_ref.h"
#include "view/poly_view.h"
#include "view/view.h"

class eBoneState;
class eBoundingVolume;
class eParametricBone;
class eSDLKeyword;
class eSkeleton;

namespace Bone {
class eAnimationSystem;
class eParams;
struct eIkTarget;
}  // namespace Bone

namespace Render {
class eContext;
}

class eBone : public eResource {
 public:
  // The flag word.
  static constexpr uint16_t FlagStale = 0x0001;
  static constexpr uint16_t FlagVisible = 0x0002;     // its own views are drawn
  static constexpr uint16_t FlagEnabled = 0x0004;     // views drawn and children visited
  static constexpr uint16_t FlagTerminator = 0x0008;  // ends an inverse-kinematics chain
  static constexpr uint16_t FlagParametric = 0x0010;
  static constexpr uint16_t FlagIkMode = 0x0060;
  static constexpr uint16_t FlagSolved = 0x0080;
  static constexpr uint16_t FlagSaved = 0x0100;
  static constexpr uint16_t FlagLimited = 0x0200;
  static constexpr uint16_t FlagLimitsGiven = 0x0400;
  static constexpr uint16_t FlagSpeedGiven = 0x0800;
  static constexpr uint16_t FlagSkeletonRoot = 0x1000;
  static constexpr uint16_t FlagColorGiven = 0x2000;
  // The scene keeps the bone in its list of flagged bones.
  static constexpr uint16_t FlagSceneListed = 0x4000;

  static constexpr uint32_t kNoColor = 0xFFFFFFFF;

  // Visible and enabled, identity transforms, no name.
  eBone();
  // The own animation system, the children, the views (a grouped poly view
  // leaves its group, an owned view loses its owner), the parameters.
  ~eBone() override;
  eBone(const eBone&) = delete;
  eBone& operator=(const eBone&) = delete;

  // --- Resource slots ---------------------------------------------------------------
  // One block of the model text format (bone_reader.cpp).
  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eResource> New() const override;
  // Name, parameters, transforms, flags and colour; the children instanced
  // with the same flags; then, unless flag bit 2 (0x4) is given, the views by
  // their own copy flags and the animation system.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- The bone's own operations -----------------------------------------------------
  // Re-registers the subtree's meshes in the mesh groups (2, then 0) and
  // stamps the bone's decals again; only in a running scene.
  virtual void Refresh();
  // The joint motion applied to a copy of the local transform; nothing for a
  // plain bone.
  virtual void ApplyOwnTransform(Mat34& local) const { (void)local; }
  // Passes the call to every child (joints return to rest afterwards).
  virtual void Propagate(bool immediately);
  // The saved differences of a bone state record put back.
  virtual void RestoreState(const eBoneState& state, bool withAnimations);
  // The differences from the definition bone found by the record's path
  // below the definition root.
  virtual void StoreState(eBoneState& state, const eBone* definitionRoot) const;
  // The name's text (joint kinds add their diagnostics).
  virtual std::string GetName() const { return name_.GetText(); }

  // --- Transforms --------------------------------------------------------------------
  // The world transform, recomputed first when stale.
  const Mat34& GetWorldMatrix() {
    if (flags_ & FlagStale) UpdateWorldMatrix();
    return world_;
  }
  // own(local) x parent world, unconditionally.
  void UpdateWorldMatrix();
  // Marks the bone and its subtree stale; the skeleton hears the first
  // change. The change counter moves even for a bone that was stale.
  void Invalidate();
  void SetLocalMatrix(const Mat34& local);
  // The local transform that gives this world transform. Under a parent
  // whose rotation cannot be inverted the local transform stays and the
  // answer is false.
  bool SetWorldMatrix(const Mat34& world);
  const Mat34& GetLocalMatrix() const { return local_; }

  // --- The tree ----------------------------------------------------------------------
  // Appends this bone to the parent's children (the parent takes a reference
  // of its own). A bone that has a parent is refused (a fatal error).
  void AttachTo(eBone* parent);
  // The reverse: the caller gets the parent's reference; nothing without a
  // parent.
  tRef<eBone> Detach();
  void DetachChildren();
  eBone* GetParent() const { return parent_; }
  eBone* GetRoot();
  const std::vector<tRef<eBone>>& GetChildren() const { return children_; }
  // This bone, then each child's subtree in order; null when none.
  eBone* FindBone(const eTag& name);
  // The first bone, depth first, whose name begins with the prefix (case
  // blind); and every such bone.
  eBone* FindByPrefix(const std::string& prefix);
  void CollectByPrefix(const std::string& prefix, std::vector<eBone*>& out);
  // Every bone with a colour of its own (flag 0x2000), depth first.
  void CollectColoredBones(std::vector<eBone*>& out);
  // Every bone of the subtree, depth first (the IK browser keeps the joints).
  void CollectIkBones(std::vector<eBone*>& out);
  // Every view of the subtree, bone by bone, depth first.
  void CollectAllViews(std::vector<eView*>& out);
  // The root is a skeleton: it, else null.
  eSkeleton* GetSkeleton();

  // --- Parameters, name, colour, flags -----------------------------------------------
  // The value text, or null without parameters or without that parameter.
  const char* FindParameter(const eTag& name) const;
  bool HasParameter(const eTag& name) const;
  Bone::eParams* GetParams() const { return params_.Get(); }
  const eTag& GetTag() const { return name_; }
  void SetTag(const eTag& name) { name_ = name; }
  uint32_t GetColor() const { return colour_; }
  void SetColor(uint32_t colour) { colour_ = colour; }
  uint16_t GetFlags() const { return flags_; }
  bool HasFlag(uint16_t flag) const { return (flags_ & flag) != 0; }
  void SetFlag(uint16_t flag, bool on) { flags_ = static_cast<uint16_t>(on ? (flags_ | flag) : (flags_ & ~flag)); }
  uint16_t GetChangeCounter() const { return changes_; }
  // The flag on this bone and every descendant.
  void SetVisibility(bool visible);
  void SetEnabled(bool enabled);

  // --- Views (bone_views.cpp) --------------------------------------------------------
  // Appends the entry; the bone becomes the view's owner; an unnamed poly
  // view takes the bone's name. A null view does nothing.
  void AttachView(eView* view, uint8_t lodLevel, bool andCoarser);
  void CompactViews();
  const std::vector<ViewEntry>& GetViews() const { return views_; }
  std::vector<ViewEntry>& GetViews() { return views_; }
  // Every view of the subtree binds to the tree's root / restarts.
  void BindViews();
  void RestartViews();
  // Command 5 (activate with restart) for the views of the subtree of a
  // kind (-1 any) and a name (empty: any).
  void NotifyViews(int kind, const eTag& name);
  void UpdateViewPlacements();
  // The views of a kind below the bone, its own first: views in layer 11,
  // hidden views, excluded poly views and views with flag 0x10000 skipped.
  void CollectViews(int kind, std::vector<eView*>& out);
  // The mesh groups' update for the subtree's poly views (0 static, 1
  // hidden, 2 removed).
  void UpdateMeshGroups(int32_t mode);
  // Grows the box by the bounds of the subtree's shown views: the first box
  // reported replaces it unless `valid`; true once it holds a box.
  bool CollectBounds(Box3& box, bool valid);
  // Unites the bounds of the subtree's poly views into the box.
  void CollectMeshBounds(Box3& box);
  // Every poly view whose bounds meet the volume adds its decal target.
  void CollectPolyViews(const eBoundingVolume& volume, std::vector<ePolyView::eDecalTarget>& out);
  // For every named bone here: the world transform of the source tree's
  // namesake, or disabled when only the other tree has one.
  void AdoptPose(eBone* source, eBone* other);

  // --- Animations --------------------------------------------------------------------
  // The bone's own system, or the shared empty one.
  Bone::eAnimationSystem& GetAnimationSystem() const;
  // This bone's system and its ancestors' hear that the tree changed.
  void NotifyAnimationSystems();
  // Drops its own system and, when the source bone has an animation set,
  // takes a system of its own for that set (a look lent by another model).
  void AdoptAnimations(const eBone& source);

  // --- Inverse-kinematics chains (ik_chain.cpp) ----------------------------------------
  // The chain is this bone (the effector) and its ancestors up to and
  // including the first terminator; only its joints act.
  // One solving pass at the level: joints of IK mode <= level that the owner
  // may move (any when null) take their solutions; true when each was there
  // already.
  bool IK_SolveChain(const Bone::eIkTarget& target, const void* owner, int level);
  // That many passes in a row, as many calls would give; true when each
  // joint was there already in the last.
  bool IK_SolveChain(const Bone::eIkTarget& target, const void* owner, int level, int passes);
  // Mode 0: the mode-0 joints take their solutions at once; 1: each steps
  // toward its own; 2: from the top down, until one still needs time.
  void IK_ChainApply(int mode);
  void IK_SaveChain();
  void IK_RestoreChain();
  // Each joint of the chain marks its pose (apart from the saved value);
  // whether every joint stands at its marked pose again, to the bit: the
  // chain's world transforms are then the ones it had when marked.
  void IK_MarkChainPose();
  bool IK_ChainAtMarkedPose();
  // Save, the solving passes, mark and restore at once, for a chain in
  // which a single joint of IK mode 0 solves, for a caller that then applies
  // the chain in mode 0 or 1: that joint solves aside (its value stays,
  // see eParametricBone::SolveAside) and the effector's world transform in
  // the solved pose is computed as the world transforms would be rebuilt
  // there, into `solvedWorld`; the chain's bones keep their poses and world
  // transforms. False, with nothing done, for any other chain (no joint or
  // several joints solve): the caller then takes the round trip.
  bool IK_SolveChainAside(const Bone::eIkTarget& target, const void* owner, int level, int passes, Mat34& solvedWorld);
  void IK_StopChain();
  void IK_ResetChain(bool immediately);
  // The longest remaining (return) time of the chain's joints, in ms.
  int32_t IK_RemainingTime();
  int32_t IK_ReturnTime();
  // Joints claimed at this priority or a weaker one (a higher number) go to
  // the owner; an equal priority takes a joint over.
  void IK_ClaimChain(const void* owner, uint32_t priority);
  void IK_ReleaseChain(const void* owner);
  // The topmost joint of the chain; the tree's root when it has none.
  eBone* IK_ChainTop();
  // How far the effector is off: the distance to a point target, else the
  // angle (radians) between its x axis and the direction to the target.
  float IK_AimError(const Bone::eIkTarget& target);
  // For a direction or an aim point target, the cosine of that angle
  // (within -1..1, or NaN): the error is its arc cosine.
  float IK_AimCosine(const Bone::eIkTarget& target);
  // The same for an effector standing at that world transform.
  static float IK_AimCosineAt(const Mat34& world, const Bone::eIkTarget& target);
  // The same for a direction target through the unit vector of its
  // direction (IK_AimUnit of it), which a caller that asks for several
  // poses toward one target computes once.
  // Inline: an aimer asks for a unit goal every quant.
  static Vec3 IK_AimUnit(const Vec3& direction) {
    Vec3 out;
    ScaleToLength(out, direction, 1.0f);
    return out;
  }
  static float IK_AimCosineAlong(const Mat34& world, const Vec3& unitWanted);

  // --- Drawing (bone_draw.cpp) -------------------------------------------------------
  // The diagnostics, the views of the current level of detail when visible
  // and enabled, then the children when enabled.
  void Draw(Render::eContext& context);

  // The keyword list of bone blocks, for writers of "Bone" blocks.
  static const eSDLKeyword* GetKeywords();
  static constexpr int32_t KeywordColor = 602;

  // Well-known names, interned once.
  static const eTag& RootName();
  static const eTag& BasisName();

 protected:
  // The skeleton sets its root flag; joint kinds their parametric flag.
  uint16_t& Flags() { return flags_; }
  // Invalidate as a joint's step calls it every quant: the same marks and
  // counts, with the children that have none of their own (a joint's
  // effector, mostly) marked in place instead of by the walk.
  void InvalidateStepped();
  // Reading, for the skeleton: the bone keywords of one block.
  void ReadBoneBlock(eSDLReader& reader);

 private:
  friend class eSkeleton;

  // The skeleton at the root hears that bones changed.
  void TellSkeleton();
  // Invalidate's walk: true when a bone of the subtree was fresh before.
  bool MarkSubtreeStale();
  // One solving pass from the first joint that solves up, with the
  // effector's frame below it; `lone` receives the joint when only one
  // solved.
  static bool IK_SolveFrom(eBone* start, const Mat34& below, const Bone::eIkTarget& target, const void* owner,
                           int level, eParametricBone** lone);
  bool CollectBoundsInto(Box3& box, bool& valid);
  void DrawViews(Render::eContext& context);

  Mat34 local_ = Mat34::Identity;
  Mat34 world_ = Mat34::Identity;
  eBone* parent_ = nullptr;  // not counted: the parent holds this bone
  tRef<Bone::eParams> params_;
  std::unique_ptr<Bone::eAnimationSystem> animations_;  // null: the shared empty system
  std::vector<tRef<eBone>> children_;
  std::vector<ViewEntry> views_;
  eTag name_;
  uint32_t colour_ = kNoColor;
  uint16_t changes_ = 0;
  uint16_t flags_ = FlagVisible | FlagEnabled;
};

namespace Bone {

// The level of detail that the entity being drawn chose for this frame
// (0 when none): a view of kind 5 or more is drawn only at its own level,
// or above it when it shows beyond. The entity's draw sets it and puts 0
// back afterwards; one value for the thread that draws frames.
int32_t GetDrawLevel();
void SetDrawLevel(int32_t level);

}  // namespace Bone
