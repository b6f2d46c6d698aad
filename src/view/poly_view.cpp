/*
 * Draws one mesh hung on a bone and keeps what was derived from that mesh, its group copies and
 * the decals on it, in step with changes. Loading or copying sets mesh_, and most methods do
 * nothing while it is null. Draw compares the bone's texture and transform stamps with the stored
 * ones, marks the mesh changed when they differ, and then submits it. ApplyTexMod swaps textures
 * in the submesh materials and marks the mesh in the same way.
 */
#include "view/poly_view.h"

#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/service.h"
#include "geometry/bounding_volume.h"
#include "geometry/trace_volume.h"
#include "io/stream.h"
#include "render/draw_state.h"
#include "render/image/bitmap.h"
#include "render/material/two_texture_materials.h"
#include "render/pass_state.h"
#include "view/mesh/group_mesh.h"
#include "view/mesh/mesh_materials.h"
#include "view/mesh/poly_mesh.h"
#include "view/services.h"
#include "view/tex_mod.h"

namespace {

// Every poly view also draws its mesh's bounds as debug lines.
Core::eConsoleVariable v_boxMesh("v_boxMesh", 0);

constexpr uint32_t kBoxColour = 0xFF00FFFF;

tRef<eResource> MakePolyView(const eResourceName&) { return tRef<eResource>(new ePolyView(), kAdoptRef); }

const eResourceKindRegistrar g_polyViewKind({".ply", "EPLY", false, &MakePolyView});

}  // namespace

// Shadow casting and receiving are on from the start; GetPrimitiveFlags can still withhold either
// for a single draw.
ePolyView::ePolyView() { SetFlags(FlagKind | FlagCastShadows | FlagGetShadows); }

// Runs while mesh_ is still held: the decal notice needs its bounds, and the groups must give up
// their copies of it before the reference goes.
ePolyView::~ePolyView() {
  if (!mesh_) return;
  NotifyDecalTargets();
  if (mesh_->meshFlags & eMultiMesh::FlagHasGroups) mesh_->UpdateGroups(eGroupMesh::ModeRemove);
}

// LoadMesh expects the stream just past the first four bytes, so they are skipped here.
void ePolyView::LoadBinary(IO::eStream& stream) {
  stream.Skip(4);
  LoadMesh(stream);
}

void ePolyView::LoadMesh(IO::eStream& stream) {
  tRef<eMultiMesh> mesh(new ePolyMesh(false), kAdoptRef);
  mesh_ = mesh;
  mesh->LoadPly(stream);
}

tRef<eResource> ePolyView::New() const { return tRef<eResource>(new ePolyView(), kAdoptRef); }

// The stamps are not copied here, as they describe the bone of the source view. If the instance is
// not an eMultiMesh the cast gives null and this view ends up without a mesh.
eResource* ePolyView::CopyFrom(const eResource& source, uint32_t flags) {
  eView::CopyFrom(source, flags);
  const auto* view = dynamic_cast<const ePolyView*>(&source);
  if (!view) return this;
  lastMeshAnimation_ = view->lastMeshAnimation_;
  mesh_.Reset();
  if (view->mesh_) {
    tRef<eResource> mesh = view->mesh_->Instance(flags);
    mesh_ = tRef<eMultiMesh>(dynamic_cast<eMultiMesh*>(mesh.Get()));
  }
  return this;
}

void ePolyView::OnOwnerChanged() {
  UpdatePlacement();
  if (GetOwner()) {
    if (mesh_ && dynamic_cast<ePolyMesh*>(mesh_.Get())) mesh_->meshFlags |= MeshOwned;
  } else {
    View::BoneCalls().dropViewReferences(this);
  }
}

void ePolyView::Bind(eBone* root) {
  if (mesh_) mesh_->BindSkinBones(root);
}

void ePolyView::Restart() {
  if (mesh_) mesh_->MarkBuffersUsed();
}

// The box is in the mesh's own space and the matrix is ignored; BoundsLocal tells the caller so.
int ePolyView::GetBounds(Box3& box, const Mat34&) {
  if (!mesh_) return BoundsNone;
  box = mesh_->bounds;
  return BoundsLocal;
}

