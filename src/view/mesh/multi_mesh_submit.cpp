// Submission: one primitive per visible sub-mesh for the pass being drawn,
// with the layer, colour word, state bits and shader choice that follow from
// its material, its flags and the draw state of the entity being drawn.
#include <algorithm>
#include <memory>

#include "core/console.h"
#include "core/service.h"
#include "platform/d3d9/enumerations.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/draw_state.h"
#include "render/fog_overlay.h"
#include "render/layer.h"
#include "render/pass_state.h"
#include "render/primitive.h"
#include "render/shadow/shadow_map.h"
#include "render/water_reflection.h"
#include "view/mesh/group_mesh.h"
#include "view/mesh/multi_mesh.h"
#include "view/services.h"

namespace {

// The numbers matter beyond naming a layer: Submit moves a sub-mesh to kLayerAlphaZWrite when an
// override alpha applies and its layer is at most kLayerEntity, so the value of a new layer
// decides whether fading moves it.
constexpr int32_t kLayerOpaque = 1;
constexpr int32_t kLayerGround = 3;
constexpr int32_t kLayerEntity = 4;
constexpr int32_t kLayerSilhouette = 9;
constexpr int32_t kLayerAlpha = 12;
constexpr int32_t kLayerAlphaZWrite = 14;
constexpr int32_t kLayerHighlight = 15;

// The layer of a sub-mesh by its material's blend mode, before the
// overrides of the draw state.
int32_t SubMeshLayer(int32_t layer, bool ground, uint32_t blend, uint32_t subFlags) {
  // A caller's layer of 0 or more wins over the material; a negative one leaves the choice to the
  // tests below. Their order matters: additive and mod2x materials leave the ground layer, while
  // an ordinary blended ground stays in it.
  if (layer >= 0) return layer;
  if (blend == Render::eMaterial::BlendAdd || blend == Render::eMaterial::BlendMod2x) return kLayerAlpha;
  if (ground) return kLayerGround;
  if (blend >= Render::eMaterial::BlendBlend && !(subFlags & eMultiMesh::SubKeepEntityLayer)) return kLayerAlpha;
  return blend == Render::eMaterial::BlendNone ? kLayerOpaque : kLayerEntity;
}

// The 16-bit sort key of a depth from 0 (nearest) to 1.
uint16_t DepthKey(float depth) { return static_cast<uint16_t>(std::clamp(depth, 0.0f, 1.0f) * 65535.0f); }

}  // namespace

