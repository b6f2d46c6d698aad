/*
 * Stamps a sprite onto the geometry under it. Update decides whether the last result still holds
 * and otherwise calls Rebuild, which asks the scene for the target faces and either copies their
 * indices whole or clips them to the sprite's quad in transit meshes; with projection off it makes
 * one flat quad. Draw then takes one of three ways: a plain sprite, the transit meshes' group
 * entries, or a single primitive over decalMesh_. The record list and the clipper are shared
 * between decals, so rebuilds must not nest or run side by side.
 */
#include "view/decal/decal_view.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/console.h"
#include "geometry/polygon2.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "render/context.h"
#include "render/draw_state.h"
#include "render/pass_state.h"
#include "render/primitive.h"
#include "render/shadow/shadow_map.h"
#include "render/water_reflection.h"
#include "view/decal/triangle_clipper.h"
#include "view/mesh/group_mesh.h"
#include "view/services.h"
#include "view/tex_mod.h"

namespace {

enum : int32_t { kDecalKeyOwnerShadow = 1, kDecalKeyDynamic };

eSDLKeyword* g_decalViewKeywords = nullptr;
const eSDLKeyword g_decalViewOwnerShadow(g_decalViewKeywords, "OwnerShadow", kDecalKeyOwnerShadow);
const eSDLKeyword g_decalViewDynamic(g_decalViewKeywords, "Dynamic", kDecalKeyDynamic);

// How much of the sprite's size a stamped decal takes.
Core::eConsoleVariable r_stampResolutionScale("r_stampResolutionScale", 0.5859375f);

// The entity flag of a raw prototype: its decals move with it.
constexpr uint32_t kEntityRawPrototype = 0x80;
// How far the box of projected geometry is pushed out.
constexpr float kDecalBoundsMargin = 2.0f;
// Replaces the sprite's own height range in the query: targets are looked for from z -1000 to 1000
// in the world, however high the decal stands.
constexpr float kDecalQueryDepth = 1000.0f;
// Serves two tests. As a squared length it treats points closer than about 0.003 as meeting; as a
// distance of a cosine from 1 it treats edges within about a quarter of a degree as parallel.
constexpr float kEdgeOnTolerance = 0.00001f;

tRef<eView> MakeDecalView() { return tRef<eView>(new eDecalView(), kAdoptRef); }
const eViewKindRegistrar g_decalViewKind({"decalview", &MakeDecalView});

// The records of one rebuild; one list reused by every decal.
std::vector<ePolyView::eDecalTarget>& DecalRecords() {
  // Rebuild empties the list before and after use, which keeps its storage for the next decal.
  static std::vector<ePolyView::eDecalTarget> records;
  return records;
}

// The clipper's scratch is kept between decals.
eTriangleClipper& DecalClipper() {
  static eTriangleClipper clipper;
  return clipper;
}

// Multiplies two packed colours byte by byte, with 255 as one and fractions dropped: 0x80 times
// 0x80 gives 16384 / 255 = 0x40, and a byte of 0xFF leaves the other unchanged.
uint32_t ModulateColour(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t product = ((a >> shift) & 0xFF) * ((b >> shift) & 0xFF) / 255;
    out |= std::min(product, 255u) << shift;
  }
  return out;
}

// The x-y direction from a to b, normalised; a fixed one when they meet.
Vec2 PlanarDirection(const Vec3& a, const Vec3& b) {
  const Vec2 d(b.x - a.x, b.y - a.y);
  const float squared = d.x * d.x + d.y * d.y;
  if (squared <= kEdgeOnTolerance) return Vec2(1.0f, 0.0f);
  const float length = std::sqrt(squared);
  return Vec2(d.x / length, d.y / length);
}

// A transit mesh of 36-byte vertices with one sub-mesh that draws from
// triangle 0 with the material.
tRef<eTransitMesh> MakeDecalTransitMesh(Render::eMaterial* material) {
  tRef<eTransitMesh> mesh(new eTransitMesh(false), kAdoptRef);
  mesh->fvf = eDecalMesh::VertexFormat;
  mesh->stride = eDecalMesh::VertexSize;
  mesh->indicesPerPrimitive = 3;
  mesh->vertexCount = 0;
  mesh->indexCount = 0;
  eMultiMesh::eSubMesh sub;
  sub.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
  // Parts made from this mesh leave subMesh at 0, so eDecalMesh::Bind takes the vertex format from
  // here.
  sub.info->format = eDecalMesh::VertexFormat;
  sub.info->flags = eMultiMesh::SubRead;
  sub.material = tRef<Render::eMaterial>(material);
  mesh->subMeshes.push_back(std::move(sub));
  return mesh;
}

}  // namespace

