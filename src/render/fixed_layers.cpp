/*
 * Gives the standard 3D layers their device states, their sorting and their special drawing steps.
 * Most are an eFixedLayer3d around one constant row of states: SetTransforms sends that row and
 * orders the queue, and PrepareOperation adjusts each operation before it is executed. The
 * silhouette and highlight layers swap in one shared material each and hold the replaced ones
 * until Clear. The z-pass layer draws the opaque layer's queue for depth alone, after which the
 * opaque layer leaves depth writing off. The registrars at the end tie names to factories.
 */
#include "render/fixed_layers.h"

#include <algorithm>
#include <memory>

#include "platform/d3d9/enumerations.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/haze.h"
#include "render/layer_materials.h"
#include "render/layer_registry.h"
#include "render/pass_state.h"
#include "render/primitive.h"
#include "render/render_device.h"

namespace Render {
namespace {

using eDepthWrite = eLayerStates::eDepthWrite;
using eOrdering = eLayerStates::eOrdering;
// A marker and not a real bias: SetTransforms compares against it and then leaves the camera's
// bias as it is.
constexpr float kKeep = eLayerStates::kKeepBias;

// {depth bias, depth test, depth write, colour write, stencil off, ordering, no haze}
constexpr eLayerStates kBackground{0.0f, false, eDepthWrite::Off, true, true, eOrdering::None, true};
// Depth is written here only in a context without a z-pass layer; the near-first sort is likewise
// left out when there is one.
constexpr eLayerStates kOpaque{0.0f, true, eDepthWrite::OffWithZPass, true, true, eOrdering::MaterialNearFirst, false};
constexpr eLayerStates kOpaqueBiased{0.2f, true, eDepthWrite::OffWithZPass, true, true, eOrdering::MaterialNearFirst,
                                     false};
constexpr eLayerStates kGround{0.0f, true, eDepthWrite::On, true, true, eOrdering::None, false};
constexpr eLayerStates kEntity{0.0f, true, eDepthWrite::On, true, true, eOrdering::Material, false};
// Shared by the static, dynamic and shadow ground layers, so a change here reaches all three. They
// test depth but do not write it, so draws in these layers do not hide one another.
constexpr eLayerStates kOnGround{1.0f, true, eDepthWrite::Off, true, true, eOrdering::Material, false};
constexpr eLayerStates kGroundDecal{1.0f, true, eDepthWrite::Off, true, true, eOrdering::None, false};
// Depth writing is left to the layer's PrepareOperation, which switches it for each primitive.
constexpr eLayerStates kSilhouette{0.0f, true, eDepthWrite::PerPrimitive, true, true, eOrdering::None, false};
// Depth only: the stencil is the water's own business.
constexpr eLayerStates kWaterScissor{1.0f, true, eDepthWrite::On, false, false, eOrdering::Material, false};
constexpr eLayerStates kWater{0.0f, true, eDepthWrite::Off, true, true, eOrdering::None, false};
constexpr eLayerStates kAlpha{1.0f, true, eDepthWrite::Off, true, true, eOrdering::DepthFarFirst, false};
// Asks for no ordering, so operations stay in the order they were submitted; sorting by depth key
// belongs to kAlpha.
constexpr eLayerStates kAlphaSort{0.0f, true, eDepthWrite::Off, true, true, eOrdering::None, false};
// Writes depth, so a near surface drawn early would hide the ones behind it; hence the order from
// far to near.
constexpr eLayerStates kAlphaZWrite{0.0f, true, eDepthWrite::On, true, true, eOrdering::DistanceFarFirst, false};
constexpr eLayerStates kHighlight{kKeep, false, eDepthWrite::Off, true, true, eOrdering::None, true};
constexpr eLayerStates kHalo{kKeep, false, eDepthWrite::Off, true, true, eOrdering::Material, false};
constexpr eLayerStates kDebug{kKeep, false, eDepthWrite::Off, true, true, eOrdering::None, false};
constexpr eLayerStates kZPass{0.0f, true, eDepthWrite::On, false, true, eOrdering::None, true};

// The kind decides the cast, so callers must expect null for every other operation. The pointer is
// only lent; the queue keeps ownership.
ePrimitive* AsPrimitive(eOperation& operation) {
  return operation.GetKind() == eOperation::KindPrimitive ? static_cast<ePrimitive*>(&operation) : nullptr;
}

// A stable insertion sort: comparisons that are not a strict weak ordering
// (draws less than one unit apart count as equal) stay safe and keep the
// submission order of equals.
template <class Less>
void InsertionSort(std::vector<std::unique_ptr<eOperation>>& operations, Less less) {
  // Everything before i is already in order, and the new element moves down only while it is
  // strictly less than its neighbour. The cost grows with the square of the count when the input
  // is reversed.
  for (size_t i = 1; i < operations.size(); ++i) {
    for (size_t j = i; j > 0 && less(*operations[j], *operations[j - 1]); --j) {
      std::swap(operations[j], operations[j - 1]);
    }
  }
}

const ePrimitive* AsPrimitive(const eOperation& operation) {
  return operation.GetKind() == eOperation::KindPrimitive ? static_cast<const ePrimitive*>(&operation) : nullptr;
}

// How far in front of the perspective camera's near plane the draw's origin
// lies: falls as the draw lies deeper. Only primitives go to the layers
// that sort; anything else counts as lying on the plane.
float NearPlaneDistance(const eOperation& operation) {
  const ePrimitive* primitive = AsPrimitive(operation);
  if (!primitive) return 0.0f;
  const Plane3& nearPlane = eCamera::Perspective().GetFrustum().planes[eFrustum::Near];
  // Measures the origin of the draw's world matrix and not its bounds, so a large object is
  // ordered by that one point.
  return nearPlane.Evaluate(primitive->world.T);
}

// The alpha sort's key; anything but a primitive counts as nearest.
uint16_t DepthKeyOf(const eOperation& operation) {
  const ePrimitive* primitive = AsPrimitive(operation);
  return primitive ? primitive->depthKey : 0;
}

// Gives every layer class a plain function of the same signature, which is what a registrar can
// store.
template <class Layer>
std::unique_ptr<eLayer> Make(int32_t id) {
  return std::make_unique<Layer>(id);
}

}  // namespace

// --- eFixedLayer3d -----------------------------------------------------------------------------

eFixedLayer3d::eFixedLayer3d(int32_t id, const eLayerStates& states) : eLayer3d(id), states_(states) {}

bool eFixedLayer3d::HasZPass() const {
  // The layer list is searched instead of reading r_useZPassLayer, since the variable may have
  // changed after this context was made. A layer without a context counts as having no z-pass.
  if (!context_) return false;
  for (const std::unique_ptr<eLayer>& layer : context_->GetLayers()) {
    if (layer->GetId() == LAYER_ZPASS) return true;
  }
  return false;
}

void eFixedLayer3d::SetTransforms() {
  // The bias has to be in the camera before the base call, so that whatever the base takes from
  // the camera already includes it.
  if (states_.depthBias != eLayerStates::kKeepBias && camera_) camera_->SetDepthBias(states_.depthBias);
  eLayer3d::SetTransforms();
  eDevice* device = GetDevice();
  if (!device) return;
  device->SetRenderState(D3D9::RS_ZENABLE, states_.depthTest ? 1 : 0);
  // Equal depth must pass: after a z-pass the same surfaces are drawn again at the depth already
  // stored, and a strict comparison would reject them. Without a depth test the comparison is left
  // as it was.
  if (states_.depthTest) device->SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESSEQUAL);
  switch (states_.depthWrite) {
    case eDepthWrite::Off:
      device->SetRenderState(D3D9::RS_ZWRITEENABLE, 0);
      break;
    case eDepthWrite::On:
      device->SetRenderState(D3D9::RS_ZWRITEENABLE, 1);
      break;
    case eDepthWrite::OffWithZPass:
      // The z-pass has laid the depth down already.
      device->SetRenderState(D3D9::RS_ZWRITEENABLE, HasZPass() ? 0 : 1);
      break;
    case eDepthWrite::PerPrimitive:
      break;
  }
  // 0xF enables the red, green, blue and alpha channels; 0 leaves only depth and stencil to be
  // written.
  device->SetRenderState(D3D9::RS_COLORWRITEENABLE, states_.colourWrite ? 0xF : 0);
  // When the flag is false nothing is sent, so the stencil state stays whatever it was.
  if (states_.stencilOff) device->SetRenderState(D3D9::RS_STENCILENABLE, 0);
  // Sorting waits until the layer is drawn, when its operations have been queued. It reorders the
  // queue itself, so the new order lasts until the queue is cleared.
  switch (states_.ordering) {
    case eOrdering::None:
      break;
    case eOrdering::Material:
      Sort(false);
      break;
    case eOrdering::MaterialNearFirst:
      if (!HasZPass()) Sort(true);  // the z-pass sorts the opaque layer itself
      break;
    case eOrdering::DepthFarFirst:
      std::stable_sort(operations_.begin(), operations_.end(),
                       [](const std::unique_ptr<eOperation>& a, const std::unique_ptr<eOperation>& b) {
                         // Larger keys come first: 300, 0, 500 becomes 500, 300, 0. Equal keys
                         // keep their submission order because the sort is stable.
                         return DepthKeyOf(*a) > DepthKeyOf(*b);
                       });
      break;
    case eOrdering::DistanceFarFirst:
      InsertionSort(operations_, [](const eOperation& a, const eOperation& b) {
        // The cast cuts towards zero: a difference of -0.6 becomes 0 and the pair keeps its order,
        // while -1.5 becomes -1 and puts a first. The smaller distance is the deeper draw, so the
        // result runs from far to near. Equality does not carry over here (0 and 0.6 tie, 0.6 and
        // 1.2 tie, 0 and 1.2 do not), which the standard sorts do not allow.
        return static_cast<int>(NearPlaneDistance(a) - NearPlaneDistance(b)) < 0;
      });
      break;
  }
}

