// The entity library owns everything that stands in a scene as an entity:
// the entity base (eEntity) with its world matrix, model (a skeleton of
// bones), state word and the operations that place, show, hide, refresh,
// draw, copy and save it; the entity data format (the keys of ".def"
// descriptions and scene files, and the reflected properties the editors
// show); the table of entity descriptions below "/entity/" with their
// prototypes (descriptions.h); and spawning, the one request through which
// new entities are made and put into the world (spawn.h). The entity
// manager, the level-of-detail control and the view pyramid live here as
// shells that hold what the entities hand them. It calls the libraries below
// it directly (the bones and skeletons, the views, the renderer's draw
// state, lights and camera, the particle manager, the start-up's groups,
// which it binds) and reaches the scene, the visibility service and game
// control above it through the service groups of services.h. The game
// entities, the editors, the scene and the rules build on it; the views and
// bones reach entities back through their service groups, which
// view_bindings.cpp binds.
//
// An entity is a counted resource. A description's prototype is loaded once
// and never placed; every entity in a scene is a copy of one (its state bit
// "prototype" clear), made by spawning or by the scene loader, and brought
// into the world once (Spawn).
#pragma once

#include <cstdint>
#include <string>

#include "bone/skeleton_owner.h"
#include "core/soft_link.h"
#include "dda/server.h"
#include "io/resource.h"
#include "math/box3.h"
#include "math/mat34.h"
#include "platform/counted_ref.h"
#include "render/primitive.h"

class eChecksum;
class eSDLKeyword;
class eSkeleton;

namespace Bone {
class eAnimationSystem;
}

namespace Render {
class eContext;
}

namespace View {
class eLODClass;
}

namespace Entity {

// The rows of a basis standing on `up` (a unit vector) and looking along the
// direction as far as it can: up is the third row, the direction made
// perpendicular to it the first, their cross product the second. A
// direction along the up vector looks along x instead (along z when up
// leans more to x than to z); one with nothing left beside up looks along
// z, or, when up is z itself, along x, so the rows always stay a rotation.
void BuildUprightBasis(Mat3& out, const Vec3& direction, const Vec3& up);

}  // namespace Entity

// An entity event: a kind and two arguments, meaning fixed by the kind.
struct eEntityEvent {
  int32_t kind = 0;
  intptr_t first = 0;
  intptr_t second = 0;
};

class eEntity : public eResource, public DDA::eServer, public SoftLinkable, public Bone::eSkeletonOwner {
 public:
  // --- The state word -----------------------------------------------------------------
  static constexpr uint32_t StateLayerMask = 0x3;  // 0 game, 1 map, 2 mission, 3 effect
  static constexpr int StateConstraintShift = 2;
  static constexpr uint32_t StateConstraintMask = 0x7u << StateConstraintShift;
  static constexpr uint32_t StateShown = 1u << 5;
  // Also a unit taken inside a vehicle or building: mission logic and
  // selections read it as "inactive" (SetInactive).
  static constexpr uint32_t StateHidden = 1u << 6;
  static constexpr uint32_t StatePrototype = 1u << 7;
  static constexpr uint32_t StateRemoved = 1u << 8;
  static constexpr uint32_t StateRemoveMode = 1u << 9;
  static constexpr uint32_t StateSpawned = 1u << 10;
  static constexpr uint32_t StateQuantable = 1u << 11;
  static constexpr uint32_t StateQuantListed = 1u << 12;  // set by the scene
  static constexpr uint32_t StateStoreable = 1u << 13;
  static constexpr uint32_t StateShutDown = 1u << 14;
  static constexpr uint32_t StateOrientationGiven = 1u << 15;
  static constexpr uint32_t StateExactHeight = 1u << 16;
  static constexpr uint32_t StatePositionGiven = 1u << 17;
  static constexpr uint32_t StateFoggedAtSpawn = 1u << 18;  // copied from StateSpawnedInFog
  static constexpr int StateFogModeShift = 19;
  static constexpr uint32_t StateFogModeMask = 0x3u << StateFogModeShift;  // auto, always, never
  static constexpr uint32_t StateShownThroughFog = 1u << 21;
  static constexpr uint32_t StateSpawnedInFog = 1u << 22;
  static constexpr int StateFogClassShift = 23;
  static constexpr uint32_t StateFogClassMask = 0x3u << StateFogClassShift;
  static constexpr uint32_t StateForceQuantable = 1u << 25;
  static constexpr uint32_t StateNoGroupMesh = 1u << 26;
  static constexpr uint32_t StateZNearFade = 1u << 27;
  // Constraint ground, shown, prototype, storeable.
  static constexpr uint32_t StateDefault = 0x000020A4;

