// Mesh groups: the static models of a map drawn in a few calls. Most models
// never move (buildings, trees, fences, wrecks); drawing each of their
// sub-meshes on its own would cost thousands of draws a frame. A sub-mesh
// that qualifies is transformed into world space once, when its mesh becomes
// stable, and copied into a shared vertex pool of the group of its key
// (material textures and flags, tint, vertex format, stride, wind, culling,
// layer and instance flags). Each frame the visible members announce
// themselves (AddDrawItem), and the scene draws every group once
// (DrawAll): per pass, a group writes the indices of its visible members
// into per-pool pass buffers and draws them in batches that break only at
// pool boundaries and light-list changes. A pass whose visible set did not
// change reuses the pass buffers of the previous frame.
//
// Pools hold at most 3 x `r_meshGroupBatch` 16-bit indices (the variable is
// clamped to 1..21845 when read, so a pool never passes 65535 indices), and
// a sub-mesh with more than half a batch of triangles is never grouped.
// Vertex and index buffers are locked over the narrowest range a rebuild
// rewrites. With `r_meshGroupStreams` (and shadows of type 3 or more), pools
// of the layouts 0x152 and 0x252 keep positions (and, for materials that
// are not opaque, texture set 0) in stream 0 and the rest in stream 1, so
// depth-only passes read one small stream; with `r_meshGroupDupStreams`
// stream 1 holds whole vertices instead. `r_compressNormals` packs pool
// normals into the 4-byte specular slot. A group that changes its
// material for wind or packed normals works on a private copy, so that the
// mesh's own draws keep theirs.
//
// An entry's life: created (not placed) -> placed and visible (mode 0) <->
// hidden (mode 1) -> removed (mode 2) -> dropped at the next compaction,
// which runs before a new entry is added. Pools grow but move their
// vertices only when they compact.
//
// Who calls: the multi-mesh's submission and its UpdateGroups/DrawGroups
// (multi_mesh_groups.cpp), the bones through View::UpdateBoneMeshGroups, the
// decal views for their static pieces, and the scene: DrawAll once per
// drawn frame, MarkAllUsed when it starts, Rekey after the environment
// changes, DestroyAll at teardown. Everything runs on the render step;
// nothing is locked.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "math/mat34.h"
#include "math/mat44.h"
#include "platform/counted_ref.h"
#include "platform/d3d9/interfaces.h"
#include "render/material/material.h"
#include "render/mesh.h"
#include "view/mesh/group_mesh_instance.h"
#include "view/mesh/multi_mesh.h"

class eBone;

namespace Core {
class eConsoleVariable;
}

namespace Render {
class eContext;
class ePrimitive;
struct eLightList;
}  // namespace Render

class eGroupMesh {
 public:
  // Modes of Update (and of eMultiMesh::UpdateGroups).
  static constexpr int32_t ModeAdd = 0;
  static constexpr int32_t ModeHide = 1;
  static constexpr int32_t ModeRemove = 2;

  // Instance flags.
  static constexpr uint32_t InstanceProjectTexture = 0x100;  // texture set 0 from the projection
  static constexpr uint32_t InstanceSetColour = 0x200;       // vertex colour := colour, alpha kept
  static constexpr uint32_t InstanceSetAlpha = 0x400;        // alpha := colour alpha
  static constexpr uint32_t InstanceModulate = 0x800;        // vertex colour x colour (without 0x200)
  static constexpr uint32_t InstanceModulateAlpha = 0x1000;  // alpha x colour alpha (without 0x400)
  static constexpr uint32_t InstanceWhileRunning = 0x2000;   // may join while the scene runs

  // Group flags.
  static constexpr uint32_t FlagTransparent = 0x1;
  static constexpr uint32_t FlagWind = 0x2;
  static constexpr uint32_t FlagCulling = 0x4;
  static constexpr uint32_t FlagCompactPending = 0x8;
  static constexpr uint32_t FlagSplitStreams = 0x10;
  static constexpr uint32_t FlagTinted = 0x20;
  static constexpr uint32_t FlagCompressedNormals = 0x40;

  // Entry flags.
  static constexpr uint32_t EntryHidden = 0x1;
  static constexpr uint32_t EntryRemoved = 0x2;
  static constexpr uint16_t NotPlaced = 0xFFFF;

  static constexpr int32_t PassCount = 8;

  // The vertex declarations of split streams without duplication: A and B
  // for materials that are not opaque (texture set 0 beside the position),
  // C and D for opaque ones; B and D with two texture sets.
  enum eDeclaration : int32_t {
    NoDeclaration = -1,
    DeclarationA = 0,
    DeclarationB,
    DeclarationC,
    DeclarationD,
    DeclarationCount
  };
  // The declaration, made when missing; null without a device.
  static D3D9::eVertexDeclaration9* GetDeclaration(int32_t which);
  // Lets the four declarations go (before a device reset and at the end).
  static void ReleaseDeclarations();

