#include "view/mesh/multi_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "device/screen.h"
#include "io/resource_name.h"
#include "io/stream.h"
#include "platform/d3d9/enumerations.h"
#include "platform/little_endian.h"
#include "render/caps.h"
#include "view/mesh/group_mesh.h"
#include "view/mesh/mesh_materials.h"

// How many frames a mesh must stay unchanged before the mesh groups take it.
Core::eConsoleVariable r_meshGroupStableFrames("r_meshGroupStableFrames", 100);

namespace {

// Bytes left between the cursor and the end of the stream's data.
int64_t BytesLeft(const IO::eStream& stream) {
  return static_cast<int64_t>(stream.GetLength()) - static_cast<int64_t>(stream.GetPosition());
}

uint32_t ReadWord(IO::eStream& stream) { return Platform::LoadLe32(stream.ReadDirect(4)); }

// Refuses the file unless `count` items of `size` bytes remain in it.
void RequireBytes(IO::eStream& stream, int64_t count, int64_t size) {
  if (count < 0 || count * size > BytesLeft(stream)) RefusePly(__FILE__, __LINE__);
}

}  // namespace

void RefusePly(const char* file, int line) { Error::Report(file, line, "Invalid chunk in .PLY file!"); }

// --- eSMInfo ------------------------------------------------------------------------------------

void eMultiMesh::eSMInfo::Read(IO::eStream& stream, tRef<Render::eMaterial>& material) {
  RequireBytes(stream, 1, 16);
  const uint8_t* record = stream.ReadDirect(16);
  format = Platform::LoadLe32(record);
  firstTriangle = Platform::LoadLe32(record + 4);
  triangleCount = Platform::LoadLe32(record + 8);
  flags = Platform::LoadLe32(record + 12) | SubRead;
  if (flags & SubSpecular) {
    RequireBytes(stream, 1, 4);
    extra = ReadWord(stream);
  }

  // The texture names the flags and the texture sets call for.
  eMeshMaterialNames names;
  const uint32_t sets = GetTextureSets();
  if (flags & SubMaterialFile) {
    names.kind = eMeshMaterialNames::File;
    names.first = stream.ReadString();
  } else if (flags & (SubBump | SubSpecular)) {
    names.kind = eMeshMaterialNames::Bump;
    names.first = stream.ReadString();
    if (flags & SubBump) names.second = stream.ReadString();
    if (flags & SubSpecular) names.third = stream.ReadString();
    names.extra = extra;
  } else if (sets == 2 || (flags & SubTwoTextures)) {
    names.kind = eMeshMaterialNames::TwoTextures;
    names.first = stream.ReadString();
    names.second = stream.ReadString();
  } else if (sets == 1) {
    names.kind = eMeshMaterialNames::Single;
    names.first = stream.ReadString();
  }
  material = CreateMeshMaterial(names, flags);

  if (flags & SubPalette) {
    RequireBytes(stream, 1, 1);
    const uint8_t count = *stream.ReadDirect(1);
    if (count > MaxPalette) RefusePly(__FILE__, __LINE__);
    RequireBytes(stream, count, 1);
    palette = std::make_unique<std::array<uint8_t, 26>>();
    palette->fill(0);
    (*palette)[0] = count;
    if (count > 0) stream.Read(palette->data() + 1, count);
  }
}

void eMultiMesh::eSMInfo::Write(IO::eStream& stream, Render::eMaterial* material) const {
  uint8_t record[16];
  Platform::StoreLe32(record, format);
  Platform::StoreLe32(record + 4, firstTriangle);
  Platform::StoreLe32(record + 8, triangleCount);
  Platform::StoreLe32(record + 12, flags);
  stream.Write(record, 16);
  // Exactly the names Read looks for under these flags and texture sets: a
  // texture's name where the material has one, else an empty name, so that
  // a sub-mesh without a material, or with fewer or more textures than its
  // format names, still reads back. Callers clear the flags that announce a
  // material file or a specular map; those names are not written.
  int names = 0;
  if (flags & SubBump) {
    names = 2;
  } else if (GetTextureSets() == 2 || (flags & SubTwoTextures)) {
    names = 2;
  } else if (GetTextureSets() == 1) {
    names = 1;
  }
  for (int slot = 0; slot < names; ++slot) {
    const eBitmap* bitmap = material && slot < material->GetTextureCount() ? material->GetBitmap(slot) : nullptr;
    stream.WriteString(bitmap ? eResourceName::GetPartOf(MeshTextureName(*bitmap), eResourceName::PartNoExtension)
                              : std::string());
  }
}