void eFixedLayer3d::PrepareOperation(eOperation& operation) {
  eLayer3d::PrepareOperation(operation);
  // Comes after the base preparation so that this layer has the last word on the haze.
  if (states_.noHaze) eHaze::Disable();
}

e_LAYER_BACKGROUND::e_LAYER_BACKGROUND(int32_t id) : eFixedLayer3d(id, kBackground) {}
e_LAYER_OPAQUE::e_LAYER_OPAQUE(int32_t id) : eFixedLayer3d(id, kOpaque) {}
e_LAYER_OPAQUE_BIASED::e_LAYER_OPAQUE_BIASED(int32_t id) : eFixedLayer3d(id, kOpaqueBiased) {}
e_LAYER_GROUND::e_LAYER_GROUND(int32_t id) : eFixedLayer3d(id, kGround) {}
e_LAYER_ENTITY::e_LAYER_ENTITY(int32_t id) : eFixedLayer3d(id, kEntity) {}
e_LAYER_ONGROUNDSTATIC::e_LAYER_ONGROUNDSTATIC(int32_t id) : eFixedLayer3d(id, kOnGround) {}
e_LAYER_GROUNDDECAL::e_LAYER_GROUNDDECAL(int32_t id) : eFixedLayer3d(id, kGroundDecal) {}
e_LAYER_ONGROUNDDYNAMIC::e_LAYER_ONGROUNDDYNAMIC(int32_t id) : eFixedLayer3d(id, kOnGround) {}
e_LAYER_SHADOW::e_LAYER_SHADOW(int32_t id) : eFixedLayer3d(id, kOnGround) {}
e_LAYER_WATERSCISSOR::e_LAYER_WATERSCISSOR(int32_t id) : eFixedLayer3d(id, kWaterScissor) {}
e_LAYER_WATER::e_LAYER_WATER(int32_t id) : eFixedLayer3d(id, kWater) {}
e_LAYER_ALPHA::e_LAYER_ALPHA(int32_t id) : eFixedLayer3d(id, kAlpha) {}
e_LAYER_ALPHASORT::e_LAYER_ALPHASORT(int32_t id) : eFixedLayer3d(id, kAlphaSort) {}
e_LAYER_ALPHAZWRITE::e_LAYER_ALPHAZWRITE(int32_t id) : eFixedLayer3d(id, kAlphaZWrite) {}
e_LAYER_HALO::e_LAYER_HALO(int32_t id) : eFixedLayer3d(id, kHalo) {}
e_LAYER_DEBUG::e_LAYER_DEBUG(int32_t id) : eFixedLayer3d(id, kDebug) {}

