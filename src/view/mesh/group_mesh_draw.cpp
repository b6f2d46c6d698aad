// Drawing the mesh groups: the per-frame draw items, the pass buffers that
// are rewritten only when a pass's visible set changes, the batches that
// break at pool boundaries and light-list changes, and the pools' binding.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "core/error.h"
#include "core/service.h"
#include "device/screen.h"
#include "platform/d3d9/enumerations.h"
#include "render/context.h"
#include "render/fog_overlay.h"
#include "render/light_selection.h"
#include "render/pass_state.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "render/shadow/shadow_map.h"
#include "render/water_reflection.h"
#include "view/mesh/group_mesh.h"

namespace {

// Turns the sub-meshes submitted during a frame into primitives, pass by pass. AddDrawItem files
// items into lists_ by their mask; Draw compares each list with previous_, has RebuildPass rewrite
// the pools' index buffers where the two differ, and lets DrawPass make one primitive per batch.
// The AddDrawItem calls of a frame have to come before Draw, which empties the lists and resets
// depthKey_. The pass buffers link the steps: RebuildPass fills them, and each primitive carries a
// pointer to one for the pool's Bind to read.
constexpr int32_t kGroupLayerOpaque = 1;
constexpr int32_t kGroupLayerEntity = 4;
constexpr int32_t kGroupLayerAlpha = 12;

// The pass kind of list p (1 shadow map, 2 fog of war, 4 normal, 8 shadow
// casters) and its variant bits (0, or 0x10 to 0x40 for the normal draw's
// lists 4 to 7).
uint32_t GroupPassKind(int32_t p) { return p < 4 ? 1u << p : 4u; }
// AddDrawItem compares this with the whole of mask & 0xF0, so 0x30 selects list 6 and not lists 4
// and 5 together.
uint32_t GroupPassVariant(int32_t p) { return p < 4 ? 0u : static_cast<uint32_t>(p - 3) << 4; }

bool GroupsUseSoftwareVertices() {
  return (Device::eScreen::GetFlags() & Device::eScreen::kSoftwareVertexProcessing) != 0;
}

}  // namespace

// Keeps buffer and capacity, so the next rebuild can write into the same index buffer. The vertex
// range starts crossed, so that the first min and max take over the first entry's range.
void eGroupMesh::ePassBuffer::Reset() {
  triangles = 0;
  lowest = 0xFFFF;
  highest = 0;
  batches.clear();
  checksum = 0;
  openTriangles = 0;
}

// --- Draw items -----------------------------------------------------------------------------------

void eGroupMesh::AddDrawItem(eMultiMesh::eSubMesh& sub, uint32_t mask, uint16_t depthKey,
                             const Render::eLightList* lights) {
  const bool transparent = (flags_ & FlagTransparent) != 0;
  // One key stands for the whole group: the largest of a transparent group, otherwise the
  // smallest. Draw puts back 0 or 0xFFFF, the neutral starts for max and min.
  depthKey_ = transparent ? std::max(depthKey_, depthKey) : std::min(depthKey_, depthKey);
  eDrawItem item;
  item.subMesh = &sub;
  item.depthKey = depthKey;
  // An empty light list becomes null with checksum 0, so it batches with items that came without a
  // list.
  item.lights = lights && lights->count > 0 ? lights : nullptr;
  item.checksum = item.lights ? Render::LightListChecksum(*item.lights) : 0;
  for (int32_t p = 0; p < PassCount; ++p) {
    const uint32_t kind = GroupPassKind(p);
    if (!(mask & kind)) continue;
    // Mask 0x15 reaches list 0 through bit 1 and list 4 through bit 4 with variant 0x10; list 2
    // takes only masks without variant bits.
    if (kind == 4 && (mask & 0xF0) != GroupPassVariant(p)) continue;
    lists_[static_cast<size_t>(p)].push_back(item);
  }
}

// --- Drawing a group ------------------------------------------------------------------------------

struct eGroupMesh::eSortedItem {
  const eDrawItem* item;
  uint16_t pool;
  uint32_t checksum;
  uint32_t key;
};

void eGroupMesh::Draw(Render::eContext& context) {
  for (int32_t p = 0; p < PassCount; ++p) {
    auto& list = lists_[static_cast<size_t>(p)];
    auto& previous = previous_[static_cast<size_t>(p)];
    if (!list.empty()) {
      if (list != previous) RebuildPass(p);
      DrawPass(context, p);
    }
    // This runs for empty lists too: a pass that showed nothing leaves previous empty, so it is
    // rebuilt as soon as items return.
    previous.swap(list);
    list.clear();
  }
  depthKey_ = (flags_ & FlagTransparent) ? 0 : 0xFFFF;
}

