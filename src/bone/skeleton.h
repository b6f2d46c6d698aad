// The skeleton: the root bone of an entity's model. Below it hangs the tree
// of bones that carries the entity's views; on top of a plain bone it knows
// the entity that owns it (through Bone::eSkeletonOwner), keeps the model's
// boxes (the bounds of its views in the world, the volume it occupies in the
// view pyramid and the box its shadow reaches) and brings them up to date as
// its bones change and its owner moves, holds the decal, order and shadow
// switches that apply to the views of the whole tree, and carries the bone
// states a saved scene keeps until they are applied.
//
// Boxes follow bones lazily: the first change of a bone in a round marks the
// skeleton (flag BonesChanged) and puts it on the view pyramid's list of
// moving models; the pyramid asks it to update (UpdateVolumes) each frame.
// A full recomputation walks the whole tree, so it runs at most once per
// 0.4 s of game time unless forced; in between the boxes only follow the
// owner's movement.
//
//   {Skeleton "tank.bone"}                       a model file
//   {Skeleton {Bone "hull" ...} {ViewVolume {Center 0 0 1} {Extent 2 2 1}}}
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bone/bone.h"
#include "bone/bone_state.h"
#include "core/tags.h"
#include "geometry/bounding_volume.h"
#include "view/tex_mod.h"

class eSDLWriter;

namespace Bone {
class eSkeletonOwner;
}

namespace View {
class eLODClass;
}

class eSkeleton : public eBone {
 public:
  // The skeleton's flag word.
  static constexpr uint16_t VolumesComputed = 0x1;
  static constexpr uint16_t DecalOn = 0x2;   // property "decal"
  static constexpr uint16_t ShadowOn = 0x4;  // property "shadow"
  static constexpr uint16_t Moving = 0x8;    // on the view pyramid's list of moving models
  static constexpr uint16_t Inserted = 0x10;
  static constexpr uint16_t BonesChanged = 0x20;
  static constexpr uint16_t ExplicitVolume = 0x40;  // "ViewVolume"
  static constexpr uint16_t GroundViews = 0x80;
  static constexpr uint16_t LargeBounds = 0x100;  // longer than 1 on some axis: a shadow box is kept
  static constexpr uint16_t NoCastShadows = 0x200;
  static constexpr uint16_t NoGetShadows = 0x400;
  // Some view is a decal target (FlagDecalTarget or FlagDecalTargetDynamic).
  static constexpr uint16_t DecalTargets = 0x800;
  static constexpr uint16_t OwnerHuman = 0x1000;
  static constexpr uint16_t OwnerVital = 0x2000;  // a game entity whose vitality counts
  static constexpr uint16_t Highlighted = 0x4000;

  // Full recomputations of the boxes come at most this often (game ms).
  static constexpr int32_t kVolumePeriod = 400;

  // Decal stamping and shadows on; a serial number of its own.
  eSkeleton();
  // Out of the view pyramid and its list of moving models.
  ~eSkeleton() override;

  // --- Resource slots -----------------------------------------------------------------
  // The skeleton's keys (BoneSave, WorkingViews, ViewVolume, TexMods), then
  // the bone's; at the end, whether some view is a ground view.
  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eResource> New() const override;
  // The bones, then (unless the flags carry 4) the switches, the explicit
  // volume, the decal order and the level-of-detail class; decal stamping
  // and shadows set as the source's.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  using eResource::Write;
  // A "BoneSave" block for every bone below the model's top bone (for the
  // top bone only with running animations), each against its namesake in
  // the reference (the definition); then "WorkingViews" with the names of
  // the running particle views. The reference may be null: every record is
  // then written without differences.
  void Write(eSDLWriter& writer, const eSkeleton* reference);

  // --- Owner and boxes ------------------------------------------------------------------
  Bone::eSkeletonOwner* GetOwner() const { return owner_; }
  void SetOwner(Bone::eSkeletonOwner* owner) { owner_ = owner; }