// Queues each sub-mesh that is not hidden, not empty and not already drawn by a group. Per
// sub-mesh, the material picks a layer first, then the draw state may override colour and layer,
// and the finished primitive is offered to the passes in the mask.
void eMultiMesh::Submit(Render::eContext& context, const Mat34& world, bool ground, int32_t layer,
                        uint32_t primitiveFlags) {
  // Done once per mesh, before its first primitive is built. A mesh whose loader already filled
  // the normals arrives with the flag set and skips this.
  if (!(meshFlags & FlagPrepared)) {
    meshFlags |= FlagPrepared;
    FillDefaultNormals();
  }
  Vec3 centre((bounds.min.x + bounds.max.x) * 0.5f, (bounds.min.y + bounds.max.y) * 0.5f,
              (bounds.min.z + bounds.max.z) * 0.5f);
  TransformPoint(centre, centre, world);
  // One key serves the whole mesh, taken at the centre of its bounds in world space. A depth of
  // 0.5 gives 32767, and anything beyond 1 gives 65535.
  const uint16_t depthKey = DepthKey(eCamera::Perspective().GetDepth(centre));
  const Render::eDrawState& state = Render::GetDrawState();
  const uint32_t alpha = static_cast<uint32_t>(state.overrideAlpha) << 24;
  const bool drawnByGroups = SubmitToGroups(world, layer, primitiveFlags, depthKey);

  const uint32_t mask = Render::GetPassMask();

  for (eSubMesh& sub : subMeshes) {
    const eSMInfo& info = *sub.info;
    if (info.triangleCount == 0 || (info.flags & SubHidden)) continue;
    // The groups may hold only some of the sub-meshes; those without a group still get a primitive
    // of their own here.
    if (drawnByGroups && sub.group) continue;
    Render::eMaterial* material = sub.material.Get();
    const uint32_t blend = material ? material->GetBlend() : Render::eMaterial::BlendNone;
    const int32_t chosen = SubMeshLayer(layer, ground, blend, info.flags);
    int32_t target = chosen;

    uint32_t colour = 0xFFFFFFFF;
    uint32_t bits = 0;
    uint32_t shaderFlags = (meshFlags & FlagNoColour) ? 0 : Render::eMaterial::KeyVertexColour;
    if (state.tint != 0xFFFFFFFF) {
      colour = state.tint;
      bits |= Render::ePrimitive::TextureFactor;
      shaderFlags |= Render::eMaterial::KeyColourTint;
    }
    // The override alpha replaces the alpha of the tint: an untinted draw at alpha 128 gets
    // 0x80FFFFFF.
    colour = (colour & 0x00FFFFFF) | alpha;
    if (blend != Render::eMaterial::BlendAdd && blend != Render::eMaterial::BlendMod2x && (info.flags & SubRead)) {
      bits |= Render::ePrimitive::Lit;
    }
    bits |= primitiveFlags;
    if (!(info.flags & SubNoCullBit)) bits |= Render::ePrimitive::CullCCW;
    if (state.overrideAlpha < 255) {
      bits |= Render::ePrimitive::TextureFactor;
      shaderFlags |= 5;
      // Layers up to kLayerEntity move so that they blend; a sub-mesh already in kLayerAlpha stays
      // there.
      if (chosen <= kLayerEntity) target = kLayerAlphaZWrite;
    }
    // Highlight comes before silhouette and supplies its own alpha, whereas a silhouette keeps the
    // override alpha. Both replace the tint and the layer chosen so far.
    if (state.highlight != 0) {
      bits |= Render::ePrimitive::TextureFactor;
      colour = state.highlight;
      target = kLayerHighlight;
    } else if (state.silhouette != 0) {
      bits |= Render::ePrimitive::TextureFactor;
      colour = (state.silhouette & 0x00FFFFFF) | alpha;
      target = kLayerSilhouette;
    }
    if (state.insideClipRegion) shaderFlags |= 0x20;
    if (!state.fog) bits |= Render::ePrimitive::NoHaze;

    auto primitive = std::make_unique<Render::ePrimitive>();
    primitive->layer = target;
    primitive->world = world;
    primitive->depthKey = depthKey;
    primitive->lights = state.lights && state.lights->count > 0 ? state.lights : nullptr;
    // Bind reads the sub-mesh's flags and palette through this pointer, so the info must outlive
    // the queued primitive.
    primitive->user = &info;
    primitive->firstPrimitive = static_cast<int32_t>(info.firstTriangle);
    primitive->primitiveCount = static_cast<int32_t>(info.triangleCount);
    primitive->minVertex = info.firstVertex;
    primitive->vertexCount = info.vertexSpan;
    primitive->colour = colour;
    primitive->flags = static_cast<uint16_t>(bits);
    primitive->mesh = tRef<eMesh>(this);
    if (info.flags & SubProgramValid) {
      primitive->SetVertexDeclarationKind(static_cast<int>(info.vertexProgram));
    } else {
      primitive->vertexFormat = info.format;
    }
    // Without a material the primitive gets no shader key, and Bind draws it only in a depth-only
    // pass.
    if (material) {
      if (Render::Shadow::GetType() >= 2 && !(state.lodFlags & Render::eDrawState::LodNoShadowReceiving) &&
          (bits & 0x200)) {
        shaderFlags |= 0x40;
      }
      primitive->SetMaterial(material);
      // The key is built from the complete shaderFlags, so every bit has to be set before this
      // call.
      primitive->shaderKey = material->GetShaderKey(shaderFlags);
      material->PreparePrimitive(*primitive);
    }
    // Each pass that wants the primitive queues a copy of its own; a draw of
    // low render detail (a preview) queues only the primitive itself.
    const bool detailed = state.renderDetail >= 2;
    if (detailed && Render::Shadow::GetType() >= 2 && (primitiveFlags & 0x100)) {
      Render::Shadow::AddCasterItem(context, *primitive);
    }
    if (detailed && (mask & Render::PASS_FOG)) Render::Fog::AddToLayer(context, *primitive);
    if (mask & Render::PASS_CASTER) {
      Core::NoteStandIn("Views: the shadow-caster pass has no queue of its own: meshes draw nothing into it");
    }
    if (mask & Render::PASS_NORMAL) {
      if (material) {
        if (meshFlags & FlagMaterialBit17) {
          material->flags |= 0x20000;
        } else {
          material->flags &= ~0x20000u;
        }
      }
      Render::WaterReflection::Submit(context, *primitive);
      // The queue takes over the primitive here, so this must stay last: the calls above still
      // read it. When the normal pass is not in the mask, the unique_ptr frees it instead.
      primitive.release()->Submit(context);
    }
  }
}

bool eMultiMesh::SubmitToGroups(const Mat34& world, int32_t layer, uint32_t primitiveFlags, uint16_t depthKey) {
  if (!(meshFlags & FlagHasGroups) || !r_meshGroupEnable.GetBool()) return false;
  // A mesh goes into its groups once it has been left alone long enough, and
  // is hidden there again as soon as it changes.
  const int64_t unchanged = static_cast<int64_t>(View::SceneCalls().getFrame()) - lastChangeFrame;
  // With the setting at 10, a mesh changed in frame 100 becomes stable in frame 111, when 11 > 10.
  const bool stable = unchanged > r_meshGroupStableFrames.GetInt();
  const Render::eDrawState& state = Render::GetDrawState();
  // FlagGrouped remembers which state the groups were last told, so they are updated only when
  // stability flips, not on every draw.
  if (stable != ((meshFlags & FlagGrouped) != 0)) {
    meshFlags = stable ? (meshFlags | FlagGrouped) : (meshFlags & ~FlagGrouped);
    eGroupMeshInstance instance;
    instance.world = world;
    instance.colour = 0xFF808080;
    instance.tint = state.tint;
    instance.layer = layer;
    UpdateGroups(stable ? eGroupMesh::ModeAdd : eGroupMesh::ModeHide, instance);
  }
  // The groups draw with the scene's haze and passes: a draw that turns
  // either down goes on its own.
  const bool overridden = state.overrideAlpha != 255 || state.highlight != 0 || state.silhouette != 0 ||
                          state.activeUnit != -1 || !state.fog || state.renderDetail < 2;
  // Tested after the update above, so a draw with an override still keeps the groups' state
  // current, then returns false and has all its sub-meshes submitted singly.
  if (!(meshFlags & FlagGrouped) || overridden) return false;
  uint32_t mask = Render::GetPassMask();
  if (mask & Render::PASS_NORMAL) {
    if (primitiveFlags & 0x200) mask |= 0x10;
    if (state.insideClipRegion) mask |= 0x20;
  }
  DrawGroups(mask, depthKey);
  return true;
}

void eMultiMesh::MarkBuffersUsed() {
  Core::NoteStandIn("Views: resource discarding is not built yet: mesh buffers and textures are never marked used");
}
