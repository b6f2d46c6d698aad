/*
 * Bakes static sub-meshes into shared vertex pools in world space, one set of pools per group key.
 * Find turns a key into a group. Update then gives the sub-mesh an entry, PlaceEntry reserves a
 * range in a pool, AppendInstance renumbers the indices, GrowPool enlarges the buffers when needed
 * and WriteVertices stores the transformed vertices. Entries address their pool with 16-bit
 * numbers, which the batch limit keeps in range. Removal only marks an entry; Compact closes the
 * gaps before the next new entry. Placing and compacting both empty the previous draw lists,
 * because old pass buffers no longer match the pool.
 */
#include "view/mesh/group_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "core/console.h"
#include "core/error.h"
#include "core/service.h"
#include "platform/d3d9/enumerations.h"
#include "render/material/two_texture_materials.h"
#include "render/render_device.h"
#include "render/shadow/shadow_map.h"
#include "render/video_mesh.h"
#include "view/services.h"

// Grouping on.
Core::eConsoleVariable r_meshGroupEnable("r_meshGroupEnable", true);
// A pool holds at most 3 x this many indices; a sub-mesh with more than half
// this many triangles is never grouped.
Core::eConsoleVariable r_meshGroupBatch("r_meshGroupBatch", 21845);
// Split vertex streams: positions in one, the rest in the other.
Core::eConsoleVariable r_meshGroupStreams("r_meshGroupStreams", false);
// With split streams: a full copy of every vertex in the second stream.
Core::eConsoleVariable r_meshGroupDupStreams("r_meshGroupDupStreams", false);
// Pool normals packed into 4 bytes.
Core::eConsoleVariable r_compressNormals("r_compressNormals", false);

namespace {

constexpr int32_t kPoolLayerOpaque = 1;
constexpr int32_t kPoolLayerEntity = 4;
constexpr int32_t kPoolLayerWater = 11;
constexpr int32_t kPoolLayerAlpha = 12;
// Wind pools: position, normal, colour and two texture sets.
constexpr uint32_t kPoolWindFormat = 0x252;
// The largest batch whose 3 x triangles still fit 16-bit indices.
constexpr int32_t kMaxPoolBatch = 21845;

using eGroupMap = std::map<eGroupMesh::eKey, std::unique_ptr<eGroupMesh>>;

// Never destroyed: meshes released late still find it; DestroyAll empties it.
eGroupMap& Groups() {
  static auto* groups = new eGroupMap;
  return *groups;
}

// The set count sits in its own bit field of the format word: 0x152 gives 1, 0x252 gives 2.
uint32_t CountPoolTextureSets(uint32_t fvf) { return (fvf & D3D9::FVF_TEXCOUNT_MASK) >> D3D9::FVF_TEXCOUNT_SHIFT; }

// Maps a range of a vertex buffer; a failure is the fatal Direct3D error.
uint8_t* LockGroupBuffer(D3D9::eVertexBuffer9& buffer, size_t offset, size_t size, uint32_t flags) {
  // Direct3D 9 reads an offset and size of 0 as the whole buffer, so callers here leave early or
  // skip the lock when they have no vertices to touch.
  void* data = nullptr;
  const D3D9::eResult result = buffer.Lock(static_cast<uint32_t>(offset), static_cast<uint32_t>(size), data, flags);
  if (D3D9::Failed(result)) ERROR_RAISE_HRESULT(result);
  return static_cast<uint8_t*>(data);
}

tRef<D3D9::eVertexBuffer9> CreateGroupVertexBuffer(size_t bytes) {
  tRef<D3D9::eVertexBuffer9> buffer;
  Render::eDevice* device = Render::GetDevice();
  // An empty reference is how failure is reported, with no device, with 0 bytes or after a failed
  // creation; GrowPool tests for it and raises the error. The managed pool lets the contents
  // survive a device reset, so groups need not be baked again.
  if (!device || bytes == 0) return buffer;
  device->CreateVertexBuffer(static_cast<uint32_t>(bytes), D3D9::USAGE_WRITEONLY, 0, D3D9::POOL_MANAGED, buffer);
  return buffer;
}

// Channel product (v / 255) x (c / 255) x 255, truncated.
uint32_t ModulatePoolChannel(uint32_t v, uint32_t c) {
  // The truncation rounds down: 128 with 128 is about 64.25 and gives 64, while 255 leaves the
  // other channel practically unchanged.
  return static_cast<uint32_t>(static_cast<float>(v) / 255.0f * (static_cast<float>(c) / 255.0f) * 255.0f);
}

// Runs over all four bytes, so alpha is multiplied as well; WriteVertices replaces it afterwards
// when an alpha flag or InstanceSetColour asks for something else.
uint32_t ModulatePoolColour(uint32_t vertex, uint32_t colour) {
  uint32_t out = 0;
  for (uint32_t shift = 0; shift < 32; shift += 8) {
    out |= (ModulatePoolChannel((vertex >> shift) & 0xFF, (colour >> shift) & 0xFF) & 0xFF) << shift;
  }
  return out;
}

// A unit normal as a colour: each component c becomes the byte (c x 0.5 +
// 0.5) x 255, red x, green y, blue z, alpha 255.
uint32_t PackPoolNormal(const Vec3& n) {
  // The clamp catches components slightly outside -1..1, which would otherwise spill or wrap. For
  // example (0, 0, 1) gives 127, 127 and 255, so the word is 0xFF7F7FFF; 0 maps to 127.5 and is
  // truncated.
  auto byte = [](float c) {
    return static_cast<uint32_t>(std::clamp((c * 0.5f + 0.5f) * 255.0f, 0.0f, 255.0f)) & 0xFF;
  };
  return 0xFF000000u | byte(n.x) << 16 | byte(n.y) << 8 | byte(n.z);
}

// These helpers copy through memcpy because vertex fields are reached as raw bytes at computed
// offsets, where a cast to a float or word pointer could break alignment and aliasing rules.
void LoadPoolVec3(Vec3& v, const uint8_t* p) { std::memcpy(&v, p, sizeof v); }
void StorePoolVec3(uint8_t* p, const Vec3& v) { std::memcpy(p, &v, sizeof v); }
uint32_t LoadPoolWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}
void StorePoolWord(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }

}  // namespace