  // Constraint modes.
  enum eConstraint : int {
    ConstrainNone = 0,
    ConstrainGround = 1,
    ConstrainZero = 2,
    ConstrainWater = 3,
    ConstrainSurface = 4
  };
  // Fog modes.
  enum eFogMode : int { FogAuto = 0, FogAlways = 1, FogNever = 2 };
  // Kind bits.
  static constexpr uint8_t KindGameEntity = 0x1;
  static constexpr uint8_t KindActor = 0x2;
  static constexpr uint8_t KindHuman = 0x4;
  // The placement mask of SetPlacement.
  static constexpr int PlacePosition = 1;
  static constexpr int PlaceExactHeight = 2;
  static constexpr int PlaceOrientation = 4;
  // Entity events.
  enum eEventKind : int32_t {
    EventLoadBegin = 0,
    EventLoadEnd = 1,
    EventSpawned = 2,  // first: the source entity or null
    EventShutdown = 3,
    EventRemove = 4,
    EventAnimation = 5,  // an animation ended: the code and the name
    EventRefresh = 6,
    EventQuantableChanged = 7,
    EventScaleChanged = 10,
  };
  // What changed, for OnTransformChanged.
  static constexpr int ChangedPosition = 1;
  static constexpr int ChangedRotation = 2;

  // A prototype: the state word's defaults, no skeleton, no id.
  eEntity();
  // The skeleton let go (and told it has no owner), the links nulled.
  ~eEntity() override;
  eEntity(const eEntity&) = delete;
  eEntity& operator=(const eEntity&) = delete;

  // --- Resource slots (entity_reader.cpp, entity_writer.cpp) ----------------------------
  // One entity key; the begin phase reads a scene file's id, the end phase
  // finishes the skeleton.
  void Read(int32_t phase, eSDLReader& reader) override;
  using eResource::Write;
  // The entity keys against the reference entity (the description's
  // prototype), as the scene writer's save options select them.
  virtual void Write(eSDLWriter& writer, const eEntity& reference);
  // A new default entity of the class (CreateInstance).
  tRef<eResource> New() const override;
  // The entity copy (spawning copies with mode 2).
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- The entity's own operations -------------------------------------------------------
  // Shown, quantable and the views' suspension brought in line with the
  // hidden bit.
  virtual void UpdateState();
  virtual void UpdateMeshGroup();
  virtual void ApplyColor();
  virtual void Reactivate();
  virtual float GetRadius() const { return 10.0f; }
  virtual void Draw(Render::eContext& context);
  virtual bool IsHiddenByFog();
  virtual void UpdateFogState();
  virtual bool IsShownThroughFog();
  // The matrix the constraint gives for a position and a forward direction
  // (null: the current ones).
  virtual void Constrain(Mat34& out, const Vec3* position, const Vec3* direction);
  // The height Constrain gives a position, without the turn it works out as
  // well (a class whose Constrain moves the position otherwise overrides
  // both).
  virtual float ConstrainedHeight(const Vec3& at);
  virtual void AddToChecksum(eChecksum& checksum) const;
  // The contacts of the entity's body with others, and one simulation step
  // of a simulated entity; nothing here. What the step gives.
  virtual int32_t ProcessContacts() { return 0; }
  // Once per quant while the entity is on the scene's quant list; nothing
  // here.
  virtual void NextQuant() {}
  virtual bool IsQuantable() const { return (state_ & StateForceQuantable) != 0; }
  virtual void Refresh();
  virtual void OnTransformChanged(int what, int unused);
  // The whole transform changed.
  virtual void NotifyTransform() { OnTransformChanged(ChangedPosition | ChangedRotation, 0); }
  virtual void HandleEvent(eEntityEvent& event);
  // 1.0, or the z-near fade of the box (the skeleton's bounds when null).
  virtual float GetZNearFade(const Box3* box);
  virtual const View::eLODClass* GetLODClass() const;
  virtual int GetFogClass() const { return 0; }
  // Runs after the inactive bit changed.
  virtual void OnActivationChanged() {}
  // Whether the entity is linked to a parent entity (game entities can be).
  virtual bool IsLinked() const { return false; }
  // What names the entity between the brackets of its debug name: the
  // entity id as "0x" and hexadecimal digits (actors give their own).
  virtual std::string GetDebugIdentification() const;