// --- The silhouette layer ----------------------------------------------------------------------

e_LAYER_SILHOUETTE::e_LAYER_SILHOUETTE(int32_t id) : eFixedLayer3d(id, kSilhouette) {}

// Doubles the queue: A, B becomes A, B, A', B', where the originals turn into silhouettes and the
// appended copies are the normal draws. The silhouettes must come first, because the normal draws
// write depth and a silhouette drawn later would show wherever an object covers its own far side.
void e_LAYER_SILHOUETTE::SetTransforms() {
  eFixedLayer3d::SetTransforms();
  // The count is taken before the loop, since the loop appends to the same vector and would
  // otherwise go on copying its own copies.
  const size_t sources = operations_.size();
  for (size_t i = 0; i < sources; ++i) {
    // Points at the primitive itself and not at the vector's slot, so it stays valid when
    // push_back moves the slots.
    ePrimitive* source = AsPrimitive(*operations_[i]);
    if (!source) continue;
    // The copy must be made before the shader key changes below, as it has to keep the original
    // key. Only the source keeps its colour: 0x80FF0000 becomes 0x80FFFFFF in the copy.
    std::unique_ptr<ePrimitive> copy(new ePrimitive(*source));
    copy->colour |= 0x00FFFFFF;  // full red, green and blue; the alpha stays
    operations_.push_back(std::move(copy));
    // The material kind goes into the high byte, where PrepareOperation looks for it with a shift
    // by 8.
    source->shaderKey = static_cast<uint16_t>(eMaterial::KindSilhouette << 8);
  }
}