// --- Keys -----------------------------------------------------------------------------------------

bool eGroupMesh::eKey::operator<(const eKey& other) const {
  // The packed word fills the upper half, so groups order first by the instance flag byte in its
  // top bits, then by layer byte, culling, wind and stride, and only then by format. DrawAll walks
  // the map in this order.
  const uint64_t a = static_cast<uint64_t>(packed) << 32 | format;
  const uint64_t b = static_cast<uint64_t>(other.packed) << 32 | other.format;
  if (a != b) return a < b;
  if (tint != other.tint) return tint < other.tint;
  // Pointers to unrelated objects have no portable order under <, so they are compared as
  // integers. The order among textures thus follows their addresses and can differ between runs.
  auto address = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
  return std::make_tuple(address(textures[0]), address(textures[1]), address(textures[2]), materialFlags) <
         std::make_tuple(address(other.textures[0]), address(other.textures[1]), address(other.textures[2]),
                         other.materialFlags);
}

namespace {

void SetGroupKeyMaterial(eGroupMesh::eKey& key, Render::eMaterial* material) {
  const int count = material ? std::min(material->GetTextureCount(), 3) : 0;
  // All three slots are cleared first because Rekey passes in a copy of an old key; a material
  // with fewer textures must not keep stale pointers in the remaining slots.
  for (int slot = 0; slot < 3; ++slot) key.textures[static_cast<size_t>(slot)] = nullptr;
  for (int slot = 0; slot < count; ++slot) key.textures[static_cast<size_t>(slot)] = material->GetBitmap(slot);
  key.materialFlags = material ? (material->flags & 0xFFFF) : 0;
}

}  // namespace

eGroupMesh::eKey eGroupMesh::MakeKey(const eMultiMesh& mesh, const eMultiMesh::eSubMesh& sub,
                                     const eInstance& instance) {
  eKey key;
  SetGroupKeyMaterial(key, sub.material.Get());
  // The tint is part of the key, since a group holds one tint for all its members; two instances
  // that differ only in tint land in different groups.
  key.tint = instance.tint;
  key.format = sub.info->format;
  // Worked example: stride 36, no wind, culling on, layer 4 and no instance flags give 0x24 +
  // 0x200 + 0x1000 = 0x1224. Layer -1 enters as 0xFF. The instance flags declared in the header
  // start at 0x100 and so stay out of the key; colour and projection are written into the
  // vertices, so members that differ in them can share a group.
  key.packed = (static_cast<uint32_t>(mesh.stride) & 0xFF) | ((mesh.meshFlags & eMultiMesh::FlagWind) ? 0x100u : 0) |
               ((sub.info->flags & eMultiMesh::SubNoCullBit) ? 0 : 0x200u) |
               (static_cast<uint32_t>(instance.layer) & 0xFF) << 10 | (instance.flags & 0xFF) << 18;
  return key;
}

// Clamped at each read, so a console change cannot push a pool past 3 x 21845 = 65535 indices, nor
// bring the limit to 0 or below.
int32_t eGroupMesh::GetBatch() { return std::clamp(r_meshGroupBatch.GetInt(), 1, kMaxPoolBatch); }

bool eGroupMesh::Qualifies(const eMultiMesh::eSubMesh& sub, const eInstance& instance) {
  Render::eMaterial* material = sub.material.Get();
  // The null checks come first because the later tests read both the material and the sub-mesh
  // info.
  if (!material || !sub.info || sub.info->triangleCount == 0) return false;
  if (instance.layer == kPoolLayerWater || (sub.info->flags & eMultiMesh::SubSkinned)) return false;
  // Texture morphs change per model.
  if (dynamic_cast<Render::eTwoTextureMorphMaterial*>(material)) return false;
  // With the default batch the limit is 10922 triangles, or 32766 indices, so a pool has room for
  // at least two sub-meshes of the largest size.
  if (sub.info->triangleCount > static_cast<uint32_t>(GetBatch() / 2)) return false;
  return (material->flags & Render::eMaterial::FlagBump) == 0;
}