void eGroupMesh::RebuildPass(int32_t p) {
  ++rebuilds_;
  const auto& list = lists_[static_cast<size_t>(p)];
  std::vector<eSortedItem> sorted;
  sorted.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const eDrawItem& item = list[i];
    const eMultiMesh::eSubMesh* sub = item.subMesh;
    // These checks must precede the entries_ lookup, which uses groupIndex as a subscript.
    if (!sub || sub->group != this || sub->groupIndex < 0) continue;
    const eEntry& entry = entries_[static_cast<size_t>(sub->groupIndex)];
    if (entry.pool == NotPlaced || (entry.flags & (EntryHidden | EntryRemoved))) continue;
    uint32_t key = static_cast<uint32_t>(i);
    if (layer_ == kGroupLayerOpaque) key = item.depthKey;
    // Opaque items sort by rising depth key, alpha items by falling: 0x0200 becomes 0xFDFF and
    // comes before 0x0100, which becomes 0xFEFF. Other layers keep the order of submission.
    if (layer_ == kGroupLayerAlpha) key = 0xFFFFu - item.depthKey;
    sorted.push_back({&item, entry.pool, item.checksum, key});
  }
  const bool byLights = layer_ == kGroupLayerOpaque || layer_ == kGroupLayerEntity;
  std::stable_sort(sorted.begin(), sorted.end(), [byLights](const eSortedItem& a, const eSortedItem& b) {
    // The pool comes first because the loop below locks a buffer at each change of pool, so each
    // pool must form one run. Depth order therefore holds only within a pool.
    if (a.pool != b.pool) return a.pool < b.pool;
    if (byLights && a.checksum != b.checksum) return a.checksum < b.checksum;
    return a.key < b.key;
  });

  // Pools that receive no items are reset as well; otherwise DrawPass would still find their old
  // batches.
  for (tRef<ePool>& pool : pools_) pool->passBuffers[static_cast<size_t>(p)].Reset();
  // The indices each pool's pass buffer receives: its lock covers just them.
  std::map<uint16_t, int32_t> written;
  for (const eSortedItem& s : sorted) {
    const eEntry& entry = entries_[static_cast<size_t>(s.item->subMesh->groupIndex)];
    written[s.pool] += entry.indexCount;
  }
  const bool software = GroupsUseSoftwareVertices();
  ePassBuffer* open = nullptr;
  const eSortedItem* previous = nullptr;
  // Takes the lights from the last item copied, so it must run before previous moves on. With no
  // open triangles it adds no batch.
  auto closeBatch = [&open, &previous] {
    if (!open || open->openTriangles == 0) return;
    open->batches.push_back({open->openTriangles, previous->item->lights});
    open->openTriangles = 0;
  };
  for (const eSortedItem& s : sorted) {
    ePool& pool = *pools_[s.pool];
    ePassBuffer& pass = pool.passBuffers[static_cast<size_t>(p)];
    if (!previous || previous->pool != s.pool) {
      closeBatch();
      if (open && open->locked) {
        open->buffer->Unlock();
        open->locked = nullptr;
      }
      // Sized for all indices of the pool, not just the visible ones, so a growing visible set
      // needs no new buffer until the pool itself grows.
      if (!pass.buffer || pass.capacity < pool.indexCount) {
        pass.buffer.Reset();
        pass.capacity = pool.indexCount;
        if (Render::eDevice* device = Render::GetDevice()) {
          device->CreateIndexBuffer(static_cast<uint32_t>(2 * pass.capacity), D3D9::USAGE_WRITEONLY, D3D9::FMT_INDEX16,
                                    D3D9::POOL_MANAGED, pass.buffer);
        }
      }
      if (!pass.buffer) ERROR_RAISE_HRESULT(D3D9::ERR_INVALIDCALL);
      void* data = nullptr;
      const D3D9::eResult result = pass.buffer->Lock(0, static_cast<uint32_t>(2 * written[s.pool]), data, 0);
      if (D3D9::Failed(result)) ERROR_RAISE_HRESULT(result);
      pass.locked = static_cast<uint16_t*>(data);
      pass.checksum = s.checksum;
      open = &pass;
    } else if (pass.checksum != s.checksum) {
      // A changed checksum breaks the batch in every layer. The alpha layer is not sorted by
      // lights, so light lists A, B, A in depth order give three batches.
      closeBatch();
      pass.checksum = s.checksum;
    }
    const eEntry& entry = entries_[static_cast<size_t>(s.item->subMesh->groupIndex)];
    const uint16_t* from = pool.indices.data() + entry.firstIndex;
    // The triangles written so far give the write position: after 10 triangles the next copy
    // starts at index 30.
    std::memcpy(pass.locked + 3 * pass.triangles, from, 2 * static_cast<size_t>(entry.indexCount));
    const int32_t triangles = entry.indexCount / 3;
    pass.triangles += triangles;
    pass.openTriangles += triangles;
    if (software && entry.vertexCount > 0) {
      pass.lowest = std::min<uint16_t>(pass.lowest, entry.firstVertex);
      // The upper bound is inclusive: first vertex 100 with 50 vertices gives 149, and DrawPass
      // gets 50 back as 149 + 1 - 100.
      pass.highest = std::max<uint16_t>(pass.highest, static_cast<uint16_t>(entry.firstVertex + entry.vertexCount - 1));
    }
    previous = &s;
  }
  // The loop closes a batch only when something changes, so the last batch and the last lock end
  // here.
  closeBatch();
  if (open && open->locked) {
    open->buffer->Unlock();
    open->locked = nullptr;
  }
}

