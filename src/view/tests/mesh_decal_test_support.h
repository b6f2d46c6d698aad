// What the mesh decal tests share: bones as plain records behind the bone
// service entries, flat grid meshes on poly views, and a sprite whose
// picture is a given number of pixels wide and high.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/sprite/sprite.h"
#include "view/mesh/poly_mesh.h"
#include "view/poly_view.h"
#include "view/services.h"

namespace ViewTests {

// A bone: its views in attachment order, its world matrix and name.
struct eDecalBone {
  std::vector<ViewEntry> views;
  Mat34 world = Mat34::Identity;
  std::string name = "arm";

  eBone* Handle() { return reinterpret_cast<eBone*>(this); }
  static eDecalBone& Of(const eBone* bone) { return *reinterpret_cast<eDecalBone*>(const_cast<eBone*>(bone)); }

  void Attach(tRef<eView> view, uint8_t lod = 0) {
    view->SetOwner(Handle());
    views.push_back({std::move(view), lod, 0});
  }
  // Drops the views' owners, then the views.
  ~eDecalBone() {
    for (ViewEntry& entry : views) entry.view->SetOwner(nullptr);
  }
};

// Binds the bone entries to eDecalBone records while it lives.
class eDecalBoneBinding {
 public:
  eDecalBoneBinding() {
    View::BoneCalls().getViews.Bind([](const eBone* bone) { return eDecalBone::Of(bone).views; });
    View::BoneCalls().attachView.Bind([](eBone* bone, eView* view, uint8_t lod, bool andCoarser) {
      eDecalBone::Of(bone).Attach(tRef<eView>(view), lod);
      eDecalBone::Of(bone).views.back().andCoarser = andCoarser ? 1 : 0;
    });
    View::BoneCalls().getName.Bind([](const eBone* bone) { return eDecalBone::Of(bone).name; });
    View::BoneCalls().getWorldMatrix.Bind([](eBone* bone) { return eDecalBone::Of(bone).world; });
  }
  ~eDecalBoneBinding() {
    View::BoneCalls().getViews.Unbind();
    View::BoneCalls().attachView.Unbind();
    View::BoneCalls().getName.Unbind();
    View::BoneCalls().getWorldMatrix.Unbind();
  }
  eDecalBoneBinding(const eDecalBoneBinding&) = delete;
  eDecalBoneBinding& operator=(const eDecalBoneBinding&) = delete;
};

// Source mesh vertices: position, normal, one texture set (format 0x112).
struct eGridVertex {
  Vec3 position;
  Vec3 normal;
  float u, v;
};
constexpr uint32_t kGridFormat = 0x112;

// A flat grid of cellsX x cellsY rectangles over [0, sizeX] x [0, sizeY] at
// height z, facing +z, every vertex with the given normal. Triangles run row
// by row.
inline tRef<ePolyMesh> MakeGridMesh(int cellsX, int cellsY, float sizeX, float sizeY, float z,
                                    const Vec3& normal = Vec3::UnitZ) {
  const int sideX = cellsX + 1;
  const int sideY = cellsY + 1;
  tRef<ePolyMesh> mesh(new ePolyMesh(false), kAdoptRef);
  mesh->Create(kGridFormat, sideX * sideY, 6 * cellsX * cellsY);
  auto* vertices = static_cast<eGridVertex*>(mesh->LockVertices(eVideoMesh::LockWrite, 0, 0));
  for (int y = 0; y < sideY; ++y) {
    for (int x = 0; x < sideX; ++x) {
      const float px = sizeX * static_cast<float>(x) / static_cast<float>(cellsX);
      const float py = sizeY * static_cast<float>(y) / static_cast<float>(cellsY);
      vertices[y * sideX + x] = {{px, py, z}, normal, px, py};
    }
  }
  mesh->UnlockVertices();
  auto* indices = static_cast<uint16_t*>(mesh->LockIndices(eVideoMesh::LockWrite, 0, 0));
  for (int y = 0; y < cellsY; ++y) {
    for (int x = 0; x < cellsX; ++x) {
      const auto a = static_cast<uint16_t>(y * sideX + x);
      const auto b = static_cast<uint16_t>(a + 1);
      const auto c = static_cast<uint16_t>(a + sideX);
      const auto d = static_cast<uint16_t>(c + 1);
      // Counter-clockwise seen from above: the normal points up.
      const uint16_t quad[6] = {a, b, d, a, d, c};
      std::memcpy(indices + 6 * (y * cellsX + x), quad, sizeof quad);
    }
  }
  mesh->UnlockIndices();
  eMultiMesh::eSubMesh sub;
  sub.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
  sub.info->format = kGridFormat;
  sub.info->triangleCount = static_cast<uint32_t>(2 * cellsX * cellsY);
  mesh->subMeshes.push_back(std::move(sub));
  mesh->bounds = Box3(Vec3(0, 0, z), Vec3(sizeX, sizeY, z));
  return mesh;
}

inline tRef<ePolyMesh> MakeGridMesh(int cells, float size, float z, const Vec3& normal = Vec3::UnitZ) {
  return MakeGridMesh(cells, cells, size, size, z, normal);
}

inline tRef<ePolyView> MakeGridView(tRef<ePolyMesh> mesh) {
  tRef<ePolyView> view(new ePolyView(), kAdoptRef);
  view->SetMesh(tRef<eMultiMesh>(mesh.Get()));
  return view;
}

// A sprite whose frame is width x height pixels, its origin at the top
// left corner.
inline tRef<eSprite> MakeDecalSprite(tRef<Render::eMaterial> material, int32_t width, int32_t height) {
  tRef<eSprite> sprite(new eSprite(), kAdoptRef);
  sprite->SetMaterial(std::move(material));
  sprite->SetFrameRect(Rect(0, 0, width, height));
  sprite->SetVisible(Rect(0, 0, width, height));
  return sprite;
}

// The decal matrix that puts a picture's centre at (x, y, z), `unit` world
// units per pixel, projected straight down.
inline Mat34 DecalAt(float x, float y, float z, float unit) {
  Mat34 m = Mat34::Identity;
  m.R0.x = m.R1.y = m.R2.z = unit;
  m.T = Vec3(x, y, z);
  return m;
}

}  // namespace ViewTests
