// The poly view: the view that shows a mesh on a bone. It owns (or, between
// instances of a model, shares) the poly mesh read from an "EPLY" file, and
// each frame submits it with its bone's world matrix, the primitive flags
// that the pass and the entity's level of detail allow, its ground bit and
// its layer. It is the resource a ".ply" file with the magic "EPLY" makes.
// It swaps its mesh's textures when the model's texture variants change, and
// marks its mesh changed when its bone's textures do, and when a grouped
// mesh's bone moves (the groups hold it where it stood).
//
// With v_boxMesh set, every poly view also draws its mesh's bounds as debug
// lines into the shared debug line mesh.
#pragma once

#include <cstdint>
#include <vector>

#include "math/box3.h"
#include "math/mat34.h"
#include "platform/counted_ref.h"
#include "view/mesh/multi_mesh.h"
#include "view/view.h"

class eBoundingVolume;

class ePolyView : public eView {
 public:
  // One decal target: a mesh a decal may be projected onto.
  struct eDecalTarget {
    eMultiMesh* mesh = nullptr;
    ePolyView* view = nullptr;
    int32_t indexCount = 0;
    // The indices to use, indexCount of them; null: the mesh's own index
    // buffer.
    const uint32_t* indices = nullptr;
    int32_t reserved[2] = {0, 0};
    Mat34 world = Mat34::Identity;
  };

  // Flags of the entity at the root of the owner bone.
  static constexpr uint32_t EntityNoDebugDraw = 0x80;
  // Mesh flag set while the view has an owner (a poly mesh only).
  static constexpr uint32_t MeshOwned = 0x80;

  // Active, casting and receiving shadows.
  ePolyView();
  // Tells the decals, then lets the mesh go.
  ~ePolyView() override;

  // --- Slots ------------------------------------------------------------------------
  // Skips the magic, then LoadMesh.
  void LoadBinary(IO::eStream& stream) override;
  tRef<eResource> New() const override;
  // The view's fields, then the mesh: a private copy when it asks for one
  // with these flags, else shared.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  void OnOwnerChanged() override;
  void Bind(eBone* root) override;
  void Restart() override;
  int GetKind() const override { return KindPoly; }
  void ApplyTexMod(eTexModContext& context) override;
  // The mesh's own bounds (the world matrix is not applied).
  int GetBounds(Box3& box, const Mat34& world) override;
  void Draw(Render::eContext& context, const Mat34& world) override;
  // Appends a record when the view is a decal target whose bounds under the
  // world matrix meet the volume.
  virtual void CollectDecalTargets(const eBoundingVolume& volume, std::vector<eDecalTarget>& out, const Mat34& world);
  // A new poly mesh read from the stream becomes the view's mesh.
  virtual void LoadMesh(IO::eStream& stream);
  // Whether the bones leave this view out of the mesh groups (a poly view
  // never is; views that draw their own batches are).
  virtual bool IsExcludedFromGroups() const { return false; }

  // --- The rest ---------------------------------------------------------------------
  // Takes the owner bone's texture and transform stamps without side
  // effects (the mesh groups place the mesh where the bone stands now).
  void SyncTextureStamp();
  // The next draw treats the textures as changed.
  void ResetTextureStamp() { textureStamp_ = kNoStamp; }
  // A decal target tells the entities whose decals its bounds overlap.
  void NotifyDecalTargets();

  eMultiMesh* GetMesh() const { return mesh_.Get(); }
  void SetMesh(tRef<eMultiMesh> mesh) { mesh_ = std::move(mesh); }
  // The name of the mesh animation last applied to the mesh (the empty tag
  // when none), kept for saved scenes.
  const eTag& GetLastMeshAnimation() const { return lastMeshAnimation_; }
  void SetLastMeshAnimation(const eTag& name) { lastMeshAnimation_ = name; }
  // The primitive flags the current pass and draw state allow (0x100 shadow
  // casting, 0x200 shadow receiving).
  uint32_t GetPrimitiveFlags() const;

 private:
  static constexpr uint32_t kNoStamp = 0xFFFFFFFF;

  tRef<eMultiMesh> mesh_;
  eTag lastMeshAnimation_;
  uint32_t textureStamp_ = kNoStamp;
  uint32_t transformStamp_ = kNoStamp;
};
