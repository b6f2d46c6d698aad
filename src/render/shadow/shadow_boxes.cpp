// The frame's side of the shadow map: the receiver boxes and the views of
// the shadow pass, collected before the layers are filled, and the caster
// items the mesh views add while they submit.
#include <algorithm>
#include <cmath>
#include <memory>

#include "render/camera.h"
#include "render/context.h"
#include "render/layer_registry.h"
#include "render/material/material.h"
#include "render/primitive.h"
#include "render/services.h"
#include "render/shadow/caster_items.h"
#include "render/shadow/shadow_layers.h"
#include "render/shadow/shadow_map.h"
#include "render/surface.h"

namespace Render::Shadow {
namespace {

struct eFrameBoxes {
  std::vector<Box3> receivers;
  bool foundObjects = false;
  std::array<Vec3, 8> corners{};
};

// One instance serves every caller, so references from the getters stay valid while CollectBoxes
// replaces the contents.
eFrameBoxes& FrameBoxes() {
  static eFrameBoxes boxes;
  return boxes;
}

uint32_t AlphaOf(uint32_t colour) { return colour >> 24; }

bool IsCasterLayer(int32_t layer) {
  switch (layer) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 9:
    case 12:
    case 14:
      return true;
    default:
      return false;
  }
}

bool IsGroundReceiverLayer(int32_t layer) { return layer == 2 || layer == 3 || (layer >= 5 && layer <= 7); }

// Whether a caster's texture has alpha content that the pass must test.
bool HasAlphaTexture(eMaterial& material) {
  // Without a blend flag the texture's alpha is ignored, and AddCasterItem marks the item Opaque.
  if ((material.flags & eMaterial::BlendMask) == 0) return false;
  eSurface* surface = material.GetSurface(0);
  return surface && (surface->GetFlags() & SURFACE_ALPHA_CONTENT) != 0;
}

}  // namespace

const std::vector<Box3>& GetReceiverBoxes() { return FrameBoxes().receivers; }
bool FoundObjects() { return FrameBoxes().foundObjects; }
const std::array<Vec3, 8>& GetViewCorners() { return FrameBoxes().corners; }

void GetDepthRange(const std::vector<Box3>& boxes, const Mat44& matrix, float& zmin, float& zmax) {
  // The inverted start values survive an empty list, so a caller can tell it by zmin > zmax.
  zmin = 1e38f;
  zmax = -1e38f;
  for (const Box3& box : boxes) {
    for (int corner = 0; corner < 8; ++corner) {
      // Each bit of the index picks max or min on one axis: corner 5 (binary 101) is max x, min y,
      // max z.
      const Vec3 point(corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                       corner & 4 ? box.max.z : box.min.z);
      Vec3 projected;
      ProjectPoint(projected, point, matrix);
      zmin = std::min(zmin, projected.z);
      zmax = std::max(zmax, projected.z);
    }
  }
}

void GetFrustumCorners(std::array<Vec3, 8>& out, const Mat44& inverseViewProjection, float depthA, float depthB) {
  for (int i = 0; i < 8; ++i) {
    // Bit 4 selects depthA. CollectBoxes passes 0 and 1, so corners 4 to 7 lie on the near plane
    // and 0 to 3 on the far plane.
    const Vec3 clip(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? depthA : depthB);
    ProjectPoint(out[static_cast<size_t>(i)], clip, inverseViewProjection);
  }
}