// Projection is on from the start; SetProjectOnMeshes(false) switches to the flat quad or plain
// sprite.
eDecalView::eDecalView() { SetMode(GetMode() | ModeProjectOnMeshes); }

eDecalView::~eDecalView() { ReleaseTransitMeshes(); }

tRef<eResource> eDecalView::New() const { return tRef<eResource>(new eDecalView(), kAdoptRef); }

void eDecalView::Read(int32_t phase, eSDLReader& reader) {
  if (phase == PhaseEnd) {
    eSpriteView::Read(phase, reader);
    // A decal is stamped flat on what lies under it, whatever was read.
    SetOrientation(OrientationNormal);
    if (eSprite* sprite = GetSprite()) sprite->SetFlag(eSprite::FlagBillboard, false);
    return;
  }
  if (phase != PhaseBlock) {
    eSpriteView::Read(phase, reader);
    return;
  }
  // The decal's keywords are in force only while one token is looked at. Each way out must pop the
  // list again, and the sprite's reader is called only after the pop, so that it sees its own
  // keywords.
  reader.PushKeywordList(g_decalViewKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eSpriteView::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kDecalKeyOwnerShadow:
      decalFlags_ |= DecalOwnerShadow;
      reader.SkipBlock(true);  // older files say more here; none of it counts
      break;
    case kDecalKeyDynamic:
      decalFlags_ |= DecalDynamic;
      break;
  }
  reader.PopKeywordList();
}

eResource* eDecalView::CopyFrom(const eResource& source, uint32_t flags) {
  eSpriteView::CopyFrom(source, flags);
  const auto* view = dynamic_cast<const eDecalView*>(&source);
  if (!view) return this;
  layer_ = GetLayer();
  SetOrientation(OrientationNormal);
  // The static and projected bits are not taken from the source: RecomputeStatic and Rebuild work
  // them out for this view from its own material and targets.
  decalFlags_ = static_cast<uint16_t>((decalFlags_ & ~(DecalOwnerShadow | DecalOrderMask)) |
                                      (view->decalFlags_ & (DecalOwnerShadow | DecalOrderMask)));
  if (GetSprite()) TakeMaterialCopy();
  decalFlags_ = static_cast<uint16_t>((decalFlags_ & ~DecalDynamic) | (view->decalFlags_ & DecalDynamic));
  return this;
}

void eDecalView::TakeMaterialCopy() {
  // Emptied first, so a view without a sprite or material ends with none; Restart, Rebuild and
  // Draw test for that.
  material_.Reset();
  Render::eMaterial* source = GetSprite() ? GetSprite()->GetMaterial() : nullptr;
  if (!source) return;
  // Material kinds that make no copies yet are shared.
  const bool copies = source->WantsCopy(eResource::CopyFlag) && source->New();
  tRef<eResource> copy = copies ? source->Instance(eResource::CopyFlag) : tRef<eResource>(source);
  material_ = tRef<Render::eMaterial>(static_cast<Render::eMaterial*>(copy.Get()));
  material_->flags |= Render::eMaterial::FlagSpriteModulation;
}

// Shrinks the sprite to its stamped size, unless its animator does the scaling. Only the two
// in-plane axes change, the third axis and the position stay: at the default factor a side of 64
// units becomes 37.5. Rebuild must use the same factor for the texture mapping, or the picture
// would not fit the quad.
Mat34 eDecalView::ScaledMatrix(const Mat34& matrix) const {
  const eSprite* sprite = GetSprite();
  const Sprite::eFXAnimator* animator = sprite ? sprite->GetAnimator() : nullptr;
  if (animator && (animator->flags & Sprite::eFXAnimator::FlagScale)) return matrix;
  const float scale = r_stampResolutionScale.GetFloat();
  Mat34 scaled = matrix;
  scaled.R0 = Vec3(matrix.R0.x * scale, matrix.R0.y * scale, matrix.R0.z * scale);
  scaled.R1 = Vec3(matrix.R1.x * scale, matrix.R1.y * scale, matrix.R1.z * scale);
  return scaled;
}