eGroupMesh* eGroupMesh::Find(eMultiMesh& mesh, eMultiMesh::eSubMesh& sub, const eInstance& instance) {
  // Creates the group only; the caller still has to call Update to give the sub-mesh an entry. The
  // first sub-mesh with a key supplies the material and the layout, and later ones with an equal
  // key join them as they are.
  const eKey key = MakeKey(mesh, sub, instance);
  eGroupMap& groups = Groups();
  auto found = groups.find(key);
  if (found != groups.end()) return found->second.get();
  auto group = std::make_unique<eGroupMesh>(mesh, sub, instance, key);
  eGroupMesh* made = group.get();
  groups.emplace(key, std::move(group));
  return made;
}

void eGroupMesh::DrawAll(Render::eContext& context) {
  for (auto& [key, group] : Groups()) group->Draw(context);
}

void eGroupMesh::MarkAllUsed() {
  Core::NoteStandIn("Views: resource discarding is not built yet: mesh group pools are never marked used");
}

void eGroupMesh::Rekey() {
  eGroupMap rebuilt;
  for (auto& [key, group] : Groups()) {
    // Map keys cannot be changed in place, so a second map is filled and swapped in. Only the
    // texture and material flag parts are computed again; tint, format and packed word are carried
    // over.
    eKey fresh = key;
    Render::eMaterial* material = group->material_.Get();
    if (material && (material->flags & Render::eMaterial::FlagEnvironmentMap)) SetGroupKeyMaterial(fresh, material);
    group->key_ = fresh;
    rebuilt.emplace(fresh, std::move(group));
  }
  Groups().swap(rebuilt);
}

void eGroupMesh::DestroyAll() {
  // Unlink the members first: their meshes outlive the groups.
  for (auto& [key, group] : Groups()) {
    for (eEntry& entry : group->entries_) {
      if (!entry.owner) continue;
      entry.owner->group = nullptr;
      entry.owner->groupIndex = -1;
    }
  }
  // Clearing runs each group's destructor, which releases its pools; the declarations go last,
  // after the groups that refer to them.
  Groups().clear();
  ReleaseDeclarations();
}

size_t eGroupMesh::GetGroupCount() { return Groups().size(); }

eGroupMesh* eGroupMesh::GetGroup(size_t index) {
  if (index >= Groups().size()) return nullptr;
  // Walks the map from its start, so the cost grows with the index; a loop over all groups by
  // index is meant for statistics, not for drawing.
  return std::next(Groups().begin(), static_cast<std::ptrdiff_t>(index))->second.get();
}

// --- Creation -------------------------------------------------------------------------------------