void CollectBoxes(eContext& context, std::vector<eView*>& views) {
  (void)context;
  eFrameBoxes& frame = FrameBoxes();
  frame.receivers.clear();
  frame.foundObjects = false;
  const eCamera& main = eCamera::Perspective();
  // With practically no view angle the frame ends with no receivers and foundObjects false, which
  // makes Prepare keep its last fit; the corners stay as they were.
  if (main.GetViewAngle() < 0.01f) return;
  const std::vector<Box3>* mapBoxes = Services::Views().getMapMeshShadowBoxes();
  frame.foundObjects = mapBoxes && !mapBoxes->empty();
  GetFrustumCorners(frame.corners, main.GetInverseViewProjection(), 0.0f, 1.0f);
  // The list may already hold views; only those appended from here on give receiver boxes.
  const size_t first = views.size();
  const eCasterTest test(main.GetFrustum());
  (void)Services::Entities().collectShadowViews(0, 0, 0, test, views);
  if (eView* map = Services::Views().getMapMeshView()) views.push_back(map);
  // Types above 2 still get their views collected, but no receiver boxes.
  if (GetType() > 2) return;
  for (size_t i = first; i < views.size(); ++i) {
    if (views[i]) AddViewBoxes(*views[i]);
  }
}

void AddViewBoxes(eView& view) {
  std::vector<Box3>& receivers = FrameBoxes().receivers;
  // The map mesh has a list of boxes instead of a single one, so it takes all of them and skips
  // the flag test below.
  if (&view == Services::Views().getMapMeshView()) {
    if (const std::vector<Box3>* boxes = Services::Views().getMapMeshShadowBoxes()) {
      receivers.insert(receivers.end(), boxes->begin(), boxes->end());
    }
    return;
  }
  Box3 box;
  const uint16_t flags = Services::Views().getViewShadowBox(view, box);
  // Both bits of 0x104 must be set and 0x200 clear: 0x104 passes, 0x100 and 0x304 do not.
  if ((flags & 0x104) == 0x104 && (flags & 0x200) == 0) receivers.push_back(box);
}

bool IsCasterPrimitive(const ePrimitive& primitive) {
  // Up to type 2 only the ground receiver layers count; above it the layer does not matter. The
  // alpha test starts at 51, so colour 0x33FFFFFF passes and 0x32FFFFFF fails.
  return (primitive.flags & 0x200) != 0 && (GetType() > 2 || IsGroundReceiverLayer(primitive.layer)) &&
         AlphaOf(primitive.colour) > 50;
}

void AddCasterItem(eContext& context, const ePrimitive& primitive) {
  if (!IsCasterLayer(primitive.layer) || (primitive.flags & 0x100) == 0) return;
  // A faint primitive casts only when its material says it does; no
  // material kind answers for faint casters, so they cast nothing.
  if (AlphaOf(primitive.colour) <= 50) return;
  eMaterial* material = primitive.material.Get();
  const uint32_t deformation = material ? material->GetVertexMode() : 0;
  // The pass has shaders for the deformations none, skin and the two winds;
  // sprites and decals cast nothing.
  if (deformation > eMaterial::VertexWind) return;
  eLayer* found = context.FindLayer(LAYER_SHADOWCASTER);
  // The id is compared as well as the type, so a lookup that yields another layer drops the
  // primitive instead of adding it there.
  auto* layer = found && found->GetId() == LAYER_SHADOWCASTER ? dynamic_cast<eLayerShadowCaster*>(found) : nullptr;
  if (!layer) return;

  eCasterItem item;
  // The pass edits its items while drawing, so it works on a copy and the submitted primitive
  // stays unchanged.
  item.primitive = std::make_unique<ePrimitive>(primitive);
  item.primitive->passes = 1;
  item.primitive->flags = static_cast<uint16_t>((primitive.flags & ~ePrimitive::Lit) | 0x90);
  item.deformation = static_cast<uint16_t>(deformation);
  const bool ground = primitive.layer == 2 || primitive.layer == 3;
  if (primitive.shaderKey & 0x10) item.flags |= eCasterItem::TextureFactor;
  if (!ground) item.flags |= eCasterItem::NotSmooth;
  // Ground layers count as opaque whatever their texture holds. A skinned primitive on layer 4
  // with a blended alpha texture gets neither Opaque nor TextureFactor by this rule, only
  // NotSmooth; with shader key bit 0x10 clear its sort word is 0x02000001.
  if (ground || !material || !HasAlphaTexture(*material)) item.flags |= eCasterItem::Opaque;
  layer->AddItem(std::move(item));
}

}  // namespace Render::Shadow