// Static decals are the ones drawn through group meshes: they have a material without bump and are
// not dynamic. Material flags can change between calls, so callers run this again before they rely
// on the bit.
void eDecalView::RecomputeStatic() {
  const bool isStatic = material_ && !(material_->flags & Render::eMaterial::FlagBump) && !(decalFlags_ & DecalDynamic);
  decalFlags_ = static_cast<uint16_t>(isStatic ? (decalFlags_ | DecalStatic) : (decalFlags_ & ~DecalStatic));
}

// Needs an up-to-date static bit. A view that neither projects nor is static goes straight to the
// sprite's drawing and needs no decal mesh.
bool eDecalView::IsPlainSprite() const { return !(GetMode() & ModeProjectOnMeshes) && !(decalFlags_ & DecalStatic); }

bool eDecalView::IsOwnerShadowHidden() const {
  return (decalFlags_ & DecalOwnerShadow) && Render::GetShadowMode() != 1;
}

// Without an owner the tint is all ones, which leaves a colour unchanged in ModulateColour.
uint32_t eDecalView::BoneTint() const { return GetOwner() ? View::BoneCalls().getTint(GetOwner()) : 0xFFFFFFFFu; }

// Asks for a rebuild and forgets the owner's last transform stamp, so Update takes any stamp other
// than 0xFFFF as a move. The static bit is refreshed before the test below, which drops the mesh
// of a view that has become a plain sprite.
void eDecalView::Invalidate() {
  RequestUpdate();
  ownerStamp_ = 0xFFFF;
  RecomputeStatic();
  if (!(GetMode() & ModeProjectOnMeshes) && !(decalFlags_ & DecalStatic)) decalMesh_.Reset();
}

void eDecalView::SetProjectOnMeshes(bool on) {
  SetMode(on ? (GetMode() | ModeProjectOnMeshes) : (GetMode() & ~ModeProjectOnMeshes));
  Invalidate();
}

// Affects dynamic decals only; the next Update finds no mesh, makes a new one and requests a
// rebuild.
void eDecalView::DropDecalData() {
  if (decalFlags_ & DecalDynamic) decalMesh_.Reset();
}

void eDecalView::ApplyTexMod(eTexModContext& context) {
  // The counter belongs to the context and may already stand above zero, so only a change during
  // this call means that the sprite's material has to be copied again.
  const int32_t changed = context.changed;
  eSpriteView::ApplyTexMod(context);
  if (context.changed != changed) TakeMaterialCopy();
}

// Builds the decal ahead of its first draw. Dynamic decals and plain sprites are left to Draw, and
// a view without an owner is built at the origin.
void eDecalView::Restart() {
  eSpriteView::Restart();
  if (!material_ || !GetSprite() || IsOwnerShadowHidden() || (decalFlags_ & DecalDynamic)) return;
  RecomputeStatic();
  if (IsPlainSprite()) return;
  const Mat34 world = GetOwner() ? View::BoneCalls().getWorldMatrix(GetOwner()) : Mat34::Identity;
  Update(world);
}

void eDecalView::Update(const Mat34& world) {
  RecomputeStatic();
  bool changed = false;
  if (eBone* owner = GetOwner()) {
    const uint16_t stamp = View::BoneCalls().getTransformStamp(owner);
    // Stamps are compared for difference only, never for order, so a 16-bit counter may wrap.
    if (stamp != ownerStamp_) {
      ownerStamp_ = stamp;
      changed = true;
    }
  }
  if (!decalMesh_) {
    const bool isStatic = (decalFlags_ & DecalStatic) != 0;
    const bool dynamic = isStatic || ((GetMode() & ModeProjectOnMeshes) && !(decalFlags_ & DecalDynamic));
    decalMesh_ = tRef<eDecalMesh>(new eDecalMesh(dynamic), kAdoptRef);
    RequestUpdate();
  } else if (changed || !decalMesh_->IsCurrent()) {
    RequestUpdate();
  }
  // With the flag still set, neither a move, a replaced target nor an outside request has called
  // for a rebuild, and the meshes of the last one stay in use.
  if (HasFlag(FlagBuilt)) return;
  // The next turn rebuilds the quad.
  NudgeTurnAngle(1.0f);
  eSprite* sprite = GetSprite();
  if (sprite && !(sprite->GetAnimator() && sprite->GetAnimator()->HasColour())) sprite->Invalidate();
  Rebuild(world);
  // Set even when Rebuild found nothing to lie on, so an empty decal does not search the scene
  // again each frame.
  SetFlag(FlagBuilt, true);
}