void e_LAYER_SILHOUETTE::PrepareOperation(eOperation& operation) {
  ePrimitive* primitive = AsPrimitive(operation);
  eSilhouetteMaterial& silhouette = GetSilhouetteMaterial();
  const bool isSilhouette =
      primitive && (primitive->shaderKey >> 8) == eMaterial::KindSilhouette && primitive->material;
  // A primitive that already carries the shared material is not swapped again; otherwise the
  // material would borrow a texture from itself.
  if (isSilhouette && primitive->material.Get() != &silhouette) {
    eMaterial* own = primitive->material.Get();
    // Holds a reference before SetMaterial replaces the primitive's own, because the shared
    // material is about to point at a texture inside the old one.
    replaced_.push_back(primitive->material);
    // A material without blending lends no texture. As one material serves every silhouette, the
    // loan lasts only until the next swap.
    silhouette.SetBorrowedTexture(own->GetBlend() != eMaterial::BlendNone ? &own->texture : nullptr);
    primitive->SetMaterial(&silhouette);
  }
  eLayer3d::PrepareOperation(operation);
  if (!primitive) return;
  eDevice* device = GetDevice();
  if (!device) return;
  if (isSilhouette) {
    // Only where something nearer covers it.
    eHaze::Disable();
    // Sent for each primitive, because both kinds share one queue and the states of the previous
    // draw would otherwise carry over. CMP_GREATER passes only where the stored depth is nearer
    // than the silhouette.
    device->SetRenderState(D3D9::RS_ZWRITEENABLE, 0);
    device->SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_GREATER);
  } else {
    device->SetRenderState(D3D9::RS_ZWRITEENABLE, 1);
    device->SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESSEQUAL);
  }
}

void e_LAYER_SILHOUETTE::Clear() {
  eFixedLayer3d::Clear();
  // The borrowed pointer goes before the references: clearing replaced_ may free the material that
  // holds the texture.
  GetSilhouetteMaterial().SetBorrowedTexture(nullptr);
  replaced_.clear();
}

// --- The highlight layer -----------------------------------------------------------------------

e_LAYER_HIGHLIGHT::e_LAYER_HIGHLIGHT(int32_t id) : eFixedLayer3d(id, kHighlight) {}

void e_LAYER_HIGHLIGHT::PrepareOperation(eOperation& operation) {
  if (ePrimitive* primitive = AsPrimitive(operation)) {
    eHighlightMaterial& highlight = GetHighlightMaterial();
    eMaterial* own = primitive->material.Get();
    if (own != &highlight) {
      // Unlike the silhouette layer, this one also accepts a primitive without a material; then
      // there is nothing to hold and no texture to borrow.
      if (own) replaced_.push_back(primitive->material);
      highlight.SetBorrowedTexture(own && own->GetBlend() != eMaterial::BlendNone ? &own->texture : nullptr);
      primitive->SetMaterial(&highlight);
    }
    // Set even when the material was already the shared one, so that the key always matches the
    // material.
    primitive->shaderKey = highlight.GetShaderKey(0);
  }
  eFixedLayer3d::PrepareOperation(operation);  // the 3D preparation, then no haze
}

void e_LAYER_HIGHLIGHT::Clear() {
  eFixedLayer3d::Clear();
  GetHighlightMaterial().SetBorrowedTexture(nullptr);
  replaced_.clear();
}

// --- The z-pass layer --------------------------------------------------------------------------

e_LAYER_ZPASS::e_LAYER_ZPASS(int32_t id) : eFixedLayer3d(id, kZPass) {}

void e_LAYER_ZPASS::SetTransforms() {
  // Calls eLayer3d directly below, so the states come from the lines that follow and no sorting
  // happens here; Draw has already ordered the opaque queue.
  if (camera_) camera_->SetDepthBias(0.0f);
  eLayer3d::SetTransforms();
  eDevice* device = GetDevice();
  if (!device) return;
  // With alpha test and blending off, triangles lay down depth over their full area, whatever
  // their texture holds.
  device->SetRenderState(D3D9::RS_ALPHATESTENABLE, 0);
  device->SetRenderState(D3D9::RS_ALPHABLENDENABLE, 0);
  device->SetRenderState(D3D9::RS_ZENABLE, 1);
  device->SetRenderState(D3D9::RS_ZWRITEENABLE, 1);
  device->SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESS);
  device->SetRenderState(D3D9::RS_STENCILENABLE, 0);
  device->SetRenderState(D3D9::RS_COLORWRITEENABLE, 0);
}