  // --- Reflection (entity_properties.cpp) ----------------------------------------------
  const char* GetServerName() const override { return "entity"; }
  void DDA_Handle() override;

  // --- The skeleton's owner ------------------------------------------------------------------
  uint32_t GetOwnerState() const override { return state_; }
  const Vec3& GetOwnerPosition() const override { return world_.T; }
  uint8_t GetOwnerKind() const override { return kind_; }
  bool IsScenePlaceholder() const override;
  void SendOwnerEvent(int32_t kind, intptr_t first, intptr_t second) override;
  std::string GetOwnerDebugName() const override;
  void ConstrainOwner(Mat34& out, const Vec3& position, const Vec3& direction) override;
  void MoveOwner(const Mat34& world) override;

  // --- Life in the world --------------------------------------------------------------------
  // Brings a created entity into the world once. A game entity asked before
  // the scene has made its world waits, unspawned, for the scene's Init.
  void Spawn();
  // Mask bit 1 the position (bit 2 exact height), bit 4 the rotation that
  // turns x onto the direction.
  void SetPlacement(const Vec3* position, const Vec3* direction, int mask);
  void MoveTo(const Vec3* position, const Vec3* direction);
  // The world matrix relative to what the constraint gives now, and back.
  void GetPlacementOffset(Mat34& offset);
  void SetPlacementOffset(const Mat34& offset, const Vec3* position);
  // Mode 1 sets the remove-mode bit, another non-zero mode clears it; then
  // event 4.
  void Remove(int mode);
  // Event 3 unless a prototype, once.
  void Shutdown();
  void UpdateQuantable();
  void SendEvent(int32_t kind, intptr_t first = 0, intptr_t second = 0);
  bool IsFogable() const;
  // Whether game control's display switches show the entity.
  bool IsVisibleInMode() const;

  // --- The model ---------------------------------------------------------------------------
  eSkeleton* GetSkeleton() const { return skeleton_.Get(); }
  eSkeleton& GetOrCreateSkeleton();
  // The new skeleton takes over: the old one's state, class and scale.
  void ReplaceSkeleton(tRef<eSkeleton> skeleton, const std::string& sourceName);
  Bone::eAnimationSystem& GetAnimationSystem() const;
  // The scale bone's uniform scale, 1 without one; inline for an entity
  // without a skeleton (the zones' refresh asks every unit's radius).
  float GetScale() const { return skeleton_.Get() ? SkeletonScale() : 1.0f; }
  // Clamped to [0.1, 10]: the scale bone's uniform scale.
  void SetScale(float scale);