eGroupMesh::eGroupMesh(eMultiMesh& mesh, eMultiMesh::eSubMesh& sub, const eInstance& instance, const eKey& key)
    : key_(key) {
  const bool wind = (mesh.meshFlags & eMultiMesh::FlagWind) != 0;
  const uint32_t subFormat = sub.info->format;
  if (wind) flags_ |= FlagWind;
  // Wind members get a fixed layout of position, normal, colour and two texture sets, 44 bytes,
  // because set 1 has to hold the sway values. Other groups keep the mesh's own format and stride.
  // A source without vertex colour drops that field from the pool too, giving 40 bytes for wind.
  format_ = wind ? kPoolWindFormat : subFormat;
  if (!(subFormat & D3D9::FVF_DIFFUSE)) format_ &= ~static_cast<uint32_t>(D3D9::FVF_DIFFUSE);
  vertexSize_ = wind ? GetFVFVertexSize(format_) : mesh.stride;
  Render::eMaterial* source = sub.material.Get();
  const uint32_t blend = source ? source->GetBlend() : 0;
  if (blend >= Render::eMaterial::BlendBlend) flags_ |= FlagTransparent;
  // Opaque groups keep the nearest depth key of a frame, transparent ones
  // the farthest.
  depthKey_ = (flags_ & FlagTransparent) ? 0 : 0xFFFF;
  if (!(sub.info->flags & eMultiMesh::SubNoCullBit)) flags_ |= FlagCulling;
  layer_ = instance.layer;
  tint_ = instance.tint;
  if (tint_ != 0xFFFFFFFF) flags_ |= FlagTinted;

  // Packed normals and split streams exclude each other, and split streams win. The console
  // variables are read here once, so a group keeps the layout it was made with when they change
  // later.
  const bool compress = (format_ & D3D9::FVF_NORMAL) && r_compressNormals.GetBool() && !r_meshGroupStreams.GetBool();
  // The group changes the material's vertex mode or normal flag; a shared
  // material would change the mesh's own draws with it, so those groups
  // take a private copy.
  if (source) {
    const uint32_t copyFlags = (wind || compress) ? eResource::CopyFlag : 0;
    tRef<eResource> instanced = source->Instance(copyFlags);
    material_ = tRef<Render::eMaterial>(static_cast<Render::eMaterial*>(instanced.Get()));
  }
  if (material_) {
    if (wind && material_->GetVertexMode() != Render::eMaterial::VertexWindGlobal) {
      material_->SetVertexMode(Render::eMaterial::VertexWindGlobal);
    }
    material_->flags &= ~0x20000u;
  }
  if (compress) {
    // The normal's 12 bytes make way for the 4-byte specular slot: 0x152 with 36 bytes becomes
    // 0x1C2 with 28. The fields behind the normal move, so WriteVertices has to place each of them
    // again.
    format_ = (format_ & ~static_cast<uint32_t>(D3D9::FVF_NORMAL)) | D3D9::FVF_SPECULAR;
    if (material_) material_->flags |= Render::eMaterial::FlagCompressedNormal;
    flags_ |= FlagCompressedNormals;
    vertexSize_ = GetFVFVertexSize(format_);
  }

  // The order matters: an opaque material on layer -1 first resolves to the entity layer and then
  // moves on to the opaque one. An explicit entity layer moves too when the material has no
  // blending; other blend modes below BlendBlend stay on it.
  if (layer_ == -1) layer_ = (flags_ & FlagTransparent) ? kPoolLayerAlpha : kPoolLayerEntity;
  if (layer_ == kPoolLayerEntity && blend == Render::eMaterial::BlendNone) layer_ = kPoolLayerOpaque;

  // Without splitting, stream 0 is the whole vertex and the stream 1 size stays 0, which GrowPool
  // and Compact read as no second stream.
  stream0Format_ = format_;
  stream0Size_ = vertexSize_;
  // Split streams put positions (and, for a material that is not opaque,
  // texture set 0) in a stream of their own, which depth-only passes read
  // alone. Only for the layouts the declarations describe.
  const bool layoutFits = (format_ == 0x152 || format_ == 0x252) && vertexSize_ == GetFVFVertexSize(format_);
  if (r_meshGroupStreams.GetBool() && !wind && layoutFits && Render::Shadow::GetType() >= 3) {
    flags_ |= FlagSplitStreams;
    const bool opaque = blend == Render::eMaterial::BlendNone;
    // An opaque group needs just the 12-byte position here; others add texture set 0 for 20 bytes.
    stream0Format_ = opaque ? 0x002u : 0x102u;
    stream0Size_ = GetFVFVertexSize(stream0Format_);
    const uint32_t sets = CountPoolTextureSets(format_);
    if (r_meshGroupDupStreams.GetBool()) {
      stream1Format_ = format_;
      stream1Size_ = vertexSize_;
    } else {
      const uint32_t rest = opaque ? sets : sets - 1;
      // The position and the set count are stripped and the remaining sets put back. For 0x252
      // that is not opaque, one set remains, so stream 1 is 0x150 with 44 - 20 = 24 bytes and
      // DeclarationB; an opaque 0x152 also ends at 0x150 and 24 bytes, with DeclarationC.
      stream1Format_ = (format_ & ~static_cast<uint32_t>(D3D9::FVF_POSITION_MASK | D3D9::FVF_TEXCOUNT_MASK)) |
                       rest << D3D9::FVF_TEXCOUNT_SHIFT;
      stream1Size_ = vertexSize_ - stream0Size_;
      declaration_ = opaque ? (sets == 2 ? DeclarationD : DeclarationC) : (sets == 2 ? DeclarationB : DeclarationA);
    }
  }
}

eGroupMesh::~eGroupMesh() {
  for (tRef<ePool>& pool : pools_) {
    // Pools are counted references and can outlive the group, so the buffers are let go now and
    // the raw back pointer is cleared.
    pool->ReleaseAll();
    pool->group = nullptr;
  }
}

// --- Entries --------------------------------------------------------------------------------------

void eGroupMesh::Update(eMultiMesh& mesh, eMultiMesh::eSubMesh& sub, int32_t mode, const eInstance& instance) {
  // An index outside the entry list means the sub-mesh is not a member. Removing it then just
  // resets its link; adding or hiding it makes an entry, which for hiding stays without a place in
  // a pool.
  if (sub.groupIndex < 0 || static_cast<size_t>(sub.groupIndex) >= entries_.size()) {
    if (mode == ModeRemove) {
      sub.group = nullptr;
      sub.groupIndex = -1;
      return;
    }
    // Compaction runs before the push because it rebuilds the entry list and renumbers the
    // members; space freed by earlier removals is then available to the new entry.
    if (flags_ & FlagCompactPending) Compact();
    entries_.push_back(eEntry{&sub});
    sub.groupIndex = static_cast<int32_t>(entries_.size() - 1);
  }
  eEntry& entry = entries_[static_cast<size_t>(sub.groupIndex)];
  switch (mode) {
    case ModeAdd:
      // Serves a first placement as well as a refresh: an entry that already has a pool is
      // rewritten in its old range, with the current transform and colour.
      AppendInstance(mesh, entry, instance);
      entry.flags &= ~EntryHidden;
      break;
    case ModeHide:
      entry.flags |= EntryHidden;
      break;
    default:
      // Any mode other than add or hide ends here. The entry keeps its pool range until Compact
      // runs, and the owner pointer is cleared since the sub-mesh may be gone by then.
      entry.flags |= EntryRemoved;
      entry.owner = nullptr;
      sub.group = nullptr;
      sub.groupIndex = -1;
      flags_ |= FlagCompactPending;
      // A mesh may be destroyed before the frame is drawn.
      ForgetDrawItems(sub);
      break;
  }
}