void eDecalView::ReleaseTransitMeshes() {
  // Group entries point at the meshes' sub-meshes: they leave first.
  for (const tRef<eTransitMesh>& mesh : transitMeshes_) mesh->UpdateGroups(eGroupMesh::ModeRemove);
  transitMeshes_.clear();
}

void eDecalView::SetVertexVariant(uint32_t variant) {
  // The mode flags are worked out again only when the variant really changes, so this is cheap to
  // call on each draw.
  if (!material_ || material_->GetVertexMode() == variant) return;
  material_->SetVertexMode(variant);
  material_->UpdateModeFlags();
}

// Undoes what the single-primitive way leaves on the material: the decal vertex variant set at the
// end of Rebuild and the position-based coordinates switched on in Draw. Group entries bring their
// own texture projection.
void eDecalView::PrepareGroupMaterial() {
  SetVertexVariant(Render::eMaterial::VertexNone);
  material_->RestoreTextures();
  material_->flags &= ~Render::eMaterial::FlagUvFromPosition;
  material_->ClearTextureMatrix();
}

void eDecalView::Rebuild(const Mat34& world) {
  eSprite* sprite = GetSprite();
  if (!sprite || !decalMesh_) return;
  const Vec3& offset = GetOffset();
  Mat34 frame = Mat34::Identity;
  frame.T = Vec3(world.T.x + offset.x, world.T.y + offset.y, world.T.z + offset.z);
  // The frame starts without the owner's rotation. With this mode it takes the heading only, so
  // any tilt is dropped: an x axis pointing along (0, 1, 0) gives a quarter turn about z.
  if (GetMode() & ModeUseDirection) Mat3::RotationZ(frame, std::atan2(world.R0.y, world.R0.x));

  eBone* owner = GetOwner();
  const eEntity* entity = owner ? View::BoneCalls().getEntity(owner) : nullptr;
  // In index mode the target faces are drawn whole from the targets' own vertex buffers, and the
  // clamped texture confines the picture to the quad. Otherwise the faces are cut to the quad and
  // get vertices of their own.
  const bool indexMode =
      (decalFlags_ & DecalDynamic) || (entity && (View::EntityCalls().getFlags(entity) & kEntityRawPrototype));
  const bool colourAnimated = sprite->GetAnimator() && sprite->GetAnimator()->HasColour();

  decalFlags_ &= static_cast<uint16_t>(~DecalProjected);
  // The parts hold plain pointers to the transit meshes, so the list is emptied before those
  // meshes are released.
  decalMesh_->Clear();
  ReleaseTransitMeshes();
  triangleCount_ = 0;
  eSpriteVertex corners[4];
  // The corners are taken around the origin; the placement comes later, from the frame in
  // ClipTarget or from the group instance's world matrix.
  const Mat34 scaled = ScaledMatrix(Mat34::Identity);
  sprite->GetVertices(corners, &scaled);
  if (decalFlags_ & DecalOwnerShadow) {
    const float alpha = View::SceneCalls().getShadowAlpha();
    for (eSpriteVertex& corner : corners) {
      // Scales only the alpha byte and keeps the colour: alpha 200 at a shadow alpha of 0.5
      // becomes 100. The cap keeps a factor above 1 from spilling out of the byte.
      const auto a = static_cast<uint32_t>(static_cast<float>(corner.colour >> 24) * alpha);
      corner.colour = (corner.colour & 0x00FFFFFFu) | (std::min(a, 255u) << 24);
    }
  }
  if (!(GetMode() & ModeProjectOnMeshes)) {
    BuildFlatQuad(corners, world);
    return;
  }

  Box3 query;
  // A sprite without bounds still queries, with a box that is a single point in x-y at the decal's
  // position.
  if (eSpriteView::GetBounds(query, ScaledMatrix(frame)) == BoundsNone) query = Box3(frame.T, frame.T);
  query.min.z = -kDecalQueryDepth;
  query.max.z = kDecalQueryDepth;
  std::vector<ePolyView::eDecalTarget>& records = DecalRecords();
  records.clear();
  View::SceneCalls().collectDecalPolygons(query, (decalFlags_ & DecalDynamic) != 0, records);

  if (!records.empty() && material_) {
    uint32_t keyFlags = (colourAnimated || indexMode) ? 0 : 8;
    if (Render::GetDrawState().insideClipRegion) keyFlags |= 0x20;
    if (colourAnimated) keyFlags |= 6;
    layer_ = GetLayer();
    primitiveFlags_ = colourAnimated ? 0x11 : 0x21;
    colour_ = corners[0].colour;
    if (owner) {
      colour_ = ModulateColour(colour_, BoneTint());
      keyFlags |= 6;
    }
    shaderKey_ = material_->GetShaderKey(keyFlags);

    if (indexMode) {
      // The total is needed first, because the buffer is reserved and locked once for all records.
      // Records of 30 and 12 indices reserve 42, and the second part then starts at triangle 10.
      // Negative counts add nothing here and are skipped below.
      int32_t total = 0;
      for (const ePolyView::eDecalTarget& record : records) total += std::max(record.indexCount, 0);
      decalMesh_->ReserveIndices(0, total);
      auto* out =
          total > 0 ? static_cast<uint16_t*>(decalMesh_->LockIndices(eVideoMesh::LockWrite, 0, total)) : nullptr;
      int32_t written = 0;
      for (const ePolyView::eDecalTarget& record : records) {
        if (!out || !record.mesh || record.indexCount <= 0) continue;
        const auto* in =
            static_cast<const uint16_t*>(record.mesh->LockIndices(eVideoMesh::LockRead, 0, record.indexCount));
        if (!in) continue;
        // The indices need no offset, since each part is drawn with the vertex buffer of the mesh
        // they came from.
        std::copy(in, in + record.indexCount, out + written);
        record.mesh->UnlockIndices();
        eDecalMesh::DecalPart part;
        part.mesh = record.mesh;
        part.target = tRef<eView>(record.view);
        part.world = record.world;
        part.firstTriangle = written / 3;
        part.triangleCount = record.indexCount / 3;
        part.ownIndices = 0;
        decalMesh_->parts.push_back(part);
        triangleCount_ += part.triangleCount;
        written += record.indexCount;
      }
      if (out) decalMesh_->UnlockIndices();
    } else {
      Box3 box;
      for (const ePolyView::eDecalTarget& record : records) {
        if (!record.mesh || record.indexCount <= 0) continue;
        tRef<eTransitMesh> mesh = MakeDecalTransitMesh(material_.Get());
        const auto* indices =
            static_cast<const uint16_t*>(record.mesh->LockIndices(eVideoMesh::LockRead, 0, record.indexCount));
        if (!indices) continue;
        const bool built = ClipTarget(record, indices, corners, frame, *mesh);
        record.mesh->UnlockIndices();
        if (!built) continue;
        const auto* vertices = static_cast<const uint8_t*>(mesh->LockVertices(eVideoMesh::LockRead, 0, 0));
        for (int32_t i = 0; vertices && i < mesh->vertexCount; ++i) {
          const auto* position = reinterpret_cast<const float*>(vertices + static_cast<size_t>(i) * mesh->stride);
          Vec3 p;
          TransformPoint(p, Vec3(position[0], position[1], position[2]), record.world);
          // The projected bit also tells whether the box holds a point yet: the first vertex
          // starts the box, later ones extend it. If no vertex turns up the bit stays clear and
          // GetBounds falls back to the sprite's box.
          if (!(decalFlags_ & DecalProjected)) {
            box = Box3(p, p);
            decalFlags_ |= DecalProjected;
          } else {
            box.Extend(p);
          }
        }
        if (vertices) mesh->UnlockVertices();
        eDecalMesh::DecalPart part;
        part.mesh = mesh.Get();
        part.world = record.world;
        part.firstTriangle = static_cast<int32_t>(mesh->subMeshes[0].info->firstTriangle);
        part.triangleCount = static_cast<int32_t>(mesh->subMeshes[0].info->triangleCount);
        part.ownIndices = 1;
        decalMesh_->parts.push_back(part);
        triangleCount_ += part.triangleCount;
        // The view's list owns the mesh that the part only points at. Both lists grow together, so
        // the n-th clipped part belongs to the n-th transit mesh, and the group loop below relies
        // on that.
        transitMeshes_.push_back(std::move(mesh));
      }
      if (decalFlags_ & DecalProjected) {
        // Kept relative to the view's position, which GetBounds adds back. A box starting at x 100
        // with the view at 110 is stored as 100 - 2 - 110 = -12, and comes back as 98.
        boundsMin_ = Vec3(box.min.x - kDecalBoundsMargin - world.T.x, box.min.y - kDecalBoundsMargin - world.T.y,
                          box.min.z - kDecalBoundsMargin - world.T.z);
        boundsMax_ = Vec3(box.max.x + kDecalBoundsMargin - world.T.x, box.max.y + kDecalBoundsMargin - world.T.y,
                          box.max.z + kDecalBoundsMargin - world.T.z);
      }
    }
  }
  records.clear();

  // World position -> decal frame -> texture coordinates.
  Mat34 mapping;
  const Sprite::eFXAnimator* animator = sprite->GetAnimator();
  const bool selfScaled = animator && (animator->flags & Sprite::eFXAnimator::FlagScale);
  sprite->MakeProjectionMatrix(mapping, selfScaled ? 1.0f : r_stampResolutionScale.GetFloat());
  Mat44 frame44;
  Mat44::FromMat34(frame44, frame);
  Mat44 inverse;
  if (Mat44::Invert(inverse, frame44)) {
    Mat44 texture = inverse;
    for (int row = 0; row < 4; ++row) {
      float in[4] = {inverse.m[row * 4], inverse.m[row * 4 + 1], inverse.m[row * 4 + 2], inverse.m[row * 4 + 3]};
      float out[4];
      // Sending each row of the inverse through the mapping gives their product, with the step
      // into the decal's frame applied first.
      Mat44::TransformRow(out, in, mapping);
      for (int column = 0; column < 4; ++column) texture.m[row * 4 + column] = out[column];
    }
    decalMesh_->textureMatrix = texture;
  }

  // Draw tests the same condition, so the material prepared here must suit the way taken there.
  // Index mode makes no transit meshes and therefore always ends in the other branch, even for a
  // static decal.
  if (!transitMeshes_.empty() && (decalFlags_ & DecalStatic)) {
    PrepareGroupMaterial();
    size_t index = 0;
    for (const eDecalMesh::DecalPart& part : decalMesh_->parts) {
      if (!part.ownIndices || index >= transitMeshes_.size()) continue;
      eGroupMeshInstance instance;
      instance.world = part.world;
      instance.textureProjection = decalMesh_->textureMatrix;
      instance.layer = layer_;
      instance.colour = colour_;
      instance.flags = static_cast<uint32_t>(decalFlags_ >> 8) | GroupFlagsClipped;
      transitMeshes_[index++]->UpdateGroups(eGroupMesh::ModeAdd, instance);
    }
  } else {
    SetVertexVariant(Render::eMaterial::VertexDecal);
  }
}