  // What a caller passes with a mesh.
  using eInstance = eGroupMeshInstance;

  // The key groups are found by. Keys order by (packed word, format) as one
  // unsigned 64-bit number, then the tint, then the textures and material
  // flags.
  struct eKey {
    std::array<const void*, 3> textures = {nullptr, nullptr, nullptr};
    uint32_t materialFlags = 0;  // the low 16 bits
    uint32_t tint = 0xFFFFFFFF;
    uint32_t format = 0;
    // Stride (bits 0-7), wind (8), culling (9), layer low byte (10-17),
    // instance flags low byte (18-25).
    uint32_t packed = 0;

    bool operator<(const eKey& other) const;
  };

  struct eEntry {
    eMultiMesh::eSubMesh* owner = nullptr;  // null once removed
    uint32_t flags = 0;
    uint16_t firstIndex = 0;
    uint16_t firstVertex = 0;
    uint16_t pool = NotPlaced;
    uint16_t indexCount = 0;  // 3 x triangles
    uint16_t vertexCount = 0;
  };

  struct eDrawItem {
    eMultiMesh::eSubMesh* subMesh = nullptr;
    uint16_t depthKey = 0;
    const Render::eLightList* lights = nullptr;
    uint32_t checksum = 0;

    bool operator==(const eDrawItem& other) const = default;
  };

  // One pass's index buffer in a pool.
  struct ePassBuffer {
    tRef<D3D9::eIndexBuffer9> buffer;
    int32_t capacity = 0;  // indices
    uint16_t* locked = nullptr;
    int32_t triangles = 0;
    uint16_t lowest = 0xFFFF;
    uint16_t highest = 0;
    struct eBatch {
      int32_t triangles = 0;
      const Render::eLightList* lights = nullptr;
    };
    std::vector<eBatch> batches;
    uint32_t checksum = 0;  // of the light list being filled
    int32_t openTriangles = 0;

    void Reset();
  };

  // A shared vertex pool of a group: the vertex count is the vertices used,
  // the index count the indices used, the stride the stream-0 size.
  class ePool : public eMesh {
   public:
    explicit ePool(eGroupMesh& group);
    // The pass buffer of the primitive, stream 0 (and the second stream when
    // split), the group matrix (and the wind vector) in the vertex
    // registers, and the indexed draw.
    void Bind(Render::eContext& context, const Render::ePrimitive& primitive) override;
    // Lets the vertex buffers and every pass buffer go; counts back to 0.
    void ReleaseAll();

    eGroupMesh* group;
    int32_t capacity = 0;  // vertices
    int32_t stream1Size = 0;
    uint32_t stream1Format = 0;
    bool wind = false;
    std::array<tRef<D3D9::eVertexBuffer9>, 2> streams;
    std::array<ePassBuffer, PassCount> passBuffers;
    std::vector<uint16_t> indices;  // the remapped indices of its entries, entry after entry
  };

  eGroupMesh(eMultiMesh& mesh, eMultiMesh::eSubMesh& sub, const eInstance& instance, const eKey& key);
  ~eGroupMesh();
  eGroupMesh(const eGroupMesh&) = delete;
  eGroupMesh& operator=(const eGroupMesh&) = delete;

  // --- The groups -----------------------------------------------------------------------
  // The key of a sub-mesh under an instance.
  static eKey MakeKey(const eMultiMesh& mesh, const eMultiMesh::eSubMesh& sub, const eInstance& instance);
  // The group of the key, created when missing.
  static eGroupMesh* Find(eMultiMesh& mesh, eMultiMesh::eSubMesh& sub, const eInstance& instance);
  // Every group in key order, once per drawn frame.
  static void DrawAll(Render::eContext& context);
  // Records every non-empty pool's vertex buffer as used.
  static void MarkAllUsed();
  // The keys of groups whose material may have changed its textures (flag
  // 0x8) computed again; the map rebuilt.
  static void Rekey();
  // Every group destroyed and the map emptied.
  static void DestroyAll();
  // How many groups exist, and each in key order (for the scene's
  // statistics and for tests).
  static size_t GetGroupCount();
  static eGroupMesh* GetGroup(size_t index);

  // `r_meshGroupBatch` clamped to 1..21845.
  static int32_t GetBatch();
  // Whether a sub-mesh may join a group under an instance.
  static bool Qualifies(const eMultiMesh::eSubMesh& sub, const eInstance& instance);

