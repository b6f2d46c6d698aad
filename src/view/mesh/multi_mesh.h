// The multi-mesh: the mesh resource of every model. One vertex buffer and
// one 16-bit index buffer shared by several sub-meshes, each with its own
// vertex format, triangle range, flags and material; a bounding box,
// optional skin-bone names and triangle adjacency built on demand.
//
// A mesh file (".ply") is a 4-byte magic followed by tagged chunks: a
// four-letter tag and a payload whose size only the chunk's reader knows,
// so an unknown tag cannot be skipped and refuses the file. Every count in
// a chunk is checked against the bytes left before anything is allocated,
// and every cross-reference (indices against the vertex count, sub-mesh
// ranges against the index list, palettes against the skin bones) is
// checked at the end of loading before any vertex is touched, so hostile
// files end in "Invalid chunk in .PLY file!" (or "Too many skin bones in
// .PLY file!") and never in a write outside a buffer.
//
// Sub-mesh records, skin-bone lists and adjacency tables are shared by the
// copies of a mesh (model instancing); copying shares references.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/referenced.h"
#include "core/tag.h"
#include "math/box3.h"
#include "math/mat34.h"
#include "platform/counted_ref.h"
#include "render/material/material.h"
#include "render/video_mesh.h"
#include "view/mesh/group_mesh_instance.h"

class eBone;
class eGroupMesh;

namespace IO {
class eStream;
}

namespace Render {
class eContext;
}

class eMultiMesh : public eVideoMesh {
 public:
  // Mesh flags.
  static constexpr uint32_t FlagMirrored = 0x1;
  static constexpr uint32_t FlagPrepared = 0x2;  // default normals written
  static constexpr uint32_t FlagWind = 0x4;
  static constexpr uint32_t FlagMaterialBit17 = 0x8;  // copied into material bit 17 before submission
  static constexpr uint32_t FlagTextureOffset = 0x10;
  static constexpr uint32_t FlagGrouped = 0x20;    // drawn through mesh groups
  static constexpr uint32_t FlagHasGroups = 0x40;  // some sub-mesh belongs to a group
  static constexpr uint32_t FlagVertBit1 = 0x80;   // the VERT chunk's flag bit 1
  static constexpr uint32_t FlagNoColour = 0x100;  // the format has no vertex colour
  // Mesh animation updates this mesh's vertices in position only (the VERT
  // chunk's flag bit 1).
  static constexpr uint32_t FlagPositionsOnly = 0x200;

  // Sub-mesh flags.
  static constexpr uint32_t SubNoCullBit = 0x1;  // clear: the primitive gets state bit 0x1
  static constexpr uint32_t SubAlpha = 0x2;
  static constexpr uint32_t SubRead = 0x4;
  static constexpr uint32_t SubSkinned = 0x10;
  static constexpr uint32_t SubHidden = 0x20;
  static constexpr uint32_t SubMirrored = 0x40;
  static constexpr uint32_t SubKeepEntityLayer = 0x80;
  static constexpr uint32_t SubBump = 0x100;
  static constexpr uint32_t SubSpecular = 0x200;
  static constexpr uint32_t SubMaterialFile = 0x400;
  static constexpr uint32_t SubPalette = 0x800;
  static constexpr uint32_t SubTwoTextures = 0x1000;
  static constexpr uint32_t SubProgramValid = 0x2000;

  // A palette holds at most this many slots; one draw holds this many bone
  // matrices (the world matrix and 24 bones without a palette).
  static constexpr int32_t MaxPalette = 25;
  static constexpr int32_t MaxMatrices = 25;

  // Chunk tags: four letters in file order read as one little-endian word.
  static constexpr uint32_t Tag(const char (&text)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
  }
  // The pseudo tags handed to ReadChunk before the first and after the last
  // chunk.
  static constexpr uint32_t TagBegin = 0x4745424C;  // "LBEG"
  static constexpr uint32_t TagEnd = 0x4C454E44;    // "LEND"

  // One sub-mesh's record, shared by the copies of a mesh.
  class eSMInfo : public eReferenced {
   public:
    // Reads one MESH chunk (the 16-byte record, the extra value, the
    // texture names, the palette) into this record and makes the
    // sub-mesh's material.
    void Read(IO::eStream& stream, tRef<Render::eMaterial>& material);
    // The 16-byte record, then one name per texture slot of the material.
    void Write(IO::eStream& stream, Render::eMaterial* material) const;
    // Format, range, flags, program and extra value; no palette, no vertex
    // range.
    tRef<eSMInfo> PrivateCopy() const;

    // The number of texture-coordinate sets of the format.
    uint32_t GetTextureSets() const { return (format >> 8) & 0xF; }

    uint32_t format = 0;
    uint32_t firstTriangle = 0;
    uint32_t triangleCount = 0;  // 0: never drawn nor written
    uint32_t flags = 0;
    uint32_t vertexProgram = 0;  // 1 to 5 with SubProgramValid
    uint32_t extra = 0;          // with SubSpecular: for the bump material
    // Byte 0 the count n (at most 25), bytes 1..n skin bone + 1 per slot (0
    // unused).
    std::unique_ptr<std::array<uint8_t, 26>> palette;
    uint16_t firstVertex = 0;
    uint16_t vertexSpan = 0;
  };

  struct eSubMesh {
    tRef<eSMInfo> info;
    tRef<Render::eMaterial> material;
    eGroupMesh* group = nullptr;  // the mesh group it belongs to
    int32_t groupIndex = -1;
  };

  struct eSkinBone {
    eTag name;
    Mat34 bind = Mat34::Identity;  // written by skin binding
  };
  // The skin-bone names of a mesh with their bind matrices, shared by copies.
  class eISkinBonesShared : public eReferenced {
   public:
    std::vector<eSkinBone> bones;
  };

