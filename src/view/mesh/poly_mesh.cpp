/*
 * Loads a mesh's vertices and indices from a chunked stream into device buffers, and later draws
 * its queued sub-meshes. ReadChunk routes the chunks: the sub-mesh formats must precede the
 * vertices, because they set the layout, and the end chunk then uses formats, vertices and indices
 * together to finish the vertex data. At draw time Bind sets the buffers, uploads bone, wind or
 * texture constants as the flags ask, and issues the draw. The bone table is shared by all draws.
 * The growing methods enlarge existing buffers by way of a copy in memory.
 */
#include "view/mesh/poly_mesh.h"

#include <cstring>
#include <vector>

#include "io/stream.h"
#include "math/mat44.h"
#include "platform/d3d9/enumerations.h"
#include "platform/little_endian.h"
#include "render/material/material.h"
#include "render/pass_state.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "view/mesh/wind_sway.h"
#include "view/services.h"

namespace {

// Signed and 64 bits wide, so a position past the end gives a negative count, and the size checks
// compare without wrapping.
int64_t PolyBytesLeft(const IO::eStream& stream) {
  return static_cast<int64_t>(stream.GetLength()) - static_cast<int64_t>(stream.GetPosition());
}

// The bone matrices of skinned draws: one table for every draw, so a palette
// slot that names no bone keeps what the previous draw put there.
Mat34 g_boneMatrices[eMultiMesh::MaxMatrices];

// Three float4 rows (R0[i], R1[i], R2[i], T[i]) of a matrix.
void StoreTransposed(const Mat34& m, float* rows) {
  const Vec3* columns[4] = {&m.R0, &m.R1, &m.R2, &m.T};
  for (int j = 0; j < 4; ++j) {
    // A matrix that only moves by (5, 6, 7) puts 5, 6 and 7 in rows[3], rows[7] and rows[11], the
    // w of each register.
    rows[j] = columns[j]->x;
    rows[4 + j] = columns[j]->y;
    rows[8 + j] = columns[j]->z;
  }
}

}  // namespace

ePolyMesh::ePolyMesh(bool dynamic) : eMultiMesh(dynamic) {}

tRef<eResource> ePolyMesh::New() const {
  return tRef<eResource>(new ePolyMesh((GetMeshFlags() & Dynamic) != 0), kAdoptRef);
}

tRef<eResource> eTransitMesh::New() const {
  return tRef<eResource>(new eTransitMesh((GetMeshFlags() & Dynamic) != 0), kAdoptRef);
}

bool ePolyMesh::ReadChunk(IO::eStream& stream, uint32_t tag) {
  if (tag == TagBegin) {
    // Doubling is on at the start of a load; bit 0x1 in the vertex header turns it off.
    doubleColours_ = true;
    return true;
  }
  if (tag == Tag("VERT")) {
    ReadVertices(stream);
    return true;
  }
  if (tag == Tag("INDX")) {
    ReadIndices(stream);
    return true;
  }
  if (tag == TagEnd) {
    FinishVertices();
    return true;
  }
  // The vertex reader sized its buffer by the sub-mesh formats before it:
  // a sub-mesh after it could make the stride outgrow the buffer.
  if (tag == Tag("MESH") && verticesRead_) RefusePly(__FILE__, __LINE__);
  return eMultiMesh::ReadChunk(stream, tag);
}

