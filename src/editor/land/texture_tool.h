// The texture tool ("texture", tool 3): the land's big mesh draws each face
// with one material of its list, and the land materials are two-texture
// blends mixed by the alpha of the vertex colours. The tool keeps a list of
// texture layers (a pair of land textures and the position of the material
// that draws them, -1 until the mesh has one) and paints with the current
// one: the faces under the brush take its material and the alpha of the
// vertices under the brush moves toward texture 0 (left button, up to the
// opacity) or texture 1 (right button, down to 1 - opacity). A fill (asked
// for by the brush parameters, never by a radius) gives every face of the
// land the layer's material instead; a brush of radius 0 touches nothing.
//
// Layers match a material when both texture names are equal; names are
// compared without their extension, the way the mesh file stores them.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/land/land_tool.h"
#include "view/mesh/multi_mesh.h"

class eBigMesh;

namespace SceneEditor {

struct eTextureLayer {
  // The names of the material's two textures as the mesh file stores them
  // (without extension); empty where it has none.
  static std::string EntryTexture(const eMultiMesh::eSubMesh& entry, int which);
  static eTextureLayer FromMaterial(const eMultiMesh::eSubMesh& entry, int32_t index);

  bool Matches(const eMultiMesh::eSubMesh& entry) const;
  // The texture's name without folder and extension (both of two).
  std::string GetShortName(int which) const;
  // "<short 0> - <short 1>".
  std::string Describe() const;

  std::string textures[2];
  int32_t material = -1;
};

class eLE_TextureTool : public eLandEditorTool {
 public:
  // The sub-mesh flags the big mesh wants of its land materials, and the
  // one-texture bit.
  static constexpr uint32_t kLandMaterialFlags = 0x4 | 0x1000;
  static constexpr uint32_t kOneTextureFlag = 0x2;

  // A new land's ground: a layer of the setup's bitmap on both textures,
  // current, with its material.
  void OnNewLand(const eLandCreateInfo& info) override;
  void Pick(const Vec3& point) override;
  void ApplyArea(const eBoundingArea& area, const eBrushParams& params) override;
  void ApplyBrush(const Vec3& point, const eBrushParams& params) override;
  int32_t ChangeKinds() override { return 1; }
  bool UsesBrush() override { return true; }
  // Paints the faces under the brush, with a layer that has its material
  // (the first step of one without makes it: a new material).
  bool ChangesWithinBrush() override;

  // The current layer's material, appended to the mesh's list.
  void CreateMaterial();
  // Texture 0 or 1 of the current layer; its material follows when it has
  // one.
  void SetTexture(int which, const std::string& name);
  // Rebuilds (clear) or re-binds the layers from a mesh's material list; a
  // null mesh is the land's own, whose positions the layers take.
  void SyncLayers(bool clear, const eBigMesh* mesh);
  void AddLayer();
  void DeleteLayer();
  // The current layer's texture name without its extension (folder kept);
  // empty without a current layer.
  std::string GetTextureTitle(int which) const;
  eTextureLayer* GetCurrentLayer();
  // Appends a layer of the two names (material -1) and makes it current:
  // with CreateMaterial, what a new land's ground texture gives.
  void AppendLayer(const std::string& first, const std::string& second);

  // The land's big mesh, or null.
  eBigMesh* GetMesh() const;

  std::vector<eTextureLayer> layers;
  int32_t current = -1;
  float opacity = 1.0f;

 private:
  // The vertices a step has changed (cleared after the step).
  std::vector<uint8_t> touched_;
  // The faces a pick looks at, kept for its capacity.
  std::vector<uint32_t> facesScratch_;
};

// The painting speed factor ("ed_tetSpeed").
float TextureSpeed();

}  // namespace SceneEditor