void eGroupMesh::ForgetDrawItems(const eMultiMesh::eSubMesh& sub) {
  for (std::vector<eDrawItem>& list : lists_) {
    std::erase_if(list, [&sub](const eDrawItem& item) { return item.subMesh == &sub; });
  }
}

void eGroupMesh::ClearPreviousLists() {
  // The previous lists decide whether a pass may reuse its buffers; emptying them makes passes
  // with visible members fill again.
  for (std::vector<eDrawItem>& list : previous_) list.clear();
}

void eGroupMesh::PlaceEntry(eEntry& entry, int32_t indexCount) {
  ClearPreviousLists();
  const int32_t limit = 3 * GetBatch();
  // First fit: the earliest pool with room is taken, else a new one is made. With a limit of
  // 65535, a pool holding 60000 indices still accepts 5535 but not 6000.
  size_t chosen = pools_.size();
  for (size_t i = 0; i < pools_.size(); ++i) {
    if (pools_[i]->indexCount + indexCount <= limit) {
      chosen = i;
      break;
    }
  }
  if (chosen == pools_.size()) {
    tRef<ePool> pool(new ePool(*this), kAdoptRef);
    pools_.push_back(pool);
  }
  ePool& pool = *pools_[chosen];
  entry.pool = static_cast<uint16_t>(chosen);
  entry.firstIndex = static_cast<uint16_t>(pool.indexCount);
  // Records where the vertices will begin; the pool's vertex count moves on only in
  // AppendInstance, once the distinct vertices have been counted.
  entry.firstVertex = static_cast<uint16_t>(pool.vertexCount);
  entry.indexCount = static_cast<uint16_t>(indexCount);
  pool.indexCount += indexCount;
  pool.indices.resize(static_cast<size_t>(pool.indexCount));
  // The pass buffers were made for the old index list.
  for (ePassBuffer& pass : pool.passBuffers) {
    pass.buffer.Reset();
    pass.capacity = 0;
    pass.Reset();
  }
}

void eGroupMesh::AppendInstance(eMultiMesh& mesh, eEntry& entry, const eInstance& instance) {
  eMultiMesh::eSubMesh& sub = *entry.owner;
  const eMultiMesh::eSMInfo& info = *sub.info;
  const int32_t indexCount = 3 * static_cast<int32_t>(info.triangleCount);
  // On a refresh the entry keeps its range and counts, so the sub-mesh must still have the
  // triangles and distinct vertices it was placed with.
  const bool firstPlacement = entry.pool == NotPlaced;
  if (firstPlacement) PlaceEntry(entry, indexCount);
  ePool& pool = *pools_[entry.pool];

  // The sub-mesh's indices, renumbered from the entry's first vertex in order
  // of first use.
  const int32_t meshVertices = std::max(mesh.vertexCount, 0);
  const auto* source = static_cast<const uint16_t*>(
      mesh.LockIndices(eVideoMesh::LockRead, 3 * static_cast<int32_t>(info.firstTriangle), indexCount));
  if (!source) ERROR_RAISE_HRESULT(D3D9::ERR_INVALIDCALL);
  // Maps mesh vertices to pool vertices, with 0xFFFF for unused. The mark cannot clash with a real
  // number: a pool within the limit has at most 65535 vertices, numbered 0 to 65534.
  std::vector<uint16_t> remap(static_cast<size_t>(meshVertices), 0xFFFF);
  uint16_t next = entry.firstVertex;
  uint16_t lowest = 0xFFFF;
  uint16_t highest = 0;
  uint16_t* written = pool.indices.data() + entry.firstIndex;
  for (int32_t i = 0; i < indexCount; ++i) {
    const uint16_t v = source[i];
    // Loading checked every index; a mesh built by hand is held to the same.
    if (v >= meshVertices) {
      mesh.UnlockIndices();
      RefusePly(__FILE__, __LINE__);
    }
    // With a first vertex of 100, source indices 7, 9, 7 become 100, 101, 100; the lowest is 7,
    // the highest 9, and two distinct vertices are counted. The range limits how much of the mesh
    // WriteVertices has to lock.
    if (remap[v] == 0xFFFF) {
      remap[v] = next++;
      lowest = std::min(lowest, v);
      highest = std::max(highest, v);
    }
    written[i] = remap[v];
  }
  mesh.UnlockIndices();
  const auto distinct = static_cast<uint16_t>(next - entry.firstVertex);
  if (firstPlacement) {
    entry.vertexCount = distinct;
    pool.vertexCount += distinct;
  }
  // Growth comes before the write, as the new range may lie beyond the end of the current buffers.
  if (pool.vertexCount > pool.capacity) GrowPool(pool);
  WriteVertices(mesh, info, instance, pool, entry, remap, lowest, highest);
}