  // --- One group ------------------------------------------------------------------------
  // Adds, refreshes, hides or removes a sub-mesh's entry.
  void Update(eMultiMesh& mesh, eMultiMesh::eSubMesh& sub, int32_t mode, const eInstance& instance);
  // The sub-mesh is visible this frame in the passes of the mask.
  void AddDrawItem(eMultiMesh::eSubMesh& sub, uint32_t mask, uint16_t depthKey, const Render::eLightList* lights);
  // Draws the lists of this frame and keeps them for the next.
  void Draw(Render::eContext& context);
  // Drops hidden and removed entries and closes the gaps they leave.
  void Compact();

  const eKey& GetKey() const { return key_; }
  Render::eMaterial* GetMaterial() const { return material_.Get(); }
  uint32_t GetFlags() const { return flags_; }
  uint32_t GetFormat() const { return format_; }
  int32_t GetVertexSize() const { return vertexSize_; }
  int32_t GetStreamSize(int32_t stream) const { return stream == 0 ? stream0Size_ : stream1Size_; }
  uint32_t GetStreamFormat(int32_t stream) const { return stream == 0 ? stream0Format_ : stream1Format_; }
  int32_t GetDeclarationKind() const { return declaration_; }
  int32_t GetLayer() const { return layer_; }
  const std::vector<eEntry>& GetEntries() const { return entries_; }
  const std::vector<tRef<ePool>>& GetPools() const { return pools_; }
  const std::vector<eDrawItem>& GetDrawList(int32_t pass) const { return lists_[static_cast<size_t>(pass)]; }
  // How many times pass buffers were filled since the group was made.
  int32_t GetRebuildCount() const { return rebuilds_; }

 private:
  friend class ePool;
  struct eSortedItem;

  void AppendInstance(eMultiMesh& mesh, eEntry& entry, const eInstance& instance);
  void PlaceEntry(eEntry& entry, int32_t indexCount);
  void GrowPool(ePool& pool);
  void WriteVertices(eMultiMesh& mesh, const eMultiMesh::eSMInfo& info, const eInstance& instance, ePool& pool,
                     const eEntry& entry, const std::vector<uint16_t>& remap, uint16_t lowest, uint16_t highest);
  // One whole vertex into the two streams.
  void SplitVertex(const uint8_t* whole, uint8_t* first, uint8_t* second) const;
  void ClearPreviousLists();
  void RebuildPass(int32_t pass);
  void DrawPass(Render::eContext& context, int32_t pass);
  void ForgetDrawItems(const eMultiMesh::eSubMesh& sub);

  eKey key_;
  tRef<Render::eMaterial> material_;
  uint32_t format_ = 0;
  uint32_t stream0Format_ = 0;
  int32_t vertexSize_ = 0;   // the whole vertex
  int32_t stream0Size_ = 0;  // the whole vertex without split streams
  int32_t stream1Size_ = 0;  // split streams only
  uint32_t stream1Format_ = 0;
  int32_t declaration_ = NoDeclaration;
  int32_t layer_ = 4;
  uint16_t depthKey_ = 0xFFFF;
  uint32_t tint_ = 0xFFFFFFFF;
  uint32_t flags_ = 0;
  std::vector<eEntry> entries_;
  std::vector<tRef<ePool>> pools_;
  std::array<std::vector<eDrawItem>, PassCount> lists_;
  std::array<std::vector<eDrawItem>, PassCount> previous_;
  int32_t rebuilds_ = 0;
};

// Grouping on (bool, true); frames without change before a mesh is grouped
// (int, 100; multi_mesh.cpp); the batch (int, 21845; read through
// GetBatch); split streams and their duplication (bool, false); normals
// packed into 4 bytes (bool, false).
extern Core::eConsoleVariable r_meshGroupEnable;
extern Core::eConsoleVariable r_meshGroupStableFrames;
extern Core::eConsoleVariable r_meshGroupBatch;
extern Core::eConsoleVariable r_meshGroupStreams;
extern Core::eConsoleVariable r_meshGroupDupStreams;
extern Core::eConsoleVariable r_compressNormals;

namespace View {

// What a bone does for its subtree when an entity becomes static (mode 0),
// hidden (1) or removed (2): the poly views the bone collects (its own
// first, then each child's; views in layer 11, excluded views and views
// with flag 0x10000 skipped) have their meshes' groups updated. Mode 0
// marks each mesh stable, lets the view take over its bone's texture stamp
// and places it with its owner bone's world matrix, the view's layer and
// the bone's tint. Only while `r_meshGroupEnable` is on. The bone's
// UpdateMeshGroups is this call.
void UpdateBoneMeshGroups(eBone* bone, int32_t mode);

}  // namespace View