// Draw and Restart turn plain sprites away before Update, so on those ways only static decals get
// here. No part is listed and triangleCount_ stays 0: the quad shows through its group entry
// alone.
void eDecalView::BuildFlatQuad(const eSpriteVertex (&corners)[4], const Mat34& world) {
  decalMesh_->Clear();
  if (!material_) return;
  tRef<eTransitMesh> mesh = MakeDecalTransitMesh(material_.Get());
  mesh->GrowVertices(4, true);
  mesh->GrowIndices(6, true);
  auto* vertices = static_cast<eSpriteVertex*>(mesh->LockVertices(eVideoMesh::LockWrite, 0, 4));
  if (!vertices) return;
  // Copied as raw vertices, which requires eSpriteVertex to have the layout of the 36-byte decal
  // vertex.
  std::copy(std::begin(corners), std::end(corners), vertices);
  mesh->UnlockVertices();
  auto* indices = static_cast<uint16_t*>(mesh->LockIndices(eVideoMesh::LockWrite, 0, 6));
  if (!indices) return;
  // The corners come row by row, not around the outline, so the two triangles share the diagonal
  // from 1 to 2.
  const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
  std::copy(std::begin(quad), std::end(quad), indices);
  mesh->UnlockIndices();
  mesh->subMeshes[0].info->triangleCount = 2;
  mesh->subMeshes[0].info->vertexSpan = 4;

  SetVertexVariant(Render::eMaterial::VertexNone);
  material_->RestoreTextures();
  material_->flags &= ~Render::eMaterial::FlagUvFromPosition;
  material_->ClearTextureMatrix();

  eGroupMeshInstance instance;
  instance.world = world;
  instance.layer = GetLayer();
  instance.colour = GetOwner() ? BoneTint() : 0xFF808080u;
  instance.flags = static_cast<uint32_t>(decalFlags_ >> 8) + GroupFlagsFlat + (GetOwner() ? GroupFlagsOwnerColour : 0);
  mesh->UpdateGroups(eGroupMesh::ModeAdd, instance);
  transitMeshes_.push_back(std::move(mesh));
}