  // --- Fields -------------------------------------------------------------------------------
  const Mat34& GetWorldMatrix() const { return world_; }
  Mat34& WorldMatrix() { return world_; }
  const Vec3& GetPosition() const { return world_.T; }
  uint32_t GetState() const { return state_; }
  bool HasState(uint32_t bits) const { return (state_ & bits) != 0; }
  void SetState(uint32_t bits, bool on) { state_ = on ? (state_ | bits) : (state_ & ~bits); }
  int GetConstraint() const { return static_cast<int>((state_ & StateConstraintMask) >> StateConstraintShift); }
  void SetConstraint(int mode) {
    state_ =
        (state_ & ~StateConstraintMask) | ((static_cast<uint32_t>(mode) << StateConstraintShift) & StateConstraintMask);
  }
  int GetLayer() const { return static_cast<int>(state_ & StateLayerMask); }
  void SetLayer(int layer) { state_ = (state_ & ~StateLayerMask) | (static_cast<uint32_t>(layer) & StateLayerMask); }
  int GetFogMode() const { return static_cast<int>((state_ & StateFogModeMask) >> StateFogModeShift); }
  void SetFogMode(int mode) {
    state_ = (state_ & ~StateFogModeMask) | ((static_cast<uint32_t>(mode) << StateFogModeShift) & StateFogModeMask);
  }
  // The inactive (hidden) bit; when it changes the state is brought up to
  // date and OnActivationChanged runs.
  void SetInactive(bool inactive);
  uint8_t GetKind() const { return kind_; }
  uint16_t GetId() const { return id_; }
  void SetId(uint16_t id) { id_ = id; }
  const std::string& GetDescName() const { return descName_; }
  void SetDescName(const std::string& name) { descName_ = name; }
  const std::string& GetSkeletonSource() const { return skeletonSource_; }
  uint32_t GetColor() const { return colour_; }
  void SetColor(uint32_t colour) { colour_ = colour; }
  uint8_t GetOpacity() const { return opacity_; }
  void SetOpacity(uint8_t opacity) { opacity_ = opacity; }
  uint8_t GetFade() const { return fade_; }
  const Render::eLightList& GetLights() const { return lights_; }

  static constexpr uint16_t kNoId = 0xFFFF;

  // The keyword list of entity blocks and its ids.
  static const eSDLKeyword* GetKeywords();
  enum : int32_t {
    kEntityManager = 149,
    kEntitySkeleton = 150,
    kEntitySkeletonSrc = 151,
    kEntityBone = 152,
    kEntityTexMod = 153,
    kEntitySpriteView = 154,
    kEntityLightView = 155,
    kEntityParticleView = 156,
    kEntityDecalView = 157,
    kEntityConstrain = 158,
    kEntityNone = 159,
    kEntityGround = 160,
    kEntityZero = 161,
    kEntityWater = 162,
    kEntitySurface = 163,
    kEntityPosition = 164,
    kEntityOrientation = 165,
    kEntityTurn = 166,
    kEntityNoCastShadows = 167,
    kEntityNoGetShadows = 168,
    kEntitySpawnedInFog = 169,
    kEntityUseDecal = 170,
    kEntityDecalOrder = 171,
    kEntityUseShadow = 172,
    kEntityOpacity = 173,
    kEntityStoreAble = 174,
    kEntityFogable = 175,
    kEntityTexMods = 176,
    kEntityXform = 177,
    kEntityZl = 178,
    kEntityZw = 179,
    kEntityY = 180,
    kEntityScale = 181,
    kEntityForceQuantable = 182,
    kEntityNoGroupMesh = 183,
    kEntityColor = 184,
    kEntityZClipVisibility = 185,
    kEntityLodClass = 186,
  };

 protected:
  // Derived classes set their kind bits.
  void SetKind(uint8_t kind) { kind_ = kind; }

 private:
  // GetScale with a skeleton: its scale bone's, when it has one.
  float SkeletonScale() const;
  // The rest of a "Bone" key: the named bone reads it.
  void ReadBoneKey(eSDLReader& reader);
  void ReadXform(eSDLReader& reader);
  // The skeleton of another description's prototype ("SkeletonSrc").
  void TakeSkeletonOf(const std::string& description);
  void FinishRead();

  Mat34 world_ = Mat34::Identity;  // the rotation rows and the position
  tRef<eSkeleton> skeleton_;
  std::string skeletonSource_;
  std::string descName_;
  uint16_t id_ = kNoId;
  uint32_t colour_ = 0xFFFFFFFF;
  Render::eLightList lights_;
  uint32_t state_ = StateDefault;
  uint8_t kind_ = 0;
  int64_t fadeTime_ = 0;
  uint8_t fade_ = 255;
  uint8_t opacity_ = 255;
  bool updatingMeshGroup_ = false;
};