tRef<eMultiMesh::eSMInfo> eMultiMesh::eSMInfo::PrivateCopy() const {
  tRef<eSMInfo> copy(new eSMInfo(), kAdoptRef);
  copy->format = format;
  copy->firstTriangle = firstTriangle;
  copy->triangleCount = triangleCount;
  copy->flags = flags;
  copy->vertexProgram = vertexProgram;
  copy->extra = extra;
  return copy;
}

// --- eMultiMesh ---------------------------------------------------------------------------------

eMultiMesh::eMultiMesh(bool dynamic) : eVideoMesh(false, dynamic) {
  indicesPerPrimitive = 3;
  MarkStable();
}

eMultiMesh::~eMultiMesh() {
  // The groups point at the sub-meshes; they must not outlive them there.
  if (meshFlags & FlagHasGroups) UpdateGroups(eGroupMesh::ModeRemove);
}

void eMultiMesh::MarkStable() { lastChangeFrame = -1 - r_meshGroupStableFrames.GetInt(); }

int32_t eMultiMesh::PositionBytes(uint32_t format) {
  return (format & D3D9::FVF_POSITION_MASK) == D3D9::FVF_XYZB1 ? 16 : 12;
}

void eMultiMesh::LoadPly(IO::eStream& stream) {
  ReadChunk(stream, TagBegin);
  while (stream.GetPosition() < stream.GetLength() &&
         !stream.HasFlags(IO::eStream::OpenFailed | IO::eStream::PastEnd)) {
    if (BytesLeft(stream) < 4) RefusePly(__FILE__, __LINE__);
    const uint32_t tag = ReadWord(stream);
    if (!ReadChunk(stream, tag)) RefusePly(__FILE__, __LINE__);
  }
  if (stream.HasFlags(IO::eStream::PastEnd)) RefusePly(__FILE__, __LINE__);
  // Everything that points into the buffers is checked before the end of
  // loading touches them.
  CheckGeometry();
  ReadChunk(stream, TagEnd);
  PrepareSubMeshes();
  if (fvf & D3D9::FVF_DIFFUSE) {
    meshFlags &= ~FlagNoColour;
  } else {
    meshFlags |= FlagNoColour;
  }
}