void eGroupMesh::GrowPool(ePool& pool) {
  const int32_t old = pool.capacity;
  // The vertex count already includes the new entry, so the old capacity bounds what can be
  // copied. The new capacity is exactly the count, without spare room, and each later growth
  // copies the pool again.
  const int32_t kept = std::min(old, pool.vertexCount);
  pool.capacity = pool.vertexCount;
  const int32_t sizes[2] = {pool.stride, pool.stream1Size};
  for (size_t s = 0; s < 2; ++s) {
    const auto size = static_cast<size_t>(sizes[s]);
    if (size == 0) continue;
    tRef<D3D9::eVertexBuffer9> grown = CreateGroupVertexBuffer(size * static_cast<size_t>(pool.capacity));
    if (!grown) ERROR_RAISE_HRESULT(D3D9::ERR_INVALIDCALL);
    tRef<D3D9::eVertexBuffer9>& current = pool.streams[s];
    if (current && kept > 0) {
      const size_t bytes = size * static_cast<size_t>(kept);
      const uint8_t* from = LockGroupBuffer(*current, 0, bytes, D3D9::LOCK_READONLY);
      uint8_t* to = LockGroupBuffer(*grown, 0, bytes, 0);
      std::memcpy(to, from, bytes);
      grown->Unlock();
      current->Unlock();
    }
    current = grown;
  }
}