// Each shadow bit needs three things at once: the matching render pass, the view's own flag and a
// level of detail that allows it. Receiving also needs an override alpha of at least 128, so a
// view faded to 127 or below gets no shadows.
uint32_t ePolyView::GetPrimitiveFlags() const {
  const uint32_t pass = Render::GetPassMask();
  const Render::eDrawState& state = Render::GetDrawState();
  uint32_t flags = 0;
  if ((pass & Render::PASS_SHADOW) && HasFlag(FlagCastShadows) &&
      !(state.lodFlags & Render::eDrawState::LodNoShadowCasting)) {
    flags |= 0x100;
  }
  if ((pass & Render::PASS_NORMAL) && HasFlag(FlagGetShadows) &&
      !(state.lodFlags & Render::eDrawState::LodNoShadowReceiving) && state.overrideAlpha > 0x7F) {
    flags |= 0x200;
  }
  return flags;
}

void ePolyView::Draw(Render::eContext& context, const Mat34& world) {
  if (!mesh_) return;
  eBone* owner = GetOwner();
  if (v_boxMesh.GetInt() != 0) {
    const eEntity* entity = owner ? View::BoneCalls().getEntity(owner) : nullptr;
    if (!(View::EntityCalls().getFlags(entity) & EntityNoDebugDraw)) {
      const Box3& b = mesh_->bounds;
      // The box is drawn around the matrix origin, so the bounds are split into half sizes and a
      // centre. Bounds from 2 to 6 along x give a half size of 2 and a centre of 4, and the matrix
      // is moved by 4 along its own x axis.
      const Vec3 half((b.max.x - b.min.x) * 0.5f, (b.max.y - b.min.y) * 0.5f, (b.max.z - b.min.z) * 0.5f);
      const Vec3 centre((b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f, (b.min.z + b.max.z) * 0.5f);
      // The centre moves along the world matrix's own axes.
      Mat34 moved = world;
      moved.T = Vec3(world.T.x + centre.x * world.R0.x + centre.y * world.R1.x + centre.z * world.R2.x,
                     world.T.y + centre.x * world.R0.y + centre.y * world.R1.y + centre.z * world.R2.y,
                     world.T.z + centre.x * world.R0.z + centre.y * world.R1.z + centre.z * world.R2.z);
      TraceVolume::DrawBox(half, moved, kBoxColour, nullptr);
    }
  }
  if (owner) {
    const uint32_t stamp = View::BoneCalls().getTextureStamp(owner);
    if (stamp != textureStamp_) {
      // The new stamp is stored at once so that the work below runs once per change and not on
      // each draw.
      textureStamp_ = stamp;
      NotifyDecalTargets();
      mesh_->MarkChanged(View::SceneCalls().getFrame());
    }
    // A grouped mesh was copied into its groups where its bone stood then:
    // once the bone has moved (an entity moved in the editor, a turning
    // part) the groups would go on drawing it there. The mesh leaves them
    // and is drawn on its own where it stands, until it has rested long
    // enough to be copied in again at its new place.
    if (mesh_->meshFlags & eMultiMesh::FlagHasGroups) {
      const uint32_t moved = View::BoneCalls().getTransformStamp(owner);
      if (moved != transformStamp_) {
        transformStamp_ = moved;
        mesh_->MarkChanged(View::SceneCalls().getFrame());
      }
    }
  }
  // Submitting comes after the stamp checks, so a mesh marked changed in this draw is already
  // submitted as such.
  mesh_->Submit(context, world, HasFlag(FlagGround), GetLayer(), GetPrimitiveFlags());
}

// Takes over both stamps without marking the mesh changed, so the next Draw does not treat the
// bone's present state as a change. Without an owner there is nothing to read and the old stamps
// stay.
void ePolyView::SyncTextureStamp() {
  eBone* owner = GetOwner();
  if (!owner) return;
  textureStamp_ = View::BoneCalls().getTextureStamp(owner);
  transformStamp_ = View::BoneCalls().getTransformStamp(owner);
}

// Offers the texture names of each submesh to the context and puts the replacement in where Apply
// accepts one. Slots without a bitmap and names it refuses are left alone, and only submeshes that
// really changed mark the mesh.
void ePolyView::ApplyTexMod(eTexModContext& context) {
  if (!mesh_) return;
  const bool grouped = (mesh_->meshFlags & eMultiMesh::FlagHasGroups) != 0;
  for (eMultiMesh::eSubMesh& sub : mesh_->subMeshes) {
    Render::eMaterial* material = sub.material.Get();
    if (!material) continue;
    bool changed = false;
    for (int slot = 0; slot < material->GetTextureCount(); ++slot) {
      const eBitmap* bitmap = material->GetBitmap(slot);
      if (!bitmap) continue;
      std::string out;
      if (!context.Apply(MeshTextureName(*bitmap), out)) continue;
      // The groups hold copies of the old textures' key: the mesh leaves them
      // and is drawn on its own until it is stable again.
      if (grouped) mesh_->UpdateGroups(eGroupMesh::ModeRemove);
      if (context.flags & eTexModContext::FlagMorph) {
        // Only the first texture morphs: it becomes slot 0 of a morph
        // material whose slot 1 is the variant (none when the variant is
        // cleared).
        const bool hasVariant = context.current && !context.current->variant.IsEmpty();
        if (slot == 0) {
          if (hasVariant && !dynamic_cast<Render::eTwoTextureMorphMaterial*>(material)) {
            tRef<Render::eMaterial> morph(new Render::eTwoTextureMorphMaterial(MeshTextureName(*bitmap), std::string()),
                                          kAdoptRef);
            // The new material has to keep the vertex mode of the one it replaces, because the
            // submesh's vertices stay the same.
            if (morph->GetVertexMode() != material->GetVertexMode()) morph->SetVertexMode(material->GetVertexMode());
            sub.material = morph;
            // The assignment above may release the old material, so the plain pointer must move to
            // the new one before it is used again.
            material = morph.Get();
          }
          material->SetTexture(1, hasVariant ? out : std::string());
          changed = true;
        } else if (hasVariant) {
          const eEntity* entity = GetOwner() ? View::BoneCalls().getEntity(GetOwner()) : nullptr;
          ERROR_WARNING_FMT(eFormat("Can't morph textures for entity \"%1%\"") << View::EntityCalls().getName(entity));
        }
        // In morph mode the first accepted slot ends the loop, whatever its number, so a submesh
        // takes at most one morph change per call.
        break;
      }
      material->SetTexture(slot, out);
      context.ApplyBlendForVariant(*material);
      changed = true;
    }
    if (changed) {
      mesh_->MarkChanged(View::SceneCalls().getFrame());
      ResetTextureStamp();
    }
  }
}

void ePolyView::CollectDecalTargets(const eBoundingVolume& volume, std::vector<eDecalTarget>& out, const Mat34& world) {
  if (!mesh_) return;
  const bool target =
      HasFlag(FlagDecalTarget) || (HasFlag(FlagDecalTargetDynamic) && View::EntityCalls().getDynamicDecals());
  if (!target) return;
  eBoundingBox3 box;
  // The mesh bounds are moved into world space first, since the volume is tested against them
  // there. The test is on the box alone, so a target can be collected although no triangle of it
  // touches the volume.
  box.SetTransformed(mesh_->bounds, world);
  if (!eBoundingVolume::Intersects(box.GetType(), box, volume.GetType(), volume)) return;
  eDecalTarget record;
  record.mesh = mesh_.Get();
  record.view = this;
  record.indexCount = mesh_->indexCount;
  record.world = world;
  out.push_back(record);
}

// Invalidates the decals within the mesh's world box, at the place where the bone stands now.
// Without an owner there is no world matrix to place the box, and outside a running scene nothing
// is sent.
void ePolyView::NotifyDecalTargets() {
  if (!HasFlag(FlagDecalTarget | FlagDecalTargetDynamic) || !mesh_) return;
  eBone* owner = GetOwner();
  if (!owner || !View::SceneCalls().isRunning()) return;
  eBoundingBox3 box;
  box.SetTransformed(mesh_->bounds, View::BoneCalls().getWorldMatrix(owner));
  View::EntityCalls().invalidateDecals(box);
}