void ePolyMesh::ReadVertices(IO::eStream& stream) {
  if (PolyBytesLeft(stream) < 8) RefusePly(__FILE__, __LINE__);
  const uint8_t* header = stream.ReadDirect(8);
  // The header is a 32-bit count, a 16-bit stride and 16-bit flags, all little endian.
  const uint32_t count = Platform::LoadLe32(header);
  const int32_t fileStride = static_cast<int32_t>(Platform::LoadLe16(header + 4));
  const uint32_t flags = Platform::LoadLe16(header + 6);
  // The vertex layout comes from the sub-meshes, which come first.
  if (subMeshes.empty()) RefusePly(__FILE__, __LINE__);
  const int32_t size = GetFVFVertexSize(fvf);
  // The file's stride may exceed the layout; the extra bytes stay in each vertex slot. A smaller
  // one would make vertices overlap.
  if (size <= 0 || fileStride < size) RefusePly(__FILE__, __LINE__);
  // The product is formed in 64 bits, so a huge count cannot wrap to a small size and pass.
  if (static_cast<int64_t>(count) * fileStride > PolyBytesLeft(stream)) RefusePly(__FILE__, __LINE__);

  verticesRead_ = true;
  if (flags & 0x1) doubleColours_ = false;
  if (flags & 0x2) meshFlags |= FlagVertBit1 | FlagPositionsOnly;
  vertexCount = static_cast<int32_t>(count);
  const int32_t bytes = static_cast<int32_t>(count) * fileStride;
  if (fvf & D3D9::FVF_NORMAL) {
    stride = fileStride;
    SetDerivedFlag(false);
    CreateVertexBuffer(CopyVertices);
    void* vertices = count > 0 ? LockVertices(LockWrite, 0, 0) : nullptr;
    if (!vertices) {
      // Even without a buffer to fill, the bytes are consumed, so the stream stands at the next
      // chunk.
      stream.Skip(bytes);
      return;
    }
    stream.Read(vertices, bytes);
    UnlockVertices();
    return;
  }
  // No normals in the file: each vertex gets a slot 12 bytes larger, the
  // gap opened behind the position once the sub-meshes are known (LEND).
  stride = fileStride + 12;
  const uint32_t format = fvf;
  // The normal bit is set only while the buffer is created, then taken back; FinishVertices adds
  // it for good once the gaps are opened.
  fvf |= D3D9::FVF_NORMAL;
  CreateVertexBuffer(CopyVertices);
  fvf = format;
  SetDerivedFlag(true);
  auto* vertices = static_cast<uint8_t*>(count > 0 ? LockVertices(LockWrite, 0, 0) : nullptr);
  if (!vertices) {
    stream.Skip(bytes);
    return;
  }
  // Read one by one because the slots are wider than the file's vertices: with a file stride of 24
  // the slots are 36 bytes, and vertex 2 starts at byte 72. The last 12 bytes of each slot stay
  // unwritten for now.
  for (uint32_t i = 0; i < count; ++i) stream.Read(vertices + static_cast<size_t>(i) * stride, fileStride);
  UnlockVertices();
}

void ePolyMesh::ReadIndices(IO::eStream& stream) {
  if (PolyBytesLeft(stream) < 4) RefusePly(__FILE__, __LINE__);
  const uint32_t count = Platform::LoadLe32(stream.ReadDirect(4));
  if (static_cast<int64_t>(count) * 2 > PolyBytesLeft(stream)) RefusePly(__FILE__, __LINE__);
  // CreateIndexBuffer takes no size, so the count has to be in place before the call.
  indexCount = static_cast<int32_t>(count);
  CreateIndexBuffer(CopyIndices);
  void* indices = count > 0 ? LockIndices(LockWrite, 0, 0) : nullptr;
  if (!indices) {
    stream.Skip(indexCount * 2);
    return;
  }
  stream.Read(indices, indexCount * 2);
  UnlockIndices();
}