void eGroupMesh::WriteVertices(eMultiMesh& mesh, const eMultiMesh::eSMInfo& info, const eInstance& instance,
                               ePool& pool, const eEntry& entry, const std::vector<uint16_t>& remap, uint16_t lowest,
                               uint16_t highest) {
  if (entry.vertexCount == 0 || !pool.streams[0]) return;
  const bool split = (flags_ & FlagSplitStreams) != 0;
  if (split && !pool.streams[1]) return;
  eVideoMesh::eLock from;
  from.SetFormat(mesh.stride, info.format);
  eVideoMesh::eLock to;
  to.SetFormat(vertexSize_, format_);
  const size_t sourceStride = static_cast<size_t>(mesh.stride);
  const size_t size = static_cast<size_t>(vertexSize_);
  const bool wind = (flags_ & FlagWind) != 0;
  const bool compressed = (flags_ & FlagCompressedNormals) != 0;
  // Wind and packed layouts can differ in size from the source, so the first copy stops at the
  // shorter of the two and neither reads past the source vertex nor writes past the target one. In
  // the other layouts the sizes agree.
  const size_t copied = (wind || compressed) ? std::min(sourceStride, size) : size;

  const auto* source =
      static_cast<const uint8_t*>(mesh.LockVertices(eVideoMesh::LockRead, lowest, highest - lowest + 1));
  if (!source) ERROR_RAISE_HRESULT(D3D9::ERR_INVALIDCALL);
  // Each vertex is made whole in the group's layout, then goes to the
  // streams.
  std::vector<uint8_t> whole(size);
  const auto size0 = static_cast<size_t>(stream0Size_);
  const auto size1 = static_cast<size_t>(stream1Size_);
  uint8_t* target0 = LockGroupBuffer(*pool.streams[0], size0 * entry.firstVertex, size0 * entry.vertexCount, 0);
  uint8_t* target1 =
      split ? LockGroupBuffer(*pool.streams[1], size1 * entry.firstVertex, size1 * entry.vertexCount, 0) : nullptr;

  // Normals go through the transpose of the inverse of the linear part.
  Mat3 inverse = Mat3::Identity;
  // A matrix without an inverse, such as one with a zero scale, leaves the normal unrotated
  // instead of using an undefined result.
  const bool invertible = InvertMat3(inverse, instance.world);
  auto transformNormal = [&](const Vec3& n) {
    if (mesh.meshFlags & eMultiMesh::FlagMaterialBit17) return Vec3::UnitZ;
    // (n x inverse^T) has components inverse.Rk . n.
    Vec3 out = invertible ? Mat3::Transform(out, inverse, n) : n;
    // Scaling changes a normal's length, so it is brought back to 1; one shorter than about
    // 0.00001 has no usable direction and becomes the Z axis.
    const float lengthSq = out.x * out.x + out.y * out.y + out.z * out.z;
    if (lengthSq <= 1e-10f) return Vec3::UnitZ;
    const float scale = 1.0f / std::sqrt(lengthSq);
    return Vec3(out.x * scale, out.y * scale, out.z * scale);
  };
  float windPhase = 0.0f;
  if (wind) {
    // One phase for the whole instance, from its distance to the point (10000, 10000), so that
    // models at different places sway out of step. At (10000, 9900) the distance is 100 and the
    // phase sin(1), about 0.84.
    const float dx = 10000.0f - instance.world.T.x;
    const float dy = 10000.0f - instance.world.T.y;
    windPhase = std::sin(0.01f * std::sqrt(dx * dx + dy * dy));
  }
  auto offset = [](const eVideoMesh::eLock& lock, eVideoMesh::eLock::eComponent c) { return lock.GetOffset(c); };
  constexpr uint8_t kAbsent = eVideoMesh::eLock::Absent;
  const uint8_t sourceNormal = offset(from, eVideoMesh::eLock::Normal);
  const uint8_t sourceColour = offset(from, eVideoMesh::eLock::Diffuse);
  const uint8_t sourceTex0 = offset(from, eVideoMesh::eLock::TexCoord0);
  const uint8_t sourceTex1 = offset(from, eVideoMesh::eLock::TexCoord1);
  const uint8_t targetNormal = offset(to, eVideoMesh::eLock::Normal);
  const uint8_t targetColour = offset(to, eVideoMesh::eLock::Diffuse);
  const uint8_t targetSpecular = offset(to, eVideoMesh::eLock::Specular);
  const uint8_t targetTex0 = offset(to, eVideoMesh::eLock::TexCoord0);
  const uint8_t targetTex1 = offset(to, eVideoMesh::eLock::TexCoord1);
  const float top = mesh.bounds.max.z;

  // The counter is wider than 16 bits on purpose: with a highest index of 65535 a uint16_t would
  // wrap and the loop would not end.
  for (size_t v = lowest; v <= highest; ++v) {
    // Vertices inside the range that this sub-mesh does not use, for instance those of its
    // neighbours, are skipped.
    if (remap[v] == 0xFFFF) continue;
    const uint8_t* in = source + (v - lowest) * sourceStride;
    uint8_t* out = whole.data();
    std::memcpy(out, in, copied);

    Vec3 local;
    LoadPoolVec3(local, in);
    Vec3 world;
    TransformPoint(world, local, instance.world);
    // Overwrites the local position that the raw copy brought along; the group is drawn from
    // world-space vertices.
    StorePoolVec3(out, world);

    if (targetNormal != kAbsent || compressed) {
      Vec3 n = Vec3::UnitZ;
      if (sourceNormal != kAbsent) LoadPoolVec3(n, in + sourceNormal);
      n = transformNormal(n);
      if (compressed) {
        if (targetSpecular != kAbsent) StorePoolWord(out + targetSpecular, PackPoolNormal(n));
      } else {
        StorePoolVec3(out + targetNormal, n);
      }
    }
    if (targetColour != kAbsent) {
      const uint32_t original = sourceColour != kAbsent ? LoadPoolWord(in + sourceColour) : 0xFFFFFFFF;
      uint32_t colour = original;
      // Setting the colour takes precedence over modulating it, and setting alpha over modulating
      // alpha. An original 0x80FFFFFF with instance colour 0xFF204060 gives 0x80204060 under
      // InstanceSetColour alone, and 0xFF204060 when InstanceSetAlpha is added. A source without
      // colours counts as opaque white.
      if (instance.flags & InstanceSetColour) {
        colour = instance.colour;
      } else if (instance.flags & InstanceModulate) {
        colour = ModulatePoolColour(original, instance.colour);
      }
      const uint32_t alpha = original >> 24;
      if (instance.flags & InstanceSetAlpha) {
        colour = (colour & 0x00FFFFFF) | (instance.colour & 0xFF000000);
      } else if (instance.flags & InstanceModulateAlpha) {
        colour = (colour & 0x00FFFFFF) | (ModulatePoolChannel(alpha, instance.colour >> 24) & 0xFF) << 24;
      } else if (instance.flags & InstanceSetColour) {
        colour = (colour & 0x00FFFFFF) | alpha << 24;
      }
      StorePoolWord(out + targetColour, colour);
    }
    if ((instance.flags & InstanceProjectTexture) && targetTex0 != kAbsent) {
      Vec4 projected;
      Mat44::TransformPoint(projected, world, instance.textureProjection);
      float w = projected.w;
      // Keeps the divide finite for points almost in the projection's zero plane, while preserving
      // the sign of w.
      if (std::fabs(w) < 0.00001f) w = w < 0.0f ? -0.00001f : 0.00001f;
      const float uv[2] = {projected.x / w, projected.y / w};
      std::memcpy(out + targetTex0, uv, sizeof uv);
    } else if (compressed) {
      // Packing shifts the texture sets, so the raw copy left them in the wrong place: for 0x152,
      // set 0 moves from byte 28 to byte 20.
      if (sourceTex0 != kAbsent && targetTex0 != kAbsent) std::memcpy(out + targetTex0, in + sourceTex0, 8);
      if (sourceTex1 != kAbsent && targetTex1 != kAbsent) std::memcpy(out + targetTex1, in + sourceTex1, 8);
    }
    if (wind && targetTex1 != kAbsent) {
      // The first value is the height as a share of the mesh's top, 0 at the origin's level and 1
      // at the top: z 2 under a top of 8 gives 0.25. It is written after the copies, so it
      // replaces any second texture set of the source.
      const float sway[2] = {top != 0.0f ? local.z / top : 0.0f, windPhase};
      std::memcpy(out + targetTex1, sway, sizeof sway);
    }
    // Vertices land in order of first use, the same numbering the pool's indices were given, not
    // in the order of the mesh.
    const auto slot = static_cast<size_t>(remap[v] - entry.firstVertex);
    if (split) {
      SplitVertex(whole.data(), target0 + slot * size0, target1 + slot * size1);
    } else {
      std::memcpy(target0 + slot * size0, whole.data(), size0);
    }
  }
  if (split) pool.streams[1]->Unlock();
  pool.streams[0]->Unlock();
  mesh.UnlockVertices();
}