void eGroupMesh::DrawPass(Render::eContext& context, int32_t p) {
  const uint32_t kind = GroupPassKind(p);
  const uint32_t variant = GroupPassVariant(p);
  const uint32_t blend = material_ ? material_->GetBlend() : Render::eMaterial::BlendNone;
  const bool software = GroupsUseSoftwareVertices();
  uint32_t bits = 0;
  if (flags_ & FlagCulling) bits |= Render::ePrimitive::CullCCW;
  if (flags_ & FlagTinted) bits |= Render::ePrimitive::TextureFactor;
  if (kind == 1) bits |= 0x100;
  // Variants 0x10 and 0x30 set this bit, 0x20 and 0x30 set shader flag 0x20 below, and 0x40 sets
  // neither.
  if (variant & 0x10) bits |= 0x200;
  if (blend != Render::eMaterial::BlendAdd && blend != Render::eMaterial::BlendMod2x) bits |= Render::ePrimitive::Lit;
  uint32_t shaderFlags = 0;
  if (flags_ & FlagTinted) shaderFlags |= Render::eMaterial::KeyColourTint | Render::eMaterial::KeyAlphaTint;
  if (format_ & D3D9::FVF_DIFFUSE) shaderFlags |= Render::eMaterial::KeyVertexColour;
  if (variant & 0x20) shaderFlags |= 0x20;
  if (Render::Shadow::GetType() >= 2 && (bits & 0x200)) shaderFlags |= 0x40;

  for (tRef<ePool>& poolRef : pools_) {
    ePool& pool = *poolRef;
    const ePassBuffer& pass = pool.passBuffers[static_cast<size_t>(p)];
    int32_t first = 0;
    for (const ePassBuffer::eBatch& batch : pass.batches) {
      auto primitive = std::make_unique<Render::ePrimitive>();
      primitive->layer = layer_;
      primitive->depthKey = depthKey_;
      primitive->lights = batch.lights;
      primitive->colour = tint_;
      primitive->mesh = tRef<eMesh>(&pool);
      // Only the address is stored; the mesh reference above holds the pool that the pass buffer
      // belongs to.
      primitive->user = &pass;
      primitive->firstPrimitive = first;
      primitive->primitiveCount = batch.triangles;
      if (software) {
        // The range spans the whole pass buffer, so all batches of a pool share it even where one
        // uses fewer vertices.
        primitive->minVertex = pass.lowest;
        primitive->vertexCount = pass.highest + 1 - pass.lowest;
      } else {
        primitive->minVertex = 0;
        primitive->vertexCount = pool.vertexCount;
      }
      primitive->flags = static_cast<uint16_t>(bits);
      primitive->vertexFormat = format_;
      if (material_) {
        primitive->SetMaterial(material_.Get());
        primitive->shaderKey = material_->GetShaderKey(shaderFlags);
        material_->PreparePrimitive(*primitive);
      }
      // Batches lie back to back in the buffer: with 10 and 5 triangles they start at primitives 0
      // and 10.
      first += batch.triangles;
      switch (kind) {
        case 1:
          Render::Shadow::AddCasterItem(context, *primitive);
          break;
        case 2:
          Render::Fog::AddToLayer(context, *primitive);
          break;
        case 4:
          // These two calls borrow the primitive and must come before release(), which gives up
          // ownership for Submit. In the other cases the unique_ptr destroys it at the end of the
          // iteration.
          Render::Shadow::AddCasterItem(context, *primitive);
          Render::WaterReflection::Submit(context, *primitive);
          primitive.release()->Submit(context);
          break;
        default:
          Core::NoteStandIn("Views: the shadow-caster pass has no queue of its own: mesh groups draw nothing into it");
          break;
      }
    }
  }
}

// --- Pools ----------------------------------------------------------------------------------------

eGroupMesh::ePool::ePool(eGroupMesh& owner) : group(&owner) {
  // The layout is copied from the group when the pool is made, so a later change in the group does
  // not reach an existing pool.
  stride = owner.stream0Size_;
  fvf = owner.stream0Format_;
  indicesPerPrimitive = 3;
  stream1Size = owner.stream1Size_;
  stream1Format = owner.stream1Format_;
  wind = (owner.flags_ & FlagWind) != 0;
}

// Drops the system-memory indices along with the device buffers, so the pool has to be filled
// again before a rebuild can copy from it.
void eGroupMesh::ePool::ReleaseAll() {
  for (tRef<D3D9::eVertexBuffer9>& stream : streams) stream.Reset();
  for (ePassBuffer& pass : passBuffers) {
    pass.buffer.Reset();
    pass.capacity = 0;
    pass.locked = nullptr;
    pass.Reset();
  }
  capacity = 0;
  vertexCount = 0;
  indexCount = 0;
  indices.clear();
}