void ePolyMesh::FinishVertices() {
  fvf |= D3D9::FVF_NORMAL;
  std::vector<uint16_t> indices;
  ReadIndexList(indices);
  auto* vertices =
      static_cast<uint8_t*>(GetVertexBuffer() && vertexCount > 0 ? LockVertices(LockWrite, 0, 0) : nullptr);
  if (vertices) {
    // Sub-meshes without normals: open a 12-byte gap behind the position of
    // every vertex their triangles use (every index was checked against the
    // vertex count), each vertex once.
    std::vector<bool> moved(static_cast<size_t>(vertexCount), false);
    for (eSubMesh& sub : subMeshes) {
      eSMInfo& info = *sub.info;
      if (info.format & D3D9::FVF_NORMAL) continue;
      info.format |= D3D9::FVF_NORMAL;
      // Submit looks at this flag when it decides whether a sub-mesh is lit.
      info.flags |= SubRead;
      const int32_t position = PositionBytes(info.format);
      // The bytes behind the position, without the 12 spare ones at the end of the slot. A stride
      // of 36 with a 12-byte position leaves 12: bytes 12 to 23 move to 24 to 35.
      const int32_t tail = stride - 12 - position;
      if (tail <= 0) continue;
      const size_t first = 3 * static_cast<size_t>(info.firstTriangle);
      const size_t end = std::min(indices.size(), first + 3 * static_cast<size_t>(info.triangleCount));
      for (size_t i = first; i < end; ++i) {
        const uint16_t v = indices[i];
        // Triangles share vertices; a second move would shift the data again and lose its last 12
        // bytes.
        if (moved[v]) continue;
        moved[v] = true;
        uint8_t* vertex = vertices + static_cast<size_t>(v) * static_cast<size_t>(stride);
        // memmove, because the ranges overlap once the tail is longer than 12 bytes.
        std::memmove(vertex + position + 12, vertex + position, static_cast<size_t>(tail));
      }
    }
    // Colours are stored at half intensity unless the file says otherwise.
    if (doubleColours_ && (fvf & D3D9::FVF_DIFFUSE)) {
      eLock layout;
      layout.SetFormat(stride, fvf);
      const uint8_t offset = layout.GetOffset(eLock::Diffuse);
      if (offset + 4 <= stride) {
        for (int32_t v = 0; v < vertexCount; ++v) {
          uint8_t* colour = vertices + static_cast<size_t>(v) * static_cast<size_t>(stride) + offset;
          // Clamped so that bright values saturate: 100 becomes 200, and 200 becomes 255. The
          // fourth byte, alpha, is left alone.
          for (int c = 0; c < 3; ++c) colour[c] = static_cast<uint8_t>(std::min(2 * colour[c], 255));
        }
      }
    }
    UnlockVertices();
  }
  if (HasNormalsMissing()) {
    FillDefaultNormals();
    // Keeps the first Submit from filling the normals again.
    meshFlags |= FlagPrepared;
  }
}

void ePolyMesh::Bind(Render::eContext&, const Render::ePrimitive& primitive) {
  Render::eDevice* device = Render::GetDevice();
  const auto* info = static_cast<const eSMInfo*>(primitive.user);
  if (!device || !info) return;
  if (!primitive.material && !Render::IsDepthOnlyPass()) return;
  device->SetIndices(GetIndexBuffer(), 0);
  device->SetStreamSource(GetVertexBuffer(), static_cast<uint32_t>(stride), 0);
  // Skinning and wind exclude each other: the second bone matrix takes registers 16 to 18, and the
  // wind vector is register 16.
  if (info->flags & SubSkinned) {
    UploadBones(primitive, *info);
  } else if (meshFlags & FlagWind) {
    const eWindSway sway = ComputeWindSway(primitive.world, false);
    const float vector[4] = {sway.x, sway.y, sway.z, sway.w};
    device->SetVertexShaderConstantF(WindRegister, vector, 1);
  }
  if (meshFlags & FlagTextureOffset) {
    // The shift, u + du and v + dv for coordinates (u, v, 1), comes before
    // the texture matrix the material's pass uploaded (the frame of a
    // picture inside a larger surface): rows 0 and 1 of that matrix's
    // transpose with the shifted translation.
    const Mat44* frame = primitive.material ? primitive.material->texture.GetMatrix() : nullptr;
    const float* m = (frame ? *frame : Mat44::Identity).m;
    const float du = textureOffset[0];
    const float dv = textureOffset[1];
    // With an identity frame the rows are (1, 0, du, 0) and (0, 1, dv, 0). They replace what
    // registers 7 and 8 held, so this must run after the material's upload.
    const float rows[8] = {m[0], m[4], du * m[0] + dv * m[4] + m[8], m[12],
                           m[1], m[5], du * m[1] + dv * m[5] + m[9], m[13]};
    device->SetVertexShaderConstantF(TextureRegister, rows, 2);
  }
  // A vertex count of 0 stands for the whole mesh.
  const int32_t vertices = primitive.vertexCount != 0 ? primitive.vertexCount : vertexCount;
  device->DrawIndexedPrimitive(D3D9::PT_TRIANGLELIST, static_cast<uint32_t>(primitive.minVertex),
                               static_cast<uint32_t>(vertices), static_cast<uint32_t>(primitive.firstPrimitive * 3),
                               static_cast<uint32_t>(primitive.primitiveCount));
}