void eGroupMesh::SplitVertex(const uint8_t* whole, uint8_t* first, uint8_t* second) const {
  // Whole vertices of 0x152 and 0x252: position 0, normal 12, colour 24,
  // texture set 0 at 28, set 1 at 36.
  constexpr size_t kPosition = 12;
  constexpr size_t kTexture0 = 28;
  constexpr size_t kTexture1 = 36;
  const auto size = static_cast<size_t>(vertexSize_);
  std::memcpy(first, whole, kPosition);
  // Follows the stream formats the constructor chose, so a change to either side must be made in
  // both.
  if (stream0Format_ & D3D9::FVF_TEX1) std::memcpy(first + kPosition, whole + kTexture0, 8);
  if (stream1Format_ == format_) {
    std::memcpy(second, whole, size);
  } else if (!(stream0Format_ & D3D9::FVF_TEX1)) {
    std::memcpy(second, whole + kPosition, size - kPosition);
  } else {
    // Texture set 0 already went to the first stream, so the second gets the normal and colour, 16
    // bytes, then set 1 if there is one. A 44-byte vertex thus splits into 20 and 24 bytes.
    std::memcpy(second, whole + kPosition, kTexture0 - kPosition);
    if (size > kTexture1) std::memcpy(second + (kTexture0 - kPosition), whole + kTexture1, size - kTexture1);
  }
}

// --- Compaction -----------------------------------------------------------------------------------

void eGroupMesh::Compact() {
  flags_ &= ~FlagCompactPending;
  // Both vertex and index positions are about to change, so no pass may be taken over from the
  // previous frame.
  ClearPreviousLists();
  std::vector<eEntry> survivors;
  survivors.reserve(entries_.size());
  for (eEntry& entry : entries_) {
    if (entry.flags & (EntryHidden | EntryRemoved)) {
      // Hidden members leave too; they join again as new entries.
      if (entry.owner) {
        entry.owner->group = nullptr;
        entry.owner->groupIndex = -1;
      }
      continue;
    }
    survivors.push_back(entry);
  }
  for (size_t p = 0; p < pools_.size(); ++p) {
    ePool& pool = *pools_[p];
    int32_t vertexCursor = 0;
    // The first slot a move fills.
    int32_t firstMoved = -1;
    for (eEntry& entry : survivors) {
      if (entry.pool != p) continue;
      const int32_t oldFirst = entry.firstVertex;
      // Example: ranges of 10, 20 and 5 vertices with the middle one dropped. The third starts at
      // 30 while the cursor is at 10, so the lock begins at vertex 10 and the first entry is left
      // untouched.
      if (oldFirst != vertexCursor && firstMoved < 0) firstMoved = vertexCursor;
      vertexCursor += entry.vertexCount;
    }
    if (firstMoved >= 0) {
      const int32_t sizes[2] = {pool.stride, pool.stream1Size};
      for (size_t s = 0; s < 2; ++s) {
        const auto size = static_cast<size_t>(sizes[s]);
        if (size == 0 || !pool.streams[s]) continue;
        // Survivors only move down: the range from the first moved slot to
        // the old end holds every source and target.
        const size_t begin = size * static_cast<size_t>(firstMoved);
        const size_t bytes = size * static_cast<size_t>(pool.vertexCount) - begin;
        uint8_t* data = LockGroupBuffer(*pool.streams[s], begin, bytes, 0);
        int32_t cursor = 0;
        for (const eEntry& entry : survivors) {
          if (entry.pool != p) continue;
          if (entry.firstVertex != cursor) {
            // Source and target can overlap when the gap is smaller than the entry, hence memmove.
            // The begin offset is taken off because the locked pointer starts there, not at vertex
            // 0.
            std::memmove(data + size * static_cast<size_t>(cursor) - begin,
                         data + size * static_cast<size_t>(entry.firstVertex) - begin,
                         size * static_cast<size_t>(entry.vertexCount));
          }
          cursor += entry.vertexCount;
        }
        pool.streams[s]->Unlock();
      }
    }
    // Indices close up in the same order.
    int32_t vertices = 0;
    int32_t indices = 0;
    for (eEntry& entry : survivors) {
      if (entry.pool != p) continue;
      // In the same example the shift is 10 - 30 = -20, which is added to each index. The entry's
      // first vertex must keep its old value until here, since the moves in both streams and this
      // shift are computed from it.
      const int32_t shift = vertices - entry.firstVertex;
      for (int32_t i = 0; i < entry.indexCount; ++i) {
        pool.indices[static_cast<size_t>(indices + i)] =
            static_cast<uint16_t>(pool.indices[static_cast<size_t>(entry.firstIndex + i)] + shift);
      }
      entry.firstVertex = static_cast<uint16_t>(vertices);
      entry.firstIndex = static_cast<uint16_t>(indices);
      vertices += entry.vertexCount;
      indices += entry.indexCount;
    }
    pool.vertexCount = vertices;
    pool.indexCount = indices;
    pool.indices.resize(static_cast<size_t>(indices));
    // The emptied pool stays in the list, because entries name their pool by position; PlaceEntry
    // can fill it again.
    if (vertices == 0) pool.ReleaseAll();
  }
  entries_ = std::move(survivors);
  for (size_t i = 0; i < entries_.size(); ++i) {
    // Survivors have slid down in the list, so each owner needs its new position, or the next
    // Update would reach another member's entry.
    if (entries_[i].owner) entries_[i].owner->groupIndex = static_cast<int32_t>(i);
  }
}