void e_LAYER_ZPASS::Draw() {
  eDevice* device = GetDevice();
  if (!device || !context_) return;
  // The former value is kept and put back at the end, so the switch does not leak into the layers
  // that follow.
  const bool wasDepthOnly = SetDepthOnlyPass(true);
  eLayer* opaque = context_->FindLayer(LAYER_ENTITY_OPAQUE);
  // FindLayer returns the only layer of a one-layer context for any id, which could be this one;
  // the check keeps the z-pass from drawing its own queue.
  if (opaque == this) opaque = nullptr;
  // Near draws first let the depth test reject more of what lies behind. The order stays in the
  // queue, which is why the opaque layer can skip its own sort.
  if (auto* opaque3d = dynamic_cast<eLayer3d*>(opaque)) opaque3d->Sort(true);
  device->BeginScene();
  SetTransforms();
  if (opaque) {
    for (const std::unique_ptr<eOperation>& operation : opaque->GetOperations()) {
      ePrimitive* primitive = AsPrimitive(*operation);
      // The counted reference keeps the material alive while the z-pass material stands in for it.
      if (!primitive) continue;
      // Drawn as a depth-only draw of no layer, then given back as found.
      const tRef<eMaterial> material = primitive->material;
      const int32_t layer = primitive->layer;
      primitive->SetMaterial(&GetZPassMaterial());
      primitive->layer = -1;
      PrepareOperation(*primitive);
      primitive->Execute(*context_);
      // The opaque layer draws these same objects later, so layer and material must both be back
      // before the next step.
      primitive->layer = layer;
      primitive->SetMaterial(material.Get());
    }
  }
  device->EndScene();
  SetDepthOnlyPass(wasDepthOnly);
}

// --- Registration ----------------------------------------------------------------------------------

namespace {

// No code refers to these objects by name; constructing them is what registers each layer, so a
// new layer class needs a line here before it can be created by id.
const eLayerRegistrar g_background("background", &Make<e_LAYER_BACKGROUND>);
const eLayerRegistrar g_opaque("entity_opaque", &Make<e_LAYER_OPAQUE>);
const eLayerRegistrar g_opaqueBiased("entity_opaque_biased", &Make<e_LAYER_OPAQUE_BIASED>);
const eLayerRegistrar g_ground("ground", &Make<e_LAYER_GROUND>);
const eLayerRegistrar g_entity("entity_alphatest", &Make<e_LAYER_ENTITY>);
const eLayerRegistrar g_groundStatic("groundstatic", &Make<e_LAYER_ONGROUNDSTATIC>);
const eLayerRegistrar g_groundDecal("grounddecal", &Make<e_LAYER_GROUNDDECAL>);
const eLayerRegistrar g_groundDynamic("grounddynamic", &Make<e_LAYER_ONGROUNDDYNAMIC>);
const eLayerRegistrar g_groundShadow("groundshadow", &Make<e_LAYER_SHADOW>);
const eLayerRegistrar g_silhouette("silhouette", &Make<e_LAYER_SILHOUETTE>);
const eLayerRegistrar g_waterScissor("waterscissor", &Make<e_LAYER_WATERSCISSOR>);
const eLayerRegistrar g_water("water", &Make<e_LAYER_WATER>);
const eLayerRegistrar g_alpha("alpha", &Make<e_LAYER_ALPHA>);
const eLayerRegistrar g_alphaSort("alphasort", &Make<e_LAYER_ALPHASORT>);
const eLayerRegistrar g_alphaZWrite("alphazwrite", &Make<e_LAYER_ALPHAZWRITE>);
const eLayerRegistrar g_highlight("highlight", &Make<e_LAYER_HIGHLIGHT>);
const eLayerRegistrar g_halo("halo", &Make<e_LAYER_HALO>);
const eLayerRegistrar g_debug("debug", &Make<e_LAYER_DEBUG>);
const eLayerRegistrar g_info("info", &Make<e_LAYER_INFO>);
const eLayerRegistrar g_dialog("dialog", &Make<e_LAYER_DIALOG>);
const eLayerRegistrar g_zPass("zpass", &Make<e_LAYER_ZPASS>);

}  // namespace

}  // namespace Render