  // The dirty notification of the tree: a changed model with an owner that
  // is no prototype goes on the list of moving models.
  virtual void OnBonesChanged();
  // Registered as moving while flag Moving is set, else not.
  virtual void UpdateMotionState();
  // In the view pyramid with the view volume while flag Inserted is set.
  virtual void UpdateViewVolume();
  // Sets or clears BonesChanged, then OnBonesChanged.
  void SetBonesChanged(bool changed);
  // The first change of a round: BonesChanged set unless it is.
  void MarkBonesChanged();
  // Brings the boxes up to date; true when nothing is pending afterwards.
  bool UpdateVolumes(bool force);
  // Off the moving list and out of the view pyramid (a hidden entity).
  void LeaveViewPyramid();
  // The view pyramid's leaf it stands in, -1 for none; kept by the pyramid,
  // so that taking it out never depends on where it was thought to stand.
  int32_t GetPyramidLeaf() const { return pyramidLeaf_; }
  void SetPyramidLeaf(int32_t leaf) { pyramidLeaf_ = leaf; }
  // Whether it is on the view pyramid's list of moving models (kept by the
  // pyramid).
  bool IsListedMoving() const { return listedMoving_; }
  void SetListedMoving(bool listed) { listedMoving_ = listed; }

  const eBoundingBox3& GetBounds() const { return bounds_; }
  const eBoundingBox3& GetViewVolume() const { return viewVolume_; }
  // The shadow box, kept only for large bounds.
  bool HasShadowBox() const { return (skeletonFlags_ & LargeBounds) != 0; }
  const eBoundingBox3& GetShadowBox() const { return shadowBox_; }
  // The explicit view volume, relative to the owner.
  void SetExplicitVolume(const Vec3& min, const Vec3& max);

  // --- Switches -------------------------------------------------------------------------
  // With some decal view in the tree: flag DecalOn := on and every decal view
  // projects on meshes or not; else the flag is cleared. Whether a decal
  // view exists.
  bool SetDecal(bool on);
  // With a decal view: the order, copied into every decal view; else 0.
  void SetOrder(int32_t order);
  // With a "shadow" sprite view or a poly view: flag ShadowOn := on, the
  // "shadow" views hidden unless casting, the poly views cast and receive;
  // else the flag is cleared.
  void SetShadow(bool on);
  void SetHighlight(bool on);
  bool IsDecalOn() const { return (skeletonFlags_ & DecalOn) != 0; }
  bool IsShadowOn() const { return (skeletonFlags_ & ShadowOn) != 0; }
  int32_t GetOrder() const { return order_; }
  // The order alone, applied to the decal views when the owner's reading
  // ends (FinishOwnerRead).
  void SetOrderValue(int32_t order) { order_ = static_cast<uint8_t>(order); }

  // After the owning entity was read: the switches and the order applied,
  // the shadow settings of prototypes, the decal-target flag, and the
  // owner's kind.
  void FinishOwnerRead(bool ownerVital);

  // --- View walks -----------------------------------------------------------------------
  // The scene prepares a frame: every poly view's mesh marks its buffers
  // used.
  void PrepareViews();
  // The device is lost or reset: the meshes hear it themselves.
  void ReleaseDeviceData() {}
  void RestoreDeviceData() {}
  // Every view of the tree switched off (particle generators released),
  // unless the scene's mode is 3; with DecalTargets the poly views are
  // first marked taken off.
  void SwitchViewsOff();
  // The saved bone states put back (with animations when the flag is given
  // and there is an owner), the working views switched on, the saved
  // states dropped and the tree invalidated.
  void ApplySavedStates(bool withAnimations);
  const std::vector<std::unique_ptr<eBoneState>>& GetSavedStates() const { return savedStates_; }
  const eTags& GetWorkingViews() const { return workingViews_; }

  // --- The rest -------------------------------------------------------------------------
  // The model's top bone: the scale bone when it is the first child, else
  // the skeleton.
  eBone* GetTopBone();
  // The bone named "##scalebone##" between the skeleton and its first
  // child: found, or made with `create` (the first child moves under it);
  // null without children.
  eBone* GetScaleBone(bool create);
  static const eTag& ScaleBoneName();

  uint16_t GetSkeletonFlags() const { return skeletonFlags_; }
  void SetSkeletonFlag(uint16_t flag, bool on) {
    skeletonFlags_ = static_cast<uint16_t>(on ? (skeletonFlags_ | flag) : (skeletonFlags_ & ~flag));
  }
  uint32_t GetSerial() const { return serial_; }
  const View::eLODClass* GetLODClass() const { return lodClass_; }
  void SetLODClass(const View::eLODClass* lodClass) { lodClass_ = lodClass; }
  uint8_t GetMorphLevel() const { return morphLevel_; }
  void SetMorphLevel(uint8_t level) { morphLevel_ = level; }

