#include "editor/land/texture_tool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "editor/land/land_context.h"
#include "editor/land/land_create_info.h"
#include "editor/land/land_editor.h"
#include "geometry/bounding_area.h"
#include "geometry/planar_tests.h"
#include "io/resource_name.h"
#include "render/image/bitmap.h"
#include "render/material/two_texture_materials.h"
#include "view/big_mesh/big_mesh.h"

namespace SceneEditor {

namespace {

Core::eConsoleVariable s_textureSpeed("ed_tetSpeed", 300.0f);

eLandEditorTool* CreateTextureTool() { return new eLE_TextureTool(); }
const eLandToolRegistration s_textureTool("texture", &CreateTextureTool);

constexpr uint32_t kTextureLandFormat = 0x152;
constexpr uint32_t kTextureSetFormatBits = 0xF00;

std::string TextureNameWithoutExtension(const std::string& name) {
  return eResourceName::GetPartOf(name, eResourceName::PartNoExtension);
}

// The faces of the cells under the box, ascending and each once. A brush
// covers a few cells of a large land: listing their faces costs what they
// hold, where a mask of the whole mesh cost every step the mesh's size.
void TextureFacesUnder(eBigMesh& mesh, const Box2& box, std::vector<uint32_t>& faces) {
  eBigMesh::eCellRange(mesh, box).ListFaces(faces);
}

// The face's sub-mesh becomes `index`; the removed bit stays. True when
// the word changed.
bool SetTextureFaceMaterial(eBigMesh& mesh, uint32_t face, int32_t index) {
  uint16_t& word = mesh.grid.faceWords[face];
  const auto next =
      static_cast<uint16_t>((word & eBigMesh::FaceRemoved) | (static_cast<uint32_t>(index) & eBigMesh::FaceSubMesh));
  if (next == word) return false;
  word = next;
  return true;
}

// Whether the face's bounding box lies plainly outside the circle: the
// cells under the brush hold many such faces, and this is far cheaper than
// the exact test. The margin keeps every face the exact test could accept.
bool TextureFaceBoxOutside(const Vec3 (&corners)[3], const Vec2& centre, float radius) {
  // Plain comparisons rather than std::min/std::max over lists: this runs
  // for every face of the cells under the brush.
  float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
  for (size_t i = 1; i < 3; ++i) {
    minX = corners[i].x < minX ? corners[i].x : minX;
    maxX = corners[i].x > maxX ? corners[i].x : maxX;
    minY = corners[i].y < minY ? corners[i].y : minY;
    maxY = corners[i].y > maxY ? corners[i].y : maxY;
  }
  const float dx = std::max({minX - centre.x, centre.x - maxX, 0.0f});
  const float dy = std::max({minY - centre.y, centre.y - maxY, 0.0f});
  return dx * dx + dy * dy > radius * radius * 1.001f;
}

}  // namespace

float TextureSpeed() { return s_textureSpeed.GetFloat(); }

// --- Layers --------------------------------------------------------------------------------

std::string eTextureLayer::EntryTexture(const eMultiMesh::eSubMesh& entry, int which) {
  Render::eMaterial* material = entry.material.Get();
  if (!material || which >= material->GetTextureCount()) return std::string();
  const eBitmap* bitmap = material->GetBitmap(which);
  return bitmap ? TextureNameWithoutExtension(bitmap->GetName()) : std::string();
}

eTextureLayer eTextureLayer::FromMaterial(const eMultiMesh::eSubMesh& entry, int32_t index) {
  eTextureLayer layer;
  layer.textures[0] = EntryTexture(entry, 0);
  layer.textures[1] = EntryTexture(entry, 1);
  layer.material = index;
  return layer;
}

bool eTextureLayer::Matches(const eMultiMesh::eSubMesh& entry) const {
  return TextureNameWithoutExtension(textures[0]) == EntryTexture(entry, 0) &&
         TextureNameWithoutExtension(textures[1]) == EntryTexture(entry, 1);
}

std::string eTextureLayer::GetShortName(int which) const {
  const std::string& name = textures[which & 1];
  // The base part ends at the first dot of the last component: a name with
  // two extensions loses both.
  return eResourceName::GetPartOf(eResourceName::GetPartOf(name, eResourceName::PartBase), eResourceName::PartBase);
}

std::string eTextureLayer::Describe() const { return GetShortName(0) + " - " + GetShortName(1); }

// --- The tool ------------------------------------------------------------------------------

eBigMesh* eLE_TextureTool::GetMesh() const { return land_ ? land_->bigMesh : nullptr; }

eTextureLayer* eLE_TextureTool::GetCurrentLayer() {
  return current >= 0 && current < static_cast<int32_t>(layers.size()) ? &layers[static_cast<size_t>(current)]
                                                                       : nullptr;
}

void eLE_TextureTool::OnNewLand(const eLandCreateInfo& info) {
  AppendLayer(info.bitmap, info.bitmap);
  CreateMaterial();
}

void eLE_TextureTool::AppendLayer(const std::string& first, const std::string& second) {
  eTextureLayer layer;
  layer.textures[0] = first;
  layer.textures[1] = second;
  layers.push_back(layer);
  current = static_cast<int32_t>(layers.size()) - 1;
}

void eLE_TextureTool::AddLayer() {
  eTextureLayer layer;
  if (const eTextureLayer* from = GetCurrentLayer()) {
    layer.textures[0] = from->textures[0];
    layer.textures[1] = from->textures[1];
  }
  layers.push_back(layer);
  current = static_cast<int32_t>(layers.size()) - 1;
}

void eLE_TextureTool::DeleteLayer() {
  if (!GetCurrentLayer()) return;
  // The mesh keeps the material and the faces that use it.
  layers.erase(layers.begin() + current);
  if (current >= static_cast<int32_t>(layers.size())) current = static_cast<int32_t>(layers.size()) - 1;
}

std::string eLE_TextureTool::GetTextureTitle(int which) const {
  if (current < 0 || current >= static_cast<int32_t>(layers.size())) return std::string();
  return TextureNameWithoutExtension(layers[static_cast<size_t>(current)].textures[which & 1]);
}

void eLE_TextureTool::CreateMaterial() {
  eTextureLayer* layer = GetCurrentLayer();
  eBigMesh* mesh = GetMesh();
  if (!layer || !mesh) return;
  eMultiMesh::eSubMesh entry;
  entry.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
  entry.info->format = kTextureLandFormat;
  entry.info->flags = kLandMaterialFlags | (layer->textures[1].empty() ? kOneTextureFlag : 0u);
  tRef<Render::eTwoTextureBlendMaterial> material(
      new Render::eTwoTextureBlendMaterial(layer->textures[0], layer->textures[1]), kAdoptRef);
  material->SetBlend(layer->textures[1].empty() ? Render::eMaterial::BlendBlend : Render::eMaterial::BlendNone);
  entry.material = tRef<Render::eMaterial>(material.Get());
  layer->material = mesh->AddSubMesh(entry);
  mesh->changes.refresh = true;
}

void eLE_TextureTool::SetTexture(int which, const std::string& name) {
  eTextureLayer* layer = GetCurrentLayer();
  if (!layer) return;
  which &= 1;
  layer->textures[which] = name;
  eBigMesh* mesh = GetMesh();
  if (layer->material < 0 || !mesh || layer->material >= static_cast<int32_t>(mesh->subMeshes.size())) return;
  eMultiMesh::eSubMesh& entry = mesh->subMeshes[static_cast<size_t>(layer->material)];
  if (!entry.material) {
    eResourceName normal(name);
    normal.Normalize();
    entry.material =
        tRef<Render::eMaterial>(new Render::eTwoTextureBlendMaterial(normal.str(), normal.str()), kAdoptRef);
  }
  entry.material->SetTexture(which, name);
  if (!entry.info) entry.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
  if (entry.material->GetBitmap(0)) {
    const bool second = entry.material->GetTextureCount() > 1 && entry.material->GetBitmap(1) != nullptr;
    entry.material->SetBlend(second ? Render::eMaterial::BlendNone : Render::eMaterial::BlendBlend);
    entry.info->format = kTextureLandFormat;
    entry.info->flags = (entry.info->flags | 0x1000u) & ~kOneTextureFlag;
    if (!second) entry.info->flags |= kOneTextureFlag;
  } else {
    // Without texture 0 the sub-mesh draws untextured, without material.
    entry.info->format &= ~kTextureSetFormatBits;
    entry.material = tRef<Render::eMaterial>();
  }
  if (land_) land_->changedFlags |= eLandContext::kChangedMesh;
  mesh->changes.refresh = true;
}

void eLE_TextureTool::SyncLayers(bool clear, const eBigMesh* mesh) {
  if (clear) {
    layers.clear();
  } else {
    for (eTextureLayer& layer : layers) layer.material = -1;
  }
  const eBigMesh* source = mesh ? mesh : GetMesh();
  if (source) {
    for (size_t k = 0; k < source->subMeshes.size(); ++k) {
      const eMultiMesh::eSubMesh& entry = source->subMeshes[k];
      const int32_t index = mesh ? -1 : static_cast<int32_t>(k);
      const auto match =
          std::find_if(layers.begin(), layers.end(), [&entry](const eTextureLayer& l) { return l.Matches(entry); });
      if (match == layers.end()) {
        layers.push_back(eTextureLayer::FromMaterial(entry, index));
      } else if (match->material == -1 && !mesh) {
        match->material = static_cast<int32_t>(k);
      }
    }
  }
  if (layers.empty()) {
    current = -1;
  } else {
    current = std::clamp(current, 0, static_cast<int32_t>(layers.size()) - 1);
  }
}

// --- Painting ------------------------------------------------------------------------------

bool eLE_TextureTool::ChangesWithinBrush() {
  const eTextureLayer* layer = GetCurrentLayer();
  return layer && layer->material >= 0;
}

void eLE_TextureTool::ApplyBrush(const Vec3& point, const eBrushParams& params) {
  if (!GetCurrentLayer() || !land_) return;
  const Vec3 c = land_->WorldToLand(point);
  ApplyArea(eBoundingCircle2(Vec2(c.x, c.y), radius), params);
}

void eLE_TextureTool::ApplyArea(const eBoundingArea& area, const eBrushParams& params) {
  eBigMesh* target = GetMesh();
  if (!GetCurrentLayer() || !target) return;
  eBigMesh& mesh = *target;
  if (GetCurrentLayer()->material < 0) {
    CreateMaterial();
    if (editor_) editor_->RefreshDecals();
  }
  const int32_t index = GetCurrentLayer()->material;
  const uint32_t faceCount = std::min<uint32_t>(mesh.GetFaceCount(), static_cast<uint32_t>(mesh.grid.faceWords.size()));
  eBoundingCircle2 circle;
  area.GetBoundingCircle(circle);
  bool wordsChanged = false;
  if (params.fill) {
    // A fill: every face's material, no alpha.
    for (uint32_t face = 0; face < faceCount; ++face) wordsChanged |= SetTextureFaceMaterial(mesh, face, index);
  } else if (!(circle.radius > 0.0f)) {
    // A brush without extent touches nothing.
    return;
  } else {
    eBoundingBox2 box;
    area.GetBoundingRect(box);
    const eBigMesh::eCellRange cells(mesh, Box2(box.min, box.max));
    eVideoMesh::eLock lock;
    lock.Init(mesh, kTextureLandFormat);
    const auto vertexCount = static_cast<size_t>(std::max(lock.GetVertexCount(), 0));
    // The marks stay sized to the mesh and are cleared vertex by vertex
    // after the step, so a step costs what the brush covers.
    if (touched_.size() < vertexCount) touched_.resize(vertexCount, 0);
    const size_t listedBefore = mesh.changes.vertices.size();
    const float low = params.sign == -1 ? (1.0f - opacity) * 255.0f : 0.0f;
    const float high = params.sign == -1 ? 255.0f : opacity * 255.0f;
    const float r2 = radius * radius;
    const float speed = TextureSpeed();
    // The faces of the cells under the brush, straight from the cells' lists
    // (a mask or a sorted list of the whole mesh cost more than the step).
    // The order does not matter: a face's word and a vertex's alpha depend
    // on nothing else, and a face met twice would change nothing more.
    for (const tPoint2<int>& cell : cells.cells) {
      if (!mesh.grid.Contains(cell.x, cell.y)) continue;
      for (const uint32_t face : mesh.grid.cells[static_cast<size_t>(mesh.grid.CellIndex(cell.x, cell.y))].faces) {
        if (face >= faceCount) continue;
        Vec3 corners[3];
        mesh.GetTriangle(face, corners);
        if (TextureFaceBoxOutside(corners, circle.centre, circle.radius) ||
            !Triangle::IntersectsCircleXY(corners[0], corners[1], corners[2], circle.centre, circle.radius))
          continue;
        wordsChanged |= SetTextureFaceMaterial(mesh, face, index);
        for (size_t corner = 0; corner < 3; ++corner) {
          const uint32_t v = mesh.indexList[3 * static_cast<size_t>(face) + corner];
          if (v >= vertexCount || touched_[v]) continue;
          touched_[v] = 1;
          mesh.changes.vertices.push_back(v);
          mesh.changes.refresh = true;
          const Vec3& p = corners[corner];
          if (!area.Contains2(Vec2(p.x, p.y))) continue;
          uint8_t* diffuse = lock.GetVertex(static_cast<int32_t>(v)).GetElement(eVideoMesh::eLock::Diffuse);
          if (!diffuse) continue;
          const float d2 = Vec3::DistanceSquaredXY(p, circle.centre);
          const float falloff = r2 > 0.0f ? d2 * (sharpness - 1.0f) / r2 + 1.0f : 1.0f;
          float delta = falloff * intensity * params.amount * speed;
          // A slow step still moves the alpha: each counts at least one.
          if (std::fabs(delta) < 1.0f) delta = delta < -0.00001f ? -1.0f : delta > 0.00001f ? 1.0f : 0.0f;
          const float alpha = std::clamp(static_cast<float>(diffuse[3]) + delta, low, high);
          diffuse[3] = static_cast<uint8_t>(alpha);
        }
      }
    }
    for (size_t i = listedBefore; i < mesh.changes.vertices.size(); ++i) touched_[mesh.changes.vertices[i]] = 0;
  }
  // Faces that changed material are drawn anew; alpha alone refreshes the
  // vertices.
  if (wordsChanged) mesh.changes.rebuilt = true;
  mesh.changes.refresh = true;
}

// --- Pick ----------------------------------------------------------------------------------

void eLE_TextureTool::Pick(const Vec3& point) {
  eBigMesh* target = GetMesh();
  if (!target || !land_) return;
  eBigMesh& mesh = *target;
  const Vec3 p = land_->WorldToLand(point);
  const Vec2 centre(p.x, p.y);
  std::vector<uint32_t>& faces = facesScratch_;
  TextureFacesUnder(mesh, Box2(Vec2(p.x - radius, p.y - radius), Vec2(p.x + radius, p.y + radius)), faces);
  const uint32_t faceCount = std::min<uint32_t>(mesh.GetFaceCount(), static_cast<uint32_t>(mesh.grid.faceWords.size()));
  for (const uint32_t face : faces) {
    if (face >= faceCount) break;
    Vec3 corners[3];
    mesh.GetTriangle(face, corners);
    if (!Triangle::IntersectsCircleXY(corners[0], corners[1], corners[2], centre, 1.0f)) continue;
    const int32_t index = mesh.grid.faceWords[face] & eBigMesh::FaceSubMesh;
    if (index >= static_cast<int32_t>(mesh.subMeshes.size())) return;
    const eMultiMesh::eSubMesh& entry = mesh.subMeshes[static_cast<size_t>(index)];
    for (size_t i = 0; i < layers.size(); ++i) {
      if (!layers[i].Matches(entry)) continue;
      current = static_cast<int32_t>(i);
      return;
    }
    layers.push_back(eTextureLayer::FromMaterial(entry, index));
    current = static_cast<int32_t>(layers.size()) - 1;
    return;
  }
}

}  // namespace SceneEditor