// Builds the matrices in g_boneMatrices and uploads the slots from 0 to the highest one written.
// Slot 0 starts as the world matrix; without a palette, bone i goes to slot i + 1.
void ePolyMesh::UploadBones(const Render::ePrimitive& primitive, const eSMInfo& info) {
  g_boneMatrices[0] = primitive.world;
  const size_t bound = boundBones ? boundBones->size() : 0;
  int32_t highest = 0;
  const int32_t n = info.palette ? (*info.palette)[0] : static_cast<int32_t>(bound);
  for (int32_t i = 0; i < n; ++i) {
    size_t k = static_cast<size_t>(i);
    int32_t target = i + 1;
    if (info.palette) {
      // The palette holds its length first, then one entry per slot: 0 for no bone, otherwise the
      // bone's index plus one. The palette {3, 0, 5, 2} leaves the world matrix in slot 0 and puts
      // bone 4 in slot 1 and bone 1 in slot 2.
      const uint8_t entry = (*info.palette)[static_cast<size_t>(i) + 1];
      if (entry == 0) continue;
      k = entry - 1u;
      target = i;
    }
    // Loading refused tables that do not fit; a mesh built by hand is cut.
    if (target >= MaxMatrices) break;
    eBone* bone = k < bound ? (*boundBones)[k] : nullptr;
    if (bone && skinBones && k < skinBones->bones.size()) {
      const Mat34 world = View::BoneCalls().getWorldMatrix(bone);
      // The bind matrix applies first, taking the vertex into the bone's frame, then the bone's
      // current world matrix places it.
      MultiplyMat34(g_boneMatrices[target], skinBones->bones[k].bind, world);
    } else {
      g_boneMatrices[target] = Mat34::Identity;
    }
    highest = std::max(highest, target);
  }
  float rows[MaxMatrices * 12];
  for (int32_t m = 0; m <= highest; ++m) StoreTransposed(g_boneMatrices[m], rows + 12 * m);
  // A highest slot of 2 uploads 9 registers, 13 to 21.
  Render::GetDevice()->SetVertexShaderConstantF(BoneRegister, rows, static_cast<uint32_t>(3 * (highest + 1)));
}

// --- Growing --------------------------------------------------------------------------------------

void eMultiMesh::GrowVertices(int32_t n, bool discard) {
  if (n <= 0) return;
  std::vector<uint8_t> kept;
  const size_t bytes = static_cast<size_t>(std::max(vertexCount, 0)) * static_cast<size_t>(std::max(stride, 0));
  // The contents pass through memory because the buffer is created anew. Growing 100 vertices of
  // 32 bytes by 50 keeps 3200 bytes and puts them at the start of a 4800-byte buffer; the 50 new
  // vertices are for the caller to fill.
  if (!discard && bytes > 0) {
    if (const void* old = LockVertices(LockRead, 0, 0)) {
      kept.assign(static_cast<const uint8_t*>(old), static_cast<const uint8_t*>(old) + bytes);
      UnlockVertices();
    }
  }
  vertexCount += n;
  CreateVertexBuffer(CopyVertices);
  if (kept.empty()) return;
  if (void* fresh = LockVertices(LockWrite, 0, 0)) {
    std::memcpy(fresh, kept.data(), kept.size());
    UnlockVertices();
  }
}

// Works like GrowVertices with two bytes per index; the old indices keep their positions and the
// new ones follow them, unwritten.
void eMultiMesh::GrowIndices(int32_t n, bool discard) {
  if (n <= 0) return;
  std::vector<uint8_t> kept;
  const size_t bytes = 2 * static_cast<size_t>(std::max(indexCount, 0));
  if (!discard && bytes > 0) {
    if (const void* old = LockIndices(LockRead, 0, 0)) {
      kept.assign(static_cast<const uint8_t*>(old), static_cast<const uint8_t*>(old) + bytes);
      UnlockIndices();
    }
  }
  indexCount += n;
  CreateIndexBuffer(CopyIndices);
  if (kept.empty()) return;
  if (void* fresh = LockIndices(LockWrite, 0, 0)) {
    std::memcpy(fresh, kept.data(), kept.size());
    UnlockIndices();
  }
}