bool eMultiMesh::ReadChunk(IO::eStream& stream, uint32_t tag) {
  if (tag == Tag("MESH")) {
    eSubMesh sub;
    sub.info = tRef<eSMInfo>(new eSMInfo(), kAdoptRef);
    sub.info->Read(stream, sub.material);
    // The mesh's stride is the largest vertex of all sub-meshes so far, its
    // format that of the last sub-mesh with a vertex that large.
    const int32_t size = GetFVFVertexSize(sub.info->format);
    if (size >= stride) {
      stride = size;
      fvf = sub.info->format;
    }
    subMeshes.push_back(std::move(sub));
    return true;
  }
  if (tag == Tag("SKIN")) {
    RequireBytes(stream, 1, 4);
    const uint32_t count = ReadWord(stream);
    // Each name takes at least its one length byte.
    RequireBytes(stream, count, 1);
    tRef<eISkinBonesShared> bones(new eISkinBonesShared(), kAdoptRef);
    bones->bones.resize(count);
    for (eSkinBone& bone : bones->bones) {
      std::string name = stream.ReadString();
      std::transform(name.begin(), name.end(), name.begin(),
                     [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
      if (!name.empty()) bone.name.InitFromString(name);
    }
    skinBones = std::move(bones);
    return true;
  }
  if (tag == Tag("BNDS")) {
    RequireBytes(stream, 6, 4);
    float box[6];
    stream.Read(box, sizeof box);
    // The box places the mesh for sorting and culling: a corner that is no
    // number would reach a conversion to an integer key.
    for (const float v : box) {
      if (!std::isfinite(v)) RefusePly(__FILE__, __LINE__);
    }
    bounds = Box3(Vec3(box[0], box[1], box[2]), Vec3(box[3], box[4], box[5]));
    return true;
  }
  if (tag == Tag("MROR")) {
    meshFlags |= FlagMirrored;
    for (eSubMesh& sub : subMeshes) sub.info->flags |= SubMirrored;
    return true;
  }
  if (tag == Tag("ADJA")) {
    // Adjacency is always rebuilt from the geometry (GetAdjacency).
    RequireBytes(stream, 1, 4);
    const uint32_t count = ReadWord(stream);
    RequireBytes(stream, count, 6);
    stream.Skip(static_cast<int32_t>(count * 6));
    return true;
  }
  if (tag == Tag("SHDW")) {
    RequireBytes(stream, 1, 4);
    const uint32_t size = ReadWord(stream);
    RequireBytes(stream, size, 1);
    stream.Skip(static_cast<int32_t>(size));
    return true;
  }
  return false;
}

bool eMultiMesh::ReadIndexList(std::vector<uint16_t>& indices) {
  indices.clear();
  if (!GetIndexBuffer() || indexCount <= 0) return false;
  const void* data = LockIndices(LockRead, 0, 0);
  if (!data) return false;
  indices.resize(static_cast<size_t>(indexCount));
  std::memcpy(indices.data(), data, indices.size() * 2);
  UnlockIndices();
  return true;
}

void eMultiMesh::CheckGeometry() {
  std::vector<uint16_t> indices;
  ReadIndexList(indices);
  for (const uint16_t index : indices) {
    if (index >= vertexCount) RefusePly(__FILE__, __LINE__);
  }
  // Without an index buffer nothing can be drawn (a body written back holds
  // none); with one, every range lies inside it.
  const uint64_t listed = indices.size();
  for (const eSubMesh& sub : subMeshes) {
    const eSMInfo& info = *sub.info;
    if (info.triangleCount == 0 || !GetIndexBuffer()) continue;
    const uint64_t end = 3 * (static_cast<uint64_t>(info.firstTriangle) + info.triangleCount);
    if (end > listed) RefusePly(__FILE__, __LINE__);
  }
  // The bone matrices of one draw: the world matrix and 24 bones without a
  // palette, 25 palette slots naming skin bones that exist.
  const size_t bones = skinBones ? skinBones->bones.size() : 0;
  for (const eSubMesh& sub : subMeshes) {
    const eSMInfo& info = *sub.info;
    if (!(info.flags & SubSkinned) || info.triangleCount == 0) continue;
    bool fits = true;
    if (info.palette) {
      for (int i = 1; i <= (*info.palette)[0]; ++i) fits = fits && (*info.palette)[i] <= bones;
    } else {
      fits = bones <= static_cast<size_t>(MaxMatrices - 1);
    }
    if (!fits) Error::Report(__FILE__, __LINE__, "Too many skin bones in .PLY file!");
  }
}

std::vector<uint16_t> eMultiMesh::UsedVertices(const std::vector<uint16_t>& indices) const {
  std::vector<bool> seen(static_cast<size_t>(std::max(vertexCount, 0)), false);
  std::vector<uint16_t> used;
  for (const eSubMesh& sub : subMeshes) {
    const eSMInfo& info = *sub.info;
    const size_t first = 3 * static_cast<size_t>(info.firstTriangle);
    const size_t end = std::min(indices.size(), first + 3 * static_cast<size_t>(info.triangleCount));
    for (size_t i = first; i < end; ++i) {
      const uint16_t v = indices[i];
      if (v < seen.size() && !seen[v]) {
        seen[v] = true;
        used.push_back(v);
      }
    }
  }
  return used;
}

void eMultiMesh::FillDefaultNormals() {
  if (!HasNormalsMissing()) return;
  std::vector<uint16_t> indices;
  if (!ReadIndexList(indices)) return;
  const std::vector<uint16_t> used = UsedVertices(indices);
  const int32_t at = PositionBytes(fvf);
  if (at + 16 > stride) return;  // no room for a normal and the word after it
  auto* vertices = static_cast<uint8_t*>(LockVertices(LockWrite, 0, 0));
  if (!vertices) return;
  static constexpr float kUp[3] = {0.0f, 0.0f, 1.0f};
  for (const uint16_t v : used) {
    uint8_t* vertex = vertices + static_cast<size_t>(v) * static_cast<size_t>(stride);
    std::memcpy(vertex + at, kUp, sizeof kUp);
    Platform::StoreLe32(vertex + at + 12, 0xFFFFFFFF);
  }
  UnlockVertices();
}

void eMultiMesh::PrepareSubMeshes() {
  const bool software = (Device::eScreen::GetFlags() & Device::eScreen::kSoftwareVertexProcessing) != 0;
  std::vector<uint16_t> indices;
  if (software) ReadIndexList(indices);
  for (eSubMesh& sub : subMeshes) {
    eSMInfo& info = *sub.info;
    Render::eMaterial* material = sub.material.Get();
    if (material && (material->flags & Render::eMaterial::FlagBump)) {
      if (info.flags & SubBump) {
        if (info.GetTextureSets() == 2) {
          info.vertexProgram = 5;
        } else {
          info.vertexProgram = (info.format & D3D9::FVF_DIFFUSE) ? 3 : 4;
        }
        info.flags |= SubProgramValid;
      } else {
        ERROR_WARNING("Using bump material on non-bump geometry. Bump disabled.");
        material->SetTexture(1, std::string());
      }
    } else if ((info.flags & SubSkinned) && Render::Caps().vsVersion > 0) {
      info.vertexProgram = (info.format & D3D9::FVF_DIFFUSE) ? 1 : 2;
      info.flags |= SubProgramValid;
    }
    if (software && !indices.empty()) {
      uint32_t lowest = 0xFFFF;
      uint32_t highest = 0;
      const size_t first = 3 * static_cast<size_t>(info.firstTriangle);
      const size_t end = std::min(indices.size(), first + 3 * static_cast<size_t>(info.triangleCount));
      for (size_t i = first; i < end; ++i) {
        lowest = std::min<uint32_t>(lowest, indices[i]);
        highest = std::max<uint32_t>(highest, indices[i]);
      }
      if (lowest <= highest) {
        info.firstVertex = static_cast<uint16_t>(lowest);
        info.vertexSpan = static_cast<uint16_t>(highest - lowest + 1);
      }
    }
  }
}

void eMultiMesh::WriteBody(IO::eStream& stream) const {
  stream.Write("BNDS", 4);
  const float box[6] = {bounds.min.x, bounds.min.y, bounds.min.z, bounds.max.x, bounds.max.y, bounds.max.z};
  stream.Write(box, sizeof box);
  for (const eSubMesh& sub : subMeshes) {
    if (sub.info->triangleCount == 0) continue;
    stream.Write("MESH", 4);
    // The writer keeps no extra value, palette nor material file name: the
    // flags that announce them would make a reader look for them.
    eSMInfo record;
    record.format = sub.info->format;
    record.firstTriangle = sub.info->firstTriangle;
    record.triangleCount = sub.info->triangleCount;
    record.flags = sub.info->flags & ~(SubSpecular | SubMaterialFile | SubPalette);
    record.Write(stream, sub.material.Get());
  }
}

tRef<eResource> eMultiMesh::New() const { return tRef<eResource>(new eMultiMesh(), kAdoptRef); }

eResource* eMultiMesh::CopyFrom(const eResource& source, uint32_t copyFlags) {
  eVideoMesh::CopyFrom(source, copyFlags);
  const auto* other = dynamic_cast<const eMultiMesh*>(&source);
  if (!other) return this;
  bounds = other->bounds;
  meshFlags = (meshFlags & ~FlagMirrored) | (other->meshFlags & FlagMirrored);
  skinBones = other->skinBones;
  subMeshes.clear();
  for (const eSubMesh& from : other->subMeshes) {
    eSubMesh sub;
    sub.info = from.info;
    if (from.material) {
      const tRef<eResource> instance = from.material->Instance(copyFlags);
      sub.material = tRef<Render::eMaterial>(static_cast<Render::eMaterial*>(instance.Get()));
    }
    subMeshes.push_back(std::move(sub));
  }
  constexpr uint32_t kCopied = FlagPrepared | FlagWind | FlagVertBit1 | FlagNoColour | FlagPositionsOnly;
  meshFlags = (meshFlags & ~kCopied) | (other->meshFlags & kCopied);
  adjacency = other->adjacency;
  return this;
}

void eMultiMesh::SetWind(bool on) {
  // Wind changes the pool layout: the mesh leaves its groups and joins
  // others at a later submission.
  if (meshFlags & FlagHasGroups) UpdateGroups(eGroupMesh::ModeRemove);
  if (on) {
    meshFlags |= FlagWind;
  } else {
    meshFlags &= ~FlagWind;
  }
  const uint32_t mode = on ? Render::eMaterial::VertexWind : Render::eMaterial::VertexNone;
  for (eSubMesh& sub : subMeshes) {
    if (sub.material && sub.material->GetVertexMode() != mode) sub.material->SetVertexMode(mode);
  }
}

void eMultiMesh::WarnBlendTex() const {
  for (const eSubMesh& sub : subMeshes) {
    if (sub.info->flags & SubKeepEntityLayer) ERROR_WARNING("BlendTex technique not supported");
  }
}