// Cuts one target's faces to the decal's quad and writes the pieces to `mesh`, in the target's own
// space; they are later drawn with the record's world matrix. False means that there is nothing to
// draw from this target.
bool eDecalView::ClipTarget(const ePolyView::eDecalTarget& record, const uint16_t* indices,
                            const eSpriteVertex (&corners)[4], const Mat34& frame, eTransitMesh& mesh) {
  Mat34 inverse;
  if (!InvertMat34(inverse, record.world)) return false;
  Mat34 toTarget;
  MultiplyMat34(toTarget, frame, inverse);

  // The quad in the target's x-y plane: the decal is projected along the
  // target's own z axis.
  Vec2 points[4];
  // Swaps the last two corners to walk around the outline, as a polygon needs.
  const int order[4] = {0, 1, 3, 2};
  for (int i = 0; i < 4; ++i) {
    Vec3 p;
    TransformPoint(p, corners[order[i]].position, toTarget);
    points[i] = Vec2(p.x, p.y);
  }
  // Polygons run counter-clockwise; a mirrored frame turns the quad over.
  float area = 0.0f;
  for (int i = 0; i < 4; ++i) {
    const Vec2& a = points[i];
    const Vec2& b = points[(i + 1) % 4];
    // Sums to twice the signed area: the unit square (0,0), (1,0), (1,1), (0,1) gives 2, and the
    // same square walked the other way gives -2. Swapping points 1 and 3 reverses the walk and
    // keeps the diagonal from 0 to 2, whose middle serves as the polygon's centre.
    area += a.x * b.y - b.x * a.y;
  }
  if (area < 0.0f) {
    std::swap(points[1], points[3]);
  } else if (area == 0.0f) {
    return false;  // a quad seen edge-on covers nothing
  }
  ePolygon2 polygon;
  polygon.Init(std::span<const Vec2>(points, 4),
               Vec2((points[0].x + points[2].x) * 0.5f, (points[0].y + points[2].y) * 0.5f));

  eVideoMesh::eLock lock;
  // The lock is held until BuildVideoMesh has run, as that call is given it along with the source
  // indices. Each way out from here must release it.
  lock.Init(*record.mesh, 0);
  if (!lock.GetData()) {
    lock.Release();
    return false;
  }
  eTriangleClipper& clipper = DecalClipper();
  clipper.Clear();
  // Source triangles handed over reversed, in increasing order.
  std::vector<int32_t> reversedSources;
  const int32_t triangles = record.indexCount / 3;
  for (int32_t t = 0; t < triangles; ++t) {
    Vec3 p[3];
    bool valid = true;
    for (int k = 0; k < 3; ++k) {
      const eVideoMesh::eVertexRef vertex = lock.GetVertex(indices[3 * t + k]);
      const uint8_t* position = vertex ? vertex.GetElement(eVideoMesh::eLock::Position) : nullptr;
      if (!position) {
        valid = false;
        break;
      }
      const auto* xyz = reinterpret_cast<const float*>(position);
      p[k] = Vec3(xyz[0], xyz[1], xyz[2]);
    }
    // A skipped triangle still uses up its number, so the ids given to the clipper keep matching
    // the places in the index list.
    if (!valid) continue;
    const Vec2 u = PlanarDirection(p[0], p[2]);
    const Vec2 w = PlanarDirection(p[0], p[1]);
    // Seen edge-on from above: nothing of it shows.
    if (std::fabs(std::fabs(u.x * w.x + u.y * w.y) - 1.0f) <= kEdgeOnTolerance) continue;
    // The clipper cuts a triangle along a polygon edge that ends inside it
    // only when the triangle runs clockwise in x-y: a counter-clockwise one
    // is handed over reversed and its pieces are turned back afterwards, so
    // a decal smaller than the triangles under it is still cut to its quad.
    const bool reversed = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x) > 0.0f;
    // For (0,0), (1,0), (0,1) the cross product is 1, so it goes in as 0, 2, 1. Triangles are
    // visited in rising order, which leaves the list sorted for the binary search below.
    if (reversed) {
      clipper.AddTriangle(p[0], p[2], p[1], t);
      reversedSources.push_back(t);
    } else {
      clipper.AddTriangle(p[0], p[1], p[2], t);
    }
  }
  clipper.Clip(polygon, eTriangleClipper::KeepInside);
  for (eTriangleClipper::eOutputTriangle& piece : clipper.OutputTriangles()) {
    if (std::binary_search(reversedSources.begin(), reversedSources.end(), piece.id)) {
      std::swap(piece.index[1], piece.index[2]);
    }
  }
  const bool built = !clipper.OutputTriangles().empty() && clipper.OutputFits() &&
                     clipper.BuildVideoMesh(mesh, lock, std::span<const uint16_t>(indices, 3 * triangles));
  // The clipper outlives this call, so its contents are dropped whether or not a mesh was built.
  clipper.Clear();
  lock.Release();
  return built;
}