  // For every triangle, the triangle across each of its three edges.
  class eAdjacency;

  explicit eMultiMesh(bool dynamic = false);
  ~eMultiMesh() override;

  // --- Loading --------------------------------------------------------------------------
  // Reads a chunk stream (after the magic) into this mesh; the fatal
  // "Invalid chunk in .PLY file!" on a tag nobody reads or data that does
  // not hold together.
  void LoadPly(IO::eStream& stream);
  // One chunk this class knows ("MESH", "SKIN", "BNDS", "MROR", "ADJA",
  // "SHDW"); false for any other tag.
  virtual bool ReadChunk(IO::eStream& stream, uint32_t tag);
  // Writes the normal (0, 0, 1) and the word 0xFFFFFFFF after it into every
  // vertex a triangle uses, when the file had no normals.
  void FillDefaultNormals();

  // --- Writing --------------------------------------------------------------------------
  // "BNDS", then a "MESH" per sub-mesh with triangles, with its material's
  // texture names; no magic, vertices or indices.
  virtual void WriteBody(IO::eStream& stream) const;

  // --- Resource slots -------------------------------------------------------------------
  tRef<eResource> New() const override;
  // The GPU mesh, then bounds, skin bones, sub-meshes (records shared,
  // materials shared or instanced), flags and adjacency; no groups.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- Drawing --------------------------------------------------------------------------
  // Switches wind sway; sub-mesh materials take vertex mode WIND or none.
  virtual void SetWind(bool on);
  // Queues the sub-meshes for the current pass (multi_mesh_submit.cpp).
  virtual void Submit(Render::eContext& context, const Mat34& world, bool ground, int32_t layer,
                      uint32_t primitiveFlags);
  // Mesh groups (multi_mesh_groups.cpp). Mode 0 adds or refreshes every
  // qualifying sub-mesh in its group with the instance (while the scene
  // runs, only sub-meshes already grouped, unless the instance allows
  // joining), mode 1 hides the grouped sub-meshes, mode 2 removes them.
  // Mesh flag 0x40 tells afterwards whether any sub-mesh is grouped.
  void UpdateGroups(int32_t mode, const eGroupMeshInstance& instance);
  void UpdateGroups(int32_t mode);
  // Every grouped sub-mesh is visible this frame in the passes of the mask.
  void DrawGroups(uint32_t mask, uint16_t depthKey);
  // Logs "BlendTex technique not supported" once per sub-mesh with flag 0x80.
  void WarnBlendTex() const;
  void MarkChanged(int32_t frame) { lastChangeFrame = frame; }
  void MarkStable();

  // --- Skin binding and texture offset (skin_binding.cpp) -------------------------------
  void BindSkinBones(eBone* root);
  void BindSkinBonesToPose(eBone* model, eBone* root);
  void SetTextureOffset(bool on, float u, float v);
  // Asks every sub-mesh material to mark its textures used, and the buffers
  // too while some sub-mesh is not drawn through a group.
  void MarkBuffersUsed();

  // --- Growing buffers (poly_mesh.cpp) --------------------------------------------------
  // Adds n vertices (indices); the contents are kept unless discard.
  void GrowVertices(int32_t n, bool discard);
  void GrowIndices(int32_t n, bool discard);

  // --- Adjacency (mesh_adjacency.cpp) ---------------------------------------------------
  // The mesh's table, built on the first request and shared with copies.
  eAdjacency& GetAdjacency();

  bool HasNormalsMissing() const { return (GetMeshFlags() & DerivedFlag) != 0; }

  uint32_t meshFlags = FlagGrouped;
  Box3 bounds;
  std::vector<eSubMesh> subMeshes;
  float textureOffset[2] = {0.0f, 0.0f};
  tRef<eISkinBonesShared> skinBones;
  std::unique_ptr<std::vector<eBone*>> boundBones;
  int32_t lastChangeFrame;
  tRef<eAdjacency> adjacency;

 protected:
  // The grouping step of a submission: the mesh enters or is hidden in its
  // groups as its stability changes, and a stable mesh without a draw
  // override announces itself to them; true when the groups draw it.
  bool SubmitToGroups(const Mat34& world, int32_t layer, uint32_t primitiveFlags, uint16_t depthKey);
  // The after-loading pass: vertex programs, the bump check, the vertex
  // ranges under software vertex processing.
  void PrepareSubMeshes();
  // The checks of the end of loading: every index below the vertex count,
  // every sub-mesh range inside the index list, palettes and skin bones
  // inside the bone table. Fatal when one fails.
  void CheckGeometry();
  // Reads the indices of the whole index list into `indices`; false without
  // an index buffer.
  bool ReadIndexList(std::vector<uint16_t>& indices);
  // The vertices that any sub-mesh's triangles use, each once, in order.
  std::vector<uint16_t> UsedVertices(const std::vector<uint16_t>& indices) const;
  // Bytes of the position that normals follow: 16 with one blend weight,
  // else 12.
  static int32_t PositionBytes(uint32_t fvf);
};

// The triangle adjacency table.
class eMultiMesh::eAdjacency : public eReferenced {
 public:
  static constexpr uint16_t None = 0xFFFF;
  int32_t triangleCount = 0;
  // Entry 3t + e: the triangle across the edge from corner e to corner
  // (e + 1) mod 3 of triangle t, running the other way; None when there is
  // none.
  std::vector<uint16_t> neighbours;
};

// Raises the fatal "Invalid chunk in .PLY file!".
[[noreturn]] void RefusePly(const char* file, int line);
