// The view: the visible part of a model hung on one bone of its bone tree (a
// sprite, a light, a decal, a particle effect or a mesh). eView is the base of
// every view kind: it carries the name, the render layer, the owner bone, the
// start delay and the flag word, reads the keywords every kind shares, and
// defines the operations through which bones, skeletons, entities and the
// renderer drive views. Views are resources: the bone that holds a view owns
// one reference to it, and a model's instances get private copies.
//
// The factory (eView::Create) makes a view from the kind word a data file
// names: each kind registers its word beside its class (eViewKindRegistrar);
// "volumeview" makes the resource of a file by its extension (a .ply mesh
// becomes a poly view) and "view" reads the view that another data file
// holds. A view body then reads: an optional name, then one brace block per
// keyword:
//
//   SpriteView "flash" {Layer alpha} {Visible 0} {Delay 0.5}
//
// The bone, skeleton and entity code that drive views live above this
// library; the views reach them through the service groups of services.h.
#pragma once

#include <cstdint>

#include "core/tag.h"
#include "io/resource.h"
#include "math/box3.h"
#include "math/mat34.h"
#include "platform/counted_ref.h"

class eBone;
class eChecksum;
class eSDLReader;
class eTexModContext;

namespace Render {
class eContext;
}

class eView : public eResource {
 public:
  // The flag word.
  static constexpr uint32_t FlagActive = 0x1;
  static constexpr uint32_t FlagKind = 0x2;      // kind bit; the particle view's running bit
  static constexpr uint32_t FlagReplaced = 0x4;  // poly views: taken off; particle views: finished
  static constexpr uint32_t FlagHidden = 0x8;
  static constexpr uint32_t FlagGround = 0x10;
  static constexpr uint32_t FlagNotifyOwner = 0x20;
  static constexpr uint32_t FlagAutoVisible = 0x40;
  static constexpr uint32_t FlagBuilt = 0x80;
  static constexpr uint32_t FlagCastShadows = 0x100;
  static constexpr uint32_t FlagGetShadows = 0x200;
  static constexpr uint32_t FlagSuspended = 0x400;
  static constexpr uint32_t FlagFire = 0x800;
  static constexpr uint32_t FlagNightOnly = 0x1000;
  static constexpr uint32_t FlagNoTexVariants = 0x2000;
  static constexpr uint32_t FlagDecalTarget = 0x4000;
  static constexpr uint32_t FlagDecalTargetDynamic = 0x8000;
  static constexpr uint32_t FlagNoGroupMesh = 0x10000;
  static constexpr uint32_t FlagCommonMesh = 0x20000;

  // Commands of SetActive (a bit mask).
  static constexpr uint32_t CommandActivate = 1;
  static constexpr uint32_t CommandDeactivate = 2;
  static constexpr uint32_t CommandRestartTimers = 4;

  // What GetKind answers.
  enum eKind : int {
    KindBase = 0,  // the base and the mesh-decal view
    KindSprite = 1,
    KindParticle = 2,
    KindLight = 3,
    KindPoly = 5,  // kinds from here on follow the LOD rule
    KindMeshDecalPool = 6,
  };
  // What GetBounds answers: how the caller uses the box.
  enum eBounds : int { BoundsNone = 0, BoundsLocal = 1, BoundsWorld = 2 };

  // "View" files nest at most this deep.
  static constexpr int kMaxFileNesting = 8;

  eView() = default;
  ~eView() override;

  // The view of the kind word that is the reader's current token, loaded
  // from what follows it. An unknown word is the fatal "Unknown view - %1%".
  static tRef<eView> Create(eSDLReader& reader);

  // --- Slots ------------------------------------------------------------------------
  // Begin: the name, when an identifier, string or integer follows. A
  // block: the shared keywords. End: a ground view without a layer goes to
  // the ground layer.
  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eResource> New() const override;
  // The flag word, layer, name and delay.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  virtual void OnOwnerChanged() { UpdatePlacement(); }
  virtual void AddToChecksum(eChecksum& checksum) const { (void)checksum; }
  virtual void Bind(eBone* root) { (void)root; }
  virtual void Restart() {}
  virtual int GetKind() const { return KindBase; }
  // Command bit 0 activates (a night-only view only at night), bit 1
  // deactivates; returns the flag word.
  virtual uint32_t SetActive(uint32_t command);
  virtual void ApplyTexMod(eTexModContext& context) { (void)context; }
  // The common-mesh bit from the owner's parameters; 0 without an owner,
  // else the flag word.
  virtual uint32_t UpdatePlacement();
  virtual void DropDecalData() {}
  virtual void MeshHook() {}
  // The view's box and how to use it (eBounds); BoundsNone here.
  virtual int GetBounds(Box3& box, const Mat34& world) {
    (void)box;
    (void)world;
    return BoundsNone;
  }
  virtual void Draw(Render::eContext& context, const Mat34& world) {
    (void)context;
    (void)world;
  }

  // --- The rest ---------------------------------------------------------------------
  // The copy flags of a model's instance: 6 with a common mesh, else 2.
  int GetCopyFlags() const { return (flags_ & FlagCommonMesh) ? 6 : 2; }
  // The derived geometry is stale: the built bit goes and the owner's
  // skeleton is told that it needs an update.
  void RequestUpdate();
  // The bone's side of attaching: the owner, told when it changed.
  void SetOwner(eBone* owner);

  const eTag& GetName() const { return name_; }
  void SetName(const eTag& name) { name_ = name; }
  int32_t GetLayer() const { return layer_; }
  void SetLayer(int32_t layer) { layer_ = layer; }
  eBone* GetOwner() const { return owner_; }
  int32_t GetDelay() const { return delay_; }
  void SetDelay(int32_t delay) { delay_ = delay; }
  uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }
  void SetFlag(uint32_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
  bool HasFlag(uint32_t flag) const { return (flags_ & flag) != 0; }
  // The flag word itself, for the bone tree's part search, whose callers set
  // bits of the part they found.
  uint32_t* GetFlagWord() { return &flags_; }

 protected:
  // Whether the block the reader stands in starts with a shared keyword
  // (for kinds that skip what they do not read).
  static bool IsSharedKeywordNext(eSDLReader& reader);

 private:
  eTag name_;
  int32_t layer_ = -1;
  eBone* owner_ = nullptr;  // not counted: the bone owns the view
  int32_t delay_ = 0;
  uint32_t flags_ = 0;
};

// One element of a bone's view list.
struct ViewEntry {
  tRef<eView> view;
  uint8_t lodLevel = 0;
  uint8_t andCoarser = 1;  // also drawn at coarser levels
};

// One kind of view the factory makes: its word (lower case) and its
// creator. A kind not built yet registers a stand-in, which the real kind
// replaces whatever the order of registration.
struct eViewKind {
  const char* word;
  tRef<eView> (*create)();
  bool standIn = false;
};

struct eViewKindRegistrar {
  explicit eViewKindRegistrar(const eViewKind& kind);
};