int eDecalView::GetBounds(Box3& box, const Mat34& world) {
  if (!GetSprite() || IsOwnerShadowHidden()) return BoundsNone;
  if (!(GetMode() & ModeProjectOnMeshes) || !(decalFlags_ & DecalProjected)) {
    if (eSpriteView::GetBounds(box, ScaledMatrix(world)) == BoundsNone) return BoundsNone;
    // Moves the sprite's box from the view's height to the ground: at height 50 over ground at 20
    // it drops by 30.
    const float dz = View::SceneCalls().getGroundHeight(world.T.x, world.T.y) - world.T.z;
    box.min.z += dz;
    box.max.z += dz;
    return BoundsWorld;
  }
  box.min = Vec3(world.T.x + boundsMin_.x, world.T.y + boundsMin_.y, world.T.z + boundsMin_.z);
  box.max = Vec3(world.T.x + boundsMax_.x, world.T.y + boundsMax_.y, world.T.z + boundsMax_.z);
  return BoundsWorld;
}

void eDecalView::Draw(Render::eContext& context, const Mat34& world) {
  const uint32_t pass = Render::GetPassMask();
  if (!GetSprite() || !(pass & (Render::PASS_NORMAL | Render::PASS_CASTER)) || IsOwnerShadowHidden()) return;
  RecomputeStatic();
  if (IsPlainSprite()) {
    SetVertexVariant(Render::eMaterial::VertexSprite);
    eSpriteView::Draw(context, ScaledMatrix(world));
    return;
  }
  // Has to come before the choice below, because a rebuild may replace the transit meshes, the
  // layer, the colour and the shader key.
  Update(world);
  const bool inside = Render::GetDrawState().insideClipRegion;
  if (!transitMeshes_.empty() && (decalFlags_ & DecalStatic)) {
    const uint32_t mask = (pass & (Render::PASS_NORMAL | Render::PASS_CASTER)) | 0x10 | (inside ? 0x20 : 0);
    for (const tRef<eTransitMesh>& mesh : transitMeshes_) mesh->DrawGroups(mask, 0);
    return;
  }
  if (triangleCount_ <= 0 || !material_ || !decalMesh_) return;
  // Set again on each draw, since the group preparation clears it on the same material.
  material_->flags |= Render::eMaterial::FlagUvFromPosition;
  auto* primitive = new Render::ePrimitive();
  primitive->layer = layer_;
  primitive->world = world;
  primitive->colour = colour_;
  primitive->shaderKey = shaderKey_;
  primitive->flags = static_cast<uint16_t>((primitiveFlags_ & ~Render::ePrimitive::UsesDeclaration) | 0x200);
  primitive->SetMaterial(material_.Get());
  // Drawing this primitive ends in eDecalMesh::Bind, which sends the parts one by one with their
  // own world matrices.
  primitive->mesh = decalMesh_;
  primitive->vertexFormat = eDecalMesh::VertexFormat;
  primitive->primitiveCount = triangleCount_;
  material_->PreparePrimitive(*primitive);
  Render::WaterReflection::Submit(context, *primitive);
  primitive->Submit(context);
}
