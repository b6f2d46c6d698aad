// The grass manager's drawing side: model templates, clusters of 20 x 20
// cells with their GPU meshes, the visible set rebuilt when the camera
// changes, and the draw.
//
// A cluster's vertices are transformed and lit once, when it is built; what
// changes with the camera is only which cells are drawn and in which order,
// so each camera change re-sorts the cells of the visible clusters and
// uploads their indices, and a still camera costs one primitive per mesh.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "core/service.h"
#include "device/key_code.h"
#include "device/keyboard.h"
#include "entity/entity.h"
#include "entity/files/descriptions.h"
#include "math/frustum.h"
#include "math/rotation.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/image/bitmap.h"
#include "render/image/bitmap_manager.h"
#include "render/layer_registry.h"
#include "render/light_selection.h"
#include "render/pass_state.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "render/surface.h"
#include "render/video_settings.h"
#include "scene/camera/clip_regions.h"
#include "scene/environment/environment.h"
#include "scene/grass/grass.h"
#include "scene/grass/grass_draw.h"
#include "scene/terrain/territory.h"
#include "view/line_mesh.h"
#include "view/mesh/multi_mesh.h"
#include "view/poly_view.h"

namespace Scene::Grass {

namespace {

// World units. RebuildVisibleSet squares it and compares it with squared distances, so no root is
// needed; 800 units reach 40 cells of 20 units. It is read only when the visible set is rebuilt.
Core::eConsoleVariable r_grassDistance("r_grassDistance", 800.0f);
// Non-zero draws blended on the alpha layer with cells sorted far to near; zero draws alpha-tested
// with cells sorted near to far. Render reads it on each draw, the sort only when the visible set
// is rebuilt.
Core::eConsoleVariable r_grassBlend("r_grassBlend", 1);
Core::eConsoleVariable r_grassCull("r_grassCull", 0);
Core::eConsoleVariable r_grassShowClusters("r_grassShowClusters", 0);
// The first mip level whose alpha is cleared when a grass material is made: with 2, levels 0 and 1
// keep theirs.
Core::eConsoleVariable r_grassTransparentMIP("r_grassTransparentMIP", 2);

constexpr float kGrassTwoPi = 6.28318530717958647692f;
// Two cells of 20 units. The sphere sits at the cell's centre, so a model that reaches past its
// cell stays drawn while that centre is slightly outside the frustum.
constexpr float kCellSphereRadius = 40.0f;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kHighlightRed = 0xFFFF0000;
// Room for 256 cluster boxes of 12 edges each.
constexpr int32_t kClusterBoxLines = 12 * 256;

Vec3 GrassOffset(const Vec3& a, const Vec3& b) { return Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }

float GrassDistanceSq(const Vec3& a, const Vec3& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

float GrassTerrainHeight(const Vec3& point) {
  return Scene::GetCurrentTerritory() ? Scene::GetTerrainHeight(point) : 0.0f;
}

Vec3 GrassTerrainNormal(const Vec3& point) {
  Vec3 normal = Vec3::UnitZ;
  if (Scene::GetCurrentTerritory()) Scene::GetTerrainNormal(normal, point);
  return normal;
}

// The common texture of the grass: the page of the group "grass".
Render::eSurface* GrassPage() {
  static const eTag kGroup("grass");
  for (const Bitmap::eCommonPage& page : Bitmap::GetCommonPages()) {
    if (page.group == kGroup && page.surface) return page.surface;
  }
  return nullptr;
}

// Where a part's texture lies on the common texture: u' = u * scale + offset.
struct eUvFrame {
  float scaleU = 1.0f;
  float scaleV = 1.0f;
  float offsetU = 0.0f;
  float offsetV = 0.0f;
};

eUvFrame UvFrameOf(Render::eMaterial* material) {
  eUvFrame frame;
  eBitmap* bitmap = material ? material->GetBitmap(0) : nullptr;
  if (!bitmap || !(bitmap->GetFlags() & eBitmap::CommonTexture) || bitmap->GetFrames().empty()) return frame;
  const Render::eSurface* page = bitmap->GetTexture();
  if (!page || page->GetActualSize().x <= 0 || page->GetActualSize().y <= 0) return frame;
  const Rect& rect = bitmap->GetFrames()[0].rect;
  const float width = static_cast<float>(page->GetActualSize().x);
  const float height = static_cast<float>(page->GetActualSize().y);
  frame.scaleU = static_cast<float>(rect.right - rect.left) / width;
  frame.scaleV = static_cast<float>(rect.bottom - rect.top) / height;
  frame.offsetU = static_cast<float>(rect.left) / width;
  frame.offsetV = static_cast<float>(rect.top) / height;
  return frame;
}

// Copied bytewise because an attribute's offset in the vertex buffer need not suit a float
// pointer.
float ReadGrassFloatAt(const uint8_t* p) {
  float value;
  std::memcpy(&value, p, 4);
  return value;
}

// Appends one sub-mesh of a poly view's mesh, its positions through the
// part's matrix; the height weights are set once the model's box is known.
void AppendSubMesh(eModelTemplate& model, std::vector<float>& ownZ, const eMultiMesh& mesh,
                   const eMultiMesh::eSubMesh& sub, const uint8_t* vertices, const uint16_t* indices,
                   const Mat34& matrix) {
  const eMultiMesh::eSMInfo& info = *sub.info;
  eVideoMesh::eLock layout;
  layout.SetFormat(mesh.stride, info.format);
  const uint8_t positionAt = layout.GetOffset(eVideoMesh::eLock::Position);
  const uint8_t colourAt = layout.GetOffset(eVideoMesh::eLock::Diffuse);
  const uint8_t uvAt = layout.GetOffset(eVideoMesh::eLock::TexCoord0);
  if (positionAt == eVideoMesh::eLock::Absent) return;
  const eUvFrame frame = UvFrameOf(sub.material.Get());
  // Maps a mesh vertex to its place in the template, so a vertex shared by several triangles is
  // copied once. The map lasts for one sub-mesh only: a vertex used by two sub-meshes must be
  // copied for each, since their texture frames can differ.
  std::map<uint16_t, uint16_t> placed;
  const size_t first = static_cast<size_t>(info.firstTriangle) * 3;
  const size_t count = static_cast<size_t>(info.triangleCount) * 3;
  for (size_t i = first; i < first + count; ++i) {
    const uint16_t index = indices[i];
    if (index >= mesh.vertexCount) return;  // the loader refuses such meshes; never read past the buffer
    auto found = placed.find(index);
    if (found == placed.end()) {
      // Keeps each template index within 16 bits and lets a whole template fit into a single
      // cluster part.
      if (model.vertices.size() >= static_cast<size_t>(kMaxMeshVertices)) return;
      const uint8_t* v = vertices + static_cast<size_t>(index) * static_cast<size_t>(mesh.stride);
      eVertex vertex;
      const Vec3 own(ReadGrassFloatAt(v + positionAt), ReadGrassFloatAt(v + positionAt + 4),
                     ReadGrassFloatAt(v + positionAt + 8));
      TransformPoint(vertex.position, own, matrix);
      if (colourAt != eVideoMesh::eLock::Absent) std::memcpy(&vertex.colour, v + colourAt, 4);
      if (uvAt != eVideoMesh::eLock::Absent) {
        vertex.u = ReadGrassFloatAt(v + uvAt) * frame.scaleU + frame.offsetU;
        vertex.v = ReadGrassFloatAt(v + uvAt + 4) * frame.scaleV + frame.offsetV;
      }
      found = placed.emplace(index, static_cast<uint16_t>(model.vertices.size())).first;
      model.vertices.push_back(vertex);
      // The z before the bone's matrix, pushed together with the vertex so that both lists stay
      // index for index; MakeTemplate reads them side by side.
      ownZ.push_back(own.z);
    }
    model.indices.push_back(found->second);
  }
  model.triangleCount += static_cast<int32_t>(info.triangleCount);
}

// Walks the bone tree depth first and takes only poly views of level of detail 0 with 16-bit
// indices. The matrix leads from this bone to model space. The caller passes the identity for the
// root, so the root's own local matrix plays no part.
void AppendBone(eModelTemplate& model, std::vector<float>& ownZ, eBone& bone, const Mat34& matrix) {
  for (const ViewEntry& entry : bone.GetViews()) {
    auto* view = dynamic_cast<ePolyView*>(entry.view.Get());
    eMultiMesh* mesh = view ? view->GetMesh() : nullptr;
    if (!mesh || entry.lodLevel != 0 || mesh->GetIndexSize() != 2) continue;
    auto* vertices = static_cast<uint8_t*>(mesh->LockVertices(eVideoMesh::LockRead, 0, 0));
    if (!vertices) continue;
    auto* indices = static_cast<uint16_t*>(mesh->LockIndices(eVideoMesh::LockRead, 0, 0));
    if (indices) {
      for (const eMultiMesh::eSubMesh& sub : mesh->subMeshes) {
        if (!sub.info || sub.info->triangleCount == 0) continue;
        // The sub-mesh's index range is checked before anything is read: first triangle 10 with 5
        // triangles ends at index 45, so the mesh must hold at least 45 indices.
        const size_t end = (static_cast<size_t>(sub.info->firstTriangle) + sub.info->triangleCount) * 3;
        if (end > static_cast<size_t>(mesh->indexCount)) continue;
        AppendSubMesh(model, ownZ, *mesh, sub, vertices, indices, matrix);
      }
      mesh->UnlockIndices();
    }
    mesh->UnlockVertices();
  }
  for (const tRef<eBone>& child : bone.GetChildren()) {
    Mat34 childMatrix;
    MultiplyMat34(childMatrix, child->GetLocalMatrix(), matrix);
    AppendBone(model, ownZ, *child, childMatrix);
  }
}

// The template of a model: its prototype's skeleton (a private copy when a
// texture modifier changes it) flattened into model-space vertices.
std::shared_ptr<eModelTemplate> MakeTemplate(const eModel& model) {
  // The result is never null. An unknown description or a model without usable meshes gives an
  // empty template, which TemplateOf keeps like any other, so the lookup is not repeated for each
  // cell; BuildCluster passes over such cells.
  auto made = std::make_shared<eModelTemplate>();
  eEntity* prototype = Entity::Raw::GetPrototype(model.description);
  eSkeleton* skeleton = prototype ? prototype->GetSkeleton() : nullptr;
  if (!skeleton) return made;
  made->model = skeleton->Instance(model.texMod.IsEmpty() ? 0u : eResource::CopyFlag);
  auto* root = static_cast<eSkeleton*>(made->model.Get());
  if (!model.texMod.IsEmpty()) root->SetTexMod(model.texMod, true);
  std::vector<float> ownZ;
  AppendBone(*made, ownZ, *root, Mat34::Identity);
  if (made->vertices.empty()) return made;
  // Starts from the first vertex rather than from a default box, which could pull the origin into
  // the bounds.
  made->bounds = Box3(made->vertices[0].position, made->vertices[0].position);
  for (const eVertex& vertex : made->vertices) made->bounds.Extend(vertex.position);
  const float top = made->bounds.max.z;
  // With the box's top at 40, a vertex whose own z is 10 gets weight 0.25. A top at or below zero
  // gives weight 0 throughout and avoids the division.
  for (size_t i = 0; i < made->vertices.size(); ++i) made->vertices[i].heightWeight = top > 0.0f ? ownZ[i] / top : 0.0f;
  return made;
}

// Decodes a cell's word: 0x08402003 holds grass of pattern 3, variant 2, with turn byte 0x40. Null
// means the pattern or variant number lies outside the current lists. The template is made on
// first use and stays owned by the pattern list, so the pointer must not be kept past DropDrawing
// or a change of the patterns.
const eModelTemplate* TemplateOf(uint32_t word) {
  std::vector<ePattern>& patterns = EditPatterns();
  const uint32_t pattern = word & kPatternMask;
  if (pattern >= patterns.size()) return nullptr;
  std::vector<eModel>& models = patterns[pattern].models;
  const uint32_t variant = (word & kVariantMask) >> kVariantShift;
  if (variant >= models.size()) return nullptr;
  eModel& model = models[variant];
  if (!model.model) model.model = MakeTemplate(model);
  return model.model.get();
}

int16_t TruncatedHeight(float height) {
  // The negated comparison also catches NaN, so the cast below only sees values an int16_t can
  // hold. The cast cuts toward zero: 12.9 becomes 12 and -12.9 becomes -12.
  if (!(height > -32768.0f)) return -32768;
  if (height > 32767.0f) return 32767;
  return static_cast<int16_t>(height);
}

}  // namespace

// --- The mesh and the material ----------------------------------------------------------

eGrassMesh::eGrassMesh() : eVideoMesh(false, false) {}

eGrassMaterial::eGrassMaterial() {
  SetVertexMode(VertexWindGlobal);
  UpdateModeFlags();
}

uint16_t eGrassMaterial::GetShaderKey(uint32_t requestBits) const {
  // The kind fills the high byte and the base's feature bits the low one: base bits 0x25 give
  // 0x0B25. The mask keeps higher bits of the base's key from altering the kind.
  return static_cast<uint16_t>((kGrassKind << 8) | (eMaterial::GetShaderKey(requestBits) & 0xFF));
}

void eGrassMaterial::BeginPass(int pass, const Render::ePrimitive& primitive) {
  // The base goes first because the filters set below must override whatever it chose.
  eMaterial::BeginPass(pass, primitive);
  Render::eDevice* device = Render::GetDevice();
  if (!device) return;
  device->SetSamplerState(0, D3D9::SAMP_MAGFILTER, D3D9::TEXF_LINEAR);
  device->SetSamplerState(0, D3D9::SAMP_MINFILTER, D3D9::TEXF_LINEAR);
  device->SetSamplerState(0, D3D9::SAMP_MIPFILTER, D3D9::TEXF_LINEAR);
  // Once per material use is enough, as the register keeps its value through later passes.
  if (pass == 0) UploadSway(Scene::Environment::GetWindSway(), Core::GetTime());
}

void eGrassMaterial::UploadSway(float amplitude, int32_t gameMilliseconds) {
  Render::eDevice* device = Render::GetDevice();
  if (!device) return;
  // The whole cycles are removed in double precision before narrowing to float, so the sway stays
  // smooth after hours of game time. At 5000 ms the cycle is 1.25, the fraction 0.25 and the phase
  // a quarter turn, about 1.571.
  const double cycle = static_cast<double>(gameMilliseconds) / 4000.0;
  const float phase = kGrassTwoPi * static_cast<float>(cycle - std::floor(cycle));
  const float sway[4] = {amplitude * 0.4f, amplitude * 0.91f, phase, 0.0f};
  device->SetVertexShaderConstantF(16, sway, 1);
}

// Works from the smallest level up to the first one asked for. With 10 levels and first = 2 it
// handles levels 9 to 2 and returns 8 if each could be changed. A negative first counts as 0, and
// one past the last level changes nothing. A level that cannot be described or locked is left out
// of the count, and anything but a two-dimensional texture gives 0.
int32_t ClearAlphaFromLevel(D3D9::eBaseTexture9* base, int32_t first) {
  auto* texture = dynamic_cast<D3D9::eTexture9*>(base);
  if (!texture) return 0;
  const int32_t levels = static_cast<int32_t>(texture->GetLevelCount());
  int32_t changed = 0;
  for (int32_t level = levels - 1; level >= std::max(first, 0); --level) {
    D3D9::eSurfaceDesc desc;
    if (texture->GetLevelDesc(static_cast<uint32_t>(level), desc) != D3D9::OK) continue;
    const bool blocks = desc.format == D3D9::FMT_DXT3 || desc.format == D3D9::FMT_DXT5;
    uint32_t texelBytes = 0;
    uint32_t alphaMask = 0;
    switch (desc.format) {
      case D3D9::FMT_A8R8G8B8:
        texelBytes = 4;
        alphaMask = 0xFF000000;
        break;
      case D3D9::FMT_A4R4G4B4:
        texelBytes = 2;
        alphaMask = 0xF000;
        break;
      case D3D9::FMT_A1R5G5B5:
        texelBytes = 2;
        alphaMask = 0x8000;
        break;
      default:
        // This continue belongs to the level loop, not the switch: a level without alpha is left
        // before it is locked.
        if (!blocks) continue;
    }
    D3D9::eLockedRect locked;
    if (texture->LockRect(static_cast<uint32_t>(level), locked, nullptr, 0) != D3D9::OK || !locked.bits) continue;
    auto* bits = static_cast<uint8_t*>(locked.bits);
    if (blocks) {
      // Each 4 x 4 block starts with 8 bytes of alpha: for DXT3 the texels'
      // own alphas, for DXT5 two end points and their indices, all 0.
      const uint32_t rows = (desc.height + 3) / 4;
      // Rounded up, because even a 2 x 2 level occupies one whole block: (2 + 3) / 4 = 1. For
      // these formats the pitch is the step between rows of blocks, not rows of texels.
      const uint32_t columns = (desc.width + 3) / 4;
      for (uint32_t row = 0; row < rows; ++row) {
        uint8_t* block = bits + static_cast<size_t>(row) * static_cast<size_t>(locked.pitch);
        // A block is 16 bytes; its last 8 hold the colours and stay as they are.
        for (uint32_t column = 0; column < columns; ++column) std::memset(block + column * 16u, 0, 8);
      }
    } else {
      for (uint32_t y = 0; y < desc.height; ++y) {
        uint8_t* row = bits + static_cast<size_t>(y) * static_cast<size_t>(locked.pitch);
        for (uint32_t x = 0; x < desc.width; ++x) {
          uint8_t* texel = row + static_cast<size_t>(x) * texelBytes;
          // Starts at zero so that a 2-byte texel fills only the low half, where the 16-bit masks
          // apply: 0xF7A3 in A4R4G4B4 becomes 0x07A3.
          uint32_t value = 0;
          std::memcpy(&value, texel, texelBytes);
          value &= ~alphaMask;
          std::memcpy(texel, &value, texelBytes);
        }
      }
    }
    texture->UnlockRect(static_cast<uint32_t>(level));
    ++changed;
  }
  return changed;
}

// --- The manager's drawing side ---------------------------------------------------------

namespace {

// The alpha is cleared in the common texture itself, not in a copy, so whatever else draws from
// that page sees the change too.
tRef<eGrassMaterial> GrassMaterialOver(Render::eSurface* page) {
  tRef<eGrassMaterial> material(new eGrassMaterial(), kAdoptRef);
  material->SetSurface(tRef<Render::eSurface>(page));
  if (material->GetVertexMode() != Render::eMaterial::VertexWindGlobal) {
    material->SetVertexMode(Render::eMaterial::VertexWindGlobal);
  }
  material->UpdateModeFlags();
  // The smallest levels are seen only from afar, where grass should fade
  // rather than turn into a coloured haze.
  ClearAlphaFromLevel(page->GetTexture(), r_grassTransparentMIP.GetInt());
  return material;
}

}  // namespace

// Drops all that is derived from the cells and leaves the cells alone. The visible list holds
// indices into the cluster grid, so both must go together. Templates go too because their texture
// coordinates are already mapped onto the old page; they live in the shared pattern list and are
// made again on demand. The zero cluster size and the forced rebuild make the next draw build
// everything anew.
void eManager::DropDrawing() {
  clusters_.clear();
  clusterX0_ = clusterY0_ = clusterWidth_ = clusterHeight_ = 0;
  visible_.clear();
  for (ePattern& pattern : EditPatterns()) {
    for (eModel& model : pattern.models) model.model.reset();
  }
  material_.Reset();
  clusterBoxes_.Reset();
  cameraChanges_ = kForceRebuild;
}

void eManager::InitMaterial() {
  if (GetPatterns().empty()) {
    ERROR_WARNING("Empty grass pattern map!");
    return;
  }
  Render::eSurface* page = GrassPage();
  if (!page) {
    ERROR_WARNING("No 'grass' common texture found! Grass will NOT be painted.");
    // Harsher than Render, which on a missing page drops only the drawing and keeps the cells.
    Clear();
    return;
  }
  material_ = GrassMaterialOver(page);
  // A caller that needs another cell size has to set it after this call.
  cellSize_ = 20.0f;
}

// Takes absolute cluster coordinates, which may be negative, and turns them into a row-major
// index. With the grid starting at (-2, 1) and 5 clusters wide, cluster (0, 3) is column 2 of row
// 2, index 12.
eCluster* eManager::ClusterAt(int32_t clusterX, int32_t clusterY) {
  const int32_t x = clusterX - clusterX0_;
  const int32_t y = clusterY - clusterY0_;
  if (x < 0 || y < 0 || x >= clusterWidth_ || y >= clusterHeight_) return nullptr;
  return clusters_[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(clusterWidth_)].get();
}

const eCluster* eManager::ClusterAt(int32_t clusterX, int32_t clusterY) const {
  // The lookup itself changes nothing, so casting const away here alters no state.
  return const_cast<eManager*>(this)->ClusterAt(clusterX, clusterY);
}

// Expects UpdateArea to have set valid and the cell rectangle. It lays out the cells in system
// memory first, since the mesh sizes are known only at the end, then creates and fills one mesh
// per part. The new parts have a triangle count of 0 and draw nothing until RebuildVisibleSet
// uploads their indices.
void eManager::BuildCluster(eCluster& cluster, int32_t clusterX, int32_t clusterY) {
  (void)clusterX;
  (void)clusterY;
  cluster.parts.clear();
  cluster.drawOrder.clear();
  std::vector<eClusterCell>& cells = cluster.built;
  cells.clear();
  if (!cluster.valid) return;
  std::vector<std::vector<eVertex>> vertices;
  bool first = true;
  for (int32_t y = cluster.cells.y0; y < cluster.cells.y1; ++y) {
    for (int32_t x = cluster.cells.x0; x < cluster.cells.x1; ++x) {
      const uint32_t word = GetCell(x, y);
      if (!(word & kHasGrass)) continue;
      const eModelTemplate* model = TemplateOf(word);
      if (!model || model->vertices.empty()) continue;
      Vec3 centre = GetCellCentre(x, y);
      const float height = GrassTerrainHeight(centre);
      // The stored height spares RebuildVisibleSet a terrain query for each cell. It is truncated
      // and serves only distance and visibility; the vertices below use the full value.
      heights_[static_cast<size_t>(x - x0_) + static_cast<size_t>(y - y0_) * static_cast<size_t>(width_)] =
          TruncatedHeight(height);
      centre.z = height;
      const Box3 moved(GrassOffset(model->bounds.min, centre), GrassOffset(model->bounds.max, centre));
      if (first) {
        cluster.bounds = moved;
        first = false;
      } else {
        cluster.bounds.Merge(moved);
      }
      // The turn byte spans the full circle in 255 steps: 51 is 72 degrees, and 0 and 255 face the
      // same way.
      const float angle = static_cast<float>((word & kRotationMask) >> kRotationShift) * kGrassTwoPi / 255.0f;
      // The z component is the cosine of a quarter turn, practically 0, so the direction is
      // horizontal; the terrain normal then tilts the model with the slope.
      const Vec3 direction(std::cos(angle), std::sin(angle), std::cos(kGrassTwoPi / 4.0f));
      const Vec3 normal = GrassTerrainNormal(centre);
      Mat34 placement = Mat34::Identity;
      Mat3 basis;
      BuildBasisFromDirection(basis, normal, direction);
      static_cast<Mat3&>(placement) = basis;
      placement.T = centre;
      const float dx = 10000.0f - centre.x;
      const float dy = 10000.0f - centre.y;
      // One phase for the whole cell, so its model sways as one piece. It follows the distance to
      // the point (10000, 10000): 1000 units away gives sin(10), about -0.544. The wave repeats
      // every 628 units or so, about 31 cells, which keeps neighbours nearly in step.
      const float phase = std::sin(std::sqrt(dx * dx + dy * dy) * 0.01f);

      // 16-bit indices reach 65,535 vertices: a cluster past that starts
      // another mesh.
      if (cluster.parts.empty() ||
          cluster.parts.back().vertexCount + static_cast<int32_t>(model->vertices.size()) > kMaxMeshVertices) {
        // Parts and vertex lists grow together, so entry i of one belongs to entry i of the other
        // when the meshes are filled. For example, 65,000 vertices plus a model of 600 would pass
        // the limit and open a new part.
        cluster.parts.emplace_back();
        vertices.emplace_back();
      }
      eClusterPart& part = cluster.parts.back();
      std::vector<eVertex>& out = vertices.back();
      const auto base = static_cast<uint32_t>(part.vertexCount);
      for (const eVertex& source : model->vertices) {
        eVertex vertex = source;
        TransformPoint(vertex.position, source.position, placement);
        vertex.phase = phase;
        // Lit at the vertex's place on the map with the terrain's normal there, so the blades take
        // the shading of the ground beneath them. The colour is fixed until the cluster is built
        // again.
        Render::LightColourAt(vertex.colour, vertex.position, GrassTerrainNormal(vertex.position), false, false);
        out.push_back(vertex);
      }
      part.vertexCount += static_cast<int32_t>(model->vertices.size());
      // Recorded before the indices are appended, because the current size of the list is where
      // this cell's range begins.
      eClusterCell cell{x, y, static_cast<int32_t>(cluster.parts.size()) - 1, static_cast<int32_t>(part.indices.size()),
                        static_cast<int32_t>(model->indices.size())};
      for (const uint16_t index : model->indices) part.indices.push_back(static_cast<uint16_t>(base + index));
      cells.push_back(cell);
    }
  }
  // Reached when the last grass of a cluster is gone. Marking it invalid lets UpdateArea start a
  // fresh cell rectangle when grass returns.
  if (cells.empty()) {
    cluster.valid = false;
    cluster.parts.clear();
    return;
  }
  for (size_t i = 0; i < cluster.parts.size(); ++i) {
    eClusterPart& part = cluster.parts[i];
    part.mesh = tRef<eGrassMesh>(new eGrassMesh(), kAdoptRef);
    // The index buffer has room for every cell of the part, so any visible selection fits without
    // creating the mesh again.
    part.mesh->Create(kVertexFormat, part.vertexCount, static_cast<int32_t>(part.indices.size()));
    if (void* locked = part.mesh->LockVertices(eVideoMesh::LockWrite, 0, 0)) {
      std::memcpy(locked, vertices[i].data(), vertices[i].size() * sizeof(eVertex));
      part.mesh->UnlockVertices();
    }
  }
  const Vec3& low = cluster.bounds.min;
  const Vec3& high = cluster.bounds.max;
  cluster.centre = Vec3((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f);
}

void eManager::UpdateArea(const eCellRect& requested) {
  eCellRect rect = requested;
  if (clusterWidth_ <= 0 || clusterHeight_ <= 0) {
    rect = GetGrid();
    if (width_ <= 0 || height_ <= 0) return;
    clusterX0_ = ClusterOf(x0_);
    clusterY0_ = ClusterOf(y0_);
    // Counts from the cluster of the first cell to that of the last one, inclusive. Clusters are
    // aligned to multiples of 20, not to the grid's corner: cells -5 to 24 touch clusters -1, 0
    // and 1, so the width is 3.
    clusterWidth_ = ClusterOf(x0_ + width_ - 1) - clusterX0_ + 1;
    clusterHeight_ = ClusterOf(y0_ + height_ - 1) - clusterY0_ + 1;
    clusters_.clear();
    clusters_.reserve(static_cast<size_t>(clusterWidth_) * static_cast<size_t>(clusterHeight_));
    for (int32_t i = 0; i < clusterWidth_ * clusterHeight_; ++i) clusters_.push_back(std::make_unique<eCluster>());
  }
  rect.x0 = std::max(rect.x0, x0_);
  rect.y0 = std::max(rect.y0, y0_);
  rect.x1 = std::min(rect.x1, x0_ + width_);
  rect.y1 = std::min(rect.y1, y0_ + height_);
  if (rect.x1 <= rect.x0 || rect.y1 <= rect.y0) return;
  for (int32_t y = rect.y0; y < rect.y1; ++y) {
    for (int32_t x = rect.x0; x < rect.x1; ++x) {
      if (!(GetCell(x, y) & kHasGrass)) continue;
      eCluster* cluster = ClusterAt(ClusterOf(x), ClusterOf(y));
      if (!cluster) continue;
      if (!cluster->valid) {
        cluster->valid = true;
        cluster->cells = {x, y, x + 1, y + 1};
      } else {
        // The rectangle of a valid cluster only grows here, as it must still cover grass outside
        // the requested area. Cells emptied since cost little, because BuildCluster tests each
        // word again.
        cluster->cells.x0 = std::min(cluster->cells.x0, x);
        cluster->cells.y0 = std::min(cluster->cells.y0, y);
        cluster->cells.x1 = std::max(cluster->cells.x1, x + 1);
        cluster->cells.y1 = std::max(cluster->cells.y1, y + 1);
      }
    }
  }
  // Clusters in the area are rebuilt even if the loop above found no grass in them; that is how
  // erased cells leave the meshes. The end is exclusive, so x1 = 20 stops at cluster 0 and x1 = 21
  // includes cluster 1.
  const int32_t cx1 = std::min(ClusterOf(rect.x1 - 1), clusterX0_ + clusterWidth_ - 1);
  const int32_t cy1 = std::min(ClusterOf(rect.y1 - 1), clusterY0_ + clusterHeight_ - 1);
  for (int32_t cy = std::max(ClusterOf(rect.y0), clusterY0_); cy <= cy1; ++cy) {
    for (int32_t cx = std::max(ClusterOf(rect.x0), clusterX0_); cx <= cx1; ++cx) {
      if (eCluster* cluster = ClusterAt(cx, cy)) BuildCluster(*cluster, cx, cy);
    }
  }
  // The rebuilt parts have no triangles to draw yet, so the visible set must be made again even
  // under a still camera.
  cameraChanges_ = kForceRebuild;
}

void eManager::RebuildVisibleSet(int32_t changes) {
  if (clusterWidth_ <= 0 || clusterHeight_ <= 0) UpdateArea(GetGrid());
  // Must follow UpdateArea, which resets the counter to kForceRebuild; stored earlier it would be
  // lost and the next draw would rebuild again.
  cameraChanges_ = changes;
  ++rebuilds_;
  const eCamera& camera = eCamera::Perspective();
  const eFrustum& frustum = camera.GetFrustum();
  const Vec3& eye = camera.GetEye();
  const float range = r_grassDistance.GetFloat();
  const float rangeSq = range * range;
  // The editing view lifts only the distance limit; the frustum tests still apply.
  const bool everywhere = IsEditingView();
  const bool farToNear = r_grassBlend.GetInt() != 0;

  visible_.clear();
  for (size_t i = 0; i < clusters_.size(); ++i) {
    const eCluster& cluster = *clusters_[i];
    // The distance first: it is far cheaper than the frustum's exact test.
    if (!cluster.valid) continue;
    if (!everywhere && !(Box3::DistanceSquared(cluster.bounds, eye) < rangeSq)) continue;
    if (!frustum.IntersectsBox(cluster.bounds)) continue;
    visible_.push_back({static_cast<int32_t>(i), GrassDistanceSq(cluster.centre, eye)});
  }

  struct eDrawnCell {
    float distanceSq;
    const eClusterCell* cell;
  };
  // Reused from cluster to cluster to save allocations. The entries point into the cluster's built
  // list, which must not change before the indices are copied.
  std::vector<eDrawnCell> drawn;
  for (const eVisible& visible : visible_) {
    eCluster& cluster = *clusters_[static_cast<size_t>(visible.cluster)];
    cluster.drawOrder.clear();
    drawn.clear();
    for (const eClusterCell& cell : cluster.built) {
      Vec3 at = GetCellCentre(cell.x, cell.y);
      at.z = static_cast<float>(GetCellHeight(cell.x, cell.y));
      const float distanceSq = GrassDistanceSq(at, eye);
      if (!everywhere && !(distanceSq < rangeSq)) continue;
      if (!frustum.IntersectsSphere(at, kCellSphereRadius)) continue;
      drawn.push_back({distanceSq, &cell});
    }
    // Squared distances sort as the distances do: 100, 900 and 400 are drawn as 900, 400, 100 when
    // blending. Stability keeps cells at equal distance in build order, so the result does not
    // vary between rebuilds.
    std::stable_sort(drawn.begin(), drawn.end(), [farToNear](const eDrawnCell& a, const eDrawnCell& b) {
      return farToNear ? a.distanceSq > b.distanceSq : a.distanceSq < b.distanceSq;
    });
    for (size_t p = 0; p < cluster.parts.size(); ++p) {
      eClusterPart& part = cluster.parts[p];
      // Zeroed first so that Render passes over a part with no visible cell or one whose index
      // buffer could not be locked.
      part.triangleCount = 0;
      int32_t count = 0;
      for (const eDrawnCell& cell : drawn)
        count += cell.cell->part == static_cast<int32_t>(p) ? cell.cell->indexCount : 0;
      if (count == 0) continue;
      auto* indices = static_cast<uint16_t*>(part.mesh->LockIndices(eVideoMesh::LockWrite, 0, count));
      if (!indices) continue;
      int32_t written = 0;
      for (const eDrawnCell& cell : drawn) {
        if (cell.cell->part != static_cast<int32_t>(p)) continue;
        // Each cell's indices are copied as one run from the copy in system memory. They already
        // count from the start of the part's vertices, so their order can change without touching
        // the vertex buffer.
        std::memcpy(indices + written, part.indices.data() + cell.cell->firstIndex,
                    static_cast<size_t>(cell.cell->indexCount) * sizeof(uint16_t));
        written += cell.cell->indexCount;
      }
      part.mesh->UnlockIndices();
      part.triangleCount = written / 3;
    }
    for (const eDrawnCell& cell : drawn) cluster.drawOrder.emplace_back(cell.cell->x, cell.cell->y);
  }
}

void eManager::Render(Render::eContext& context) {
  if (width_ <= 0 || height_ <= 0 || !Render::VideoSettings().grassEnabled) return;
  // The common textures may come after the grass file was read, or be built
  // again (the pages and their packing change): the material follows the
  // page, and the models' texture frames are taken again from the new one.
  // The cells stay whatever happens.
  Render::eSurface* page = GrassPage();
  if (!material_ || material_->GetSurface(0) != page) {
    // The test avoids dropping again on each draw while the page is missing. After a drop the
    // counter is kForceRebuild, so if a page exists this same call goes on to rebuild the
    // clusters.
    if (material_ || !clusters_.empty()) DropDrawing();
    if (!page || GetPatterns().empty()) return;
    material_ = GrassMaterialOver(page);
  }
  // Grass neither casts shadows nor shows in the fog-of-war pass.
  if (!(Render::GetPassMask() & Render::PASS_NORMAL)) return;
  const eCamera& camera = eCamera::Perspective();
  const int32_t changes = camera.GetViewChangeCount();
  if (changes != cameraChanges_) RebuildVisibleSet(changes);

  const bool blended = r_grassBlend.GetInt() != 0;
  material_->SetBlend(blended ? Render::eMaterial::BlendBlend : Render::eMaterial::BlendTest);
  // Shift must be the only modifier held; together with another one nothing is highlighted.
  const bool highlighted = IsEditingView() && Device::Input::Keyboard().GetModifiers() == Device::Input::kShift;
  const bool boxes = r_grassShowClusters.GetInt() != 0;
  if (boxes && !clusterBoxes_) {
    clusterBoxes_ = tRef<eLineMesh>(new eLineMesh(kClusterBoxLines, Render::LAYER_DEBUG), kAdoptRef);
  }
  for (const eVisible& visible : visible_) {
    const eCluster& cluster = *clusters_[static_cast<size_t>(visible.cluster)];
    uint32_t request = Render::eMaterial::KeyVertexColour;
    uint16_t flags = r_grassCull.GetInt() != 0 ? Render::ePrimitive::CullCCW : 0;
    uint32_t colour = kWhite;
    if (highlighted) {
      request |= Render::eMaterial::KeyColourTint | Render::eMaterial::KeyAlphaTint;
      flags |= Render::ePrimitive::TextureFactor;
      colour = kHighlightRed;
    }
    // Beyond the current player's camera limits the grass fades as the
    // ground does.
    if (Scene::IsOutsidePatherArea(cluster.bounds)) request |= 0x20;
    const float depth = std::clamp(camera.GetDepth(cluster.centre), 0.0f, 1.0f);
    for (const eClusterPart& part : cluster.parts) {
      if (part.triangleCount <= 0) continue;
      auto* primitive = new Render::ePrimitive();
      primitive->layer = blended ? Render::LAYER_ALPHA : Render::LAYER_ENTITY_ALPHATEST;
      primitive->mesh = part.mesh;
      primitive->SetMaterial(material_.Get());
      primitive->firstPrimitive = 0;
      primitive->primitiveCount = part.triangleCount;
      primitive->minVertex = 0;
      // The part's full vertex count, because the visible cells may refer to vertices anywhere in
      // the buffer.
      primitive->vertexCount = part.vertexCount;
      primitive->vertexFormat = kVertexFormat;
      // The clamp above keeps the product within 16 bits; a depth of 0.25 gives 16383. Parts of
      // one cluster share the key, as it comes from the cluster's centre.
      primitive->depthKey = static_cast<uint16_t>(depth * 65535.0f);
      primitive->flags = flags;
      primitive->colour = colour;
      // Taken after SetBlend above, so the key is asked of the material in the state it is drawn
      // with.
      primitive->shaderKey = material_->GetShaderKey(request);
      material_->PreparePrimitive(*primitive);
      primitive->Submit(context);
    }
    if (boxes) {
      const Vec3& a = cluster.bounds.min;
      const Vec3& b = cluster.bounds.max;
      const Vec3 corners[8] = {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, b.y, a.z}, {a.x, b.y, a.z},
                               {a.x, a.y, b.z}, {b.x, a.y, b.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}};
      // Each turn adds a bottom edge, the top edge above it and an upright, 12 lines in all; the
      // remainder closes the ring from corner 3 back to corner 0.
      for (int i = 0; i < 4; ++i) {
        clusterBoxes_->AddLine(corners[i], corners[(i + 1) % 4], kWhite);
        clusterBoxes_->AddLine(corners[i + 4], corners[(i + 1) % 4 + 4], kWhite);
        clusterBoxes_->AddLine(corners[i], corners[i + 4], kWhite);
      }
    }
  }
  if (boxes) clusterBoxes_->Flush(context);
}

eManager::eDrawStats eManager::GetDrawStats() const {
  eDrawStats stats;
  for (const std::unique_ptr<eCluster>& cluster : clusters_) {
    if (!cluster->valid) continue;
    ++stats.clusters;
    stats.meshes += static_cast<int32_t>(cluster->parts.size());
  }
  // The visible figures describe the last set built, while the cluster and mesh counts cover the
  // whole grid.
  stats.visibleClusters = static_cast<int32_t>(visible_.size());
  for (const eVisible& visible : visible_) {
    stats.drawnCells += static_cast<int32_t>(clusters_[static_cast<size_t>(visible.cluster)]->drawOrder.size());
  }
  stats.rebuilds = rebuilds_;
  return stats;
}

std::vector<std::pair<int32_t, int32_t>> eManager::GetDrawOrder(int32_t clusterX, int32_t clusterY) const {
  const eCluster* cluster = ClusterAt(clusterX, clusterY);
  // Empty outside the cluster grid. A cluster that has left the view keeps the order of its last
  // upload, since only visible clusters are cleared in a rebuild.
  return cluster ? cluster->drawOrder : std::vector<std::pair<int32_t, int32_t>>{};
}

}  // namespace Scene::Grass