  // --- Texture modifiers (skeleton_tex_mods.cpp) ----------------------------------------
  // A modifier for the whole model (not specific: every used texture that
  // allows it) or for one texture; the empty name takes modifiers away.
  using eTexModEntry = eTexModContext::eModifier;
  using eTexModEntries = std::vector<eTexModEntry>;

  // {name variant} blocks, appended as aliases.
  void ReadAliases(eSDLReader& reader);
  // An optional modifier for the whole model, then {texture modifier}
  // blocks; all go to the stored entries. A texture without variants is
  // warned about and dropped.
  void ReadTexMod(eSDLReader& reader);
  // The applied modifiers where they differ from the reference's stored
  // ones: one name when uniform, else a block per texture.
  void WriteTexMod(eSDLWriter& writer, const eSkeleton* reference) const;
  // With `morph` the modifier is the one the textures fade into while the
  // morph level grows (each poly view's first texture becomes a morph
  // material's first, the variant its second; the empty name takes the
  // target away); without, the textures are replaced.
  void SetTexMod(const eTag& name, bool quiet, bool morph = false);
  // Each entry in order; an empty list takes every modifier away.
  void ApplyTexMods(const eTexModEntries& entries, bool quiet);
  // Hands the entry to every view that has textures with variants; false
  // (and a warning) when a texture does not allow the modifier. Unless
  // quiet, the owner hears entity event 8.
  bool ApplyTexMod(const eTexModEntry& entry, bool quiet, bool morph = false);
  // The first applied modifier's name, or the empty name.
  eTag GetTexMod() const;
  // Some modifier is applied, to every used texture, and the same everywhere.
  bool IsTexModUniform() const;
  // 0: collect the used textures; 1: apply the stored entries when there
  // are any; 2: apply them even when there are none.
  void RefreshTexMods(int mode);
  // The name to apply for a requested modifier: itself, or one of its
  // aliases' variants (several: picked at random). `found` says whether
  // an alias of the name exists (the empty name counts as found).
  eTag PickTexModVariant(const eTag& name, bool& found) const;
  // For a new model of the same entity: an entry for each "_x" texture the
  // model uses whose plain namesake carries a modifier in the list.
  void CarryTexMods(eTexModEntries& entries) const;
  // An alias of the name, or a used texture that allows it.
  bool HasTexMod(const eTag& name) const;
  // Every modifier some used texture allows, each once, texture by texture.
  std::vector<eTag> GetTexModNames() const;

  const std::vector<TexVariantEntry*>& GetUsedTextures() const { return usedTextures_; }
  const std::vector<eTexModContext::eChoice>& GetAppliedTexMods() const { return appliedTexMods_; }
  const eTexModEntries& GetStoredTexMods() const { return storedTexMods_; }
  const std::vector<std::pair<eTag, eTag>>& GetTexModAliases() const { return texModAliases_; }
  // The modifier applied to one texture, or the empty name.
  eTag GetTexModOf(const TexVariantEntry* texture) const;

 private:
  // The owner's name for warnings, or the model's.
  std::string DescribeOwner() const;
  void ComputeVolumes();
  bool HasDecalView();
  // Every view of the subtree, bone by bone, depth first.
  template <class Action>
  static void ForEachView(eBone& bone, Action& action) {
    for (ViewEntry& entry : bone.views_) {
      if (entry.view) action(*entry.view);
    }
    for (tRef<eBone>& child : bone.children_) ForEachView(*child, action);
  }

  Bone::eSkeletonOwner* owner_ = nullptr;  // not owned: the owner holds the skeleton
  std::vector<std::unique_ptr<eBoneState>> savedStates_;
  eTags workingViews_;
  Vec3 volumeMin_;
  Vec3 volumeMax_;
  eBoundingBox3 bounds_;
  eBoundingBox3 viewVolume_;
  eBoundingBox3 shadowBox_;
  uint32_t serial_;
  Vec3 lastPosition_;
  int32_t nextUpdate_ = 0;
  int32_t pyramidLeaf_ = -1;
  bool listedMoving_ = false;
  const View::eLODClass* lodClass_ = nullptr;
  std::vector<TexVariantEntry*> usedTextures_;
  std::vector<std::pair<eTag, eTag>> texModAliases_;
  eTexModEntries storedTexMods_;
  std::vector<eTexModContext::eChoice> appliedTexMods_;
  uint8_t morphLevel_ = 0;
  uint8_t order_ = 0;
  uint16_t skeletonFlags_ = DecalOn | ShadowOn;
};
