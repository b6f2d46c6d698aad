// The big mesh's chunks of the ".ply" format, its texture basis, and the
// checks that keep a hostile file from reaching the geometry.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/error.h"
#include "io/file_stream.h"
#include "io/resource_name.h"
#include "io/stream.h"
#include "platform/little_endian.h"
#include "render/image/bitmap.h"
#include "view/big_mesh/big_mesh.h"
#include "view/big_mesh/big_mesh_lanes.h"
#include "view/mesh/mesh_materials.h"

namespace {

// A vertex is never wider than this; a larger stride is no big mesh.
constexpr uint32_t kMaxBigMeshStride = 1024;
// Grid coordinates a file may name: well inside the bound the grid keeps
// computed coordinates in, so that no sum of two of them overflows.
constexpr int64_t kMaxBigMeshCoordinate = int64_t{1} << 27;

int64_t BigMeshBytesLeft(const IO::eStream& stream) {
  return static_cast<int64_t>(stream.GetLength()) - static_cast<int64_t>(stream.GetPosition());
}

// Refuses the file unless `count` items of `size` bytes remain in it.
void RequireBigMeshBytes(IO::eStream& stream, int64_t count, int64_t size) {
  if (count < 0 || count * size > BigMeshBytesLeft(stream)) RefusePly(__FILE__, __LINE__);
}

uint32_t ReadBigMeshWord(IO::eStream& stream) { return Platform::LoadLe32(stream.ReadDirect(4)); }

void WriteBigMeshWord(IO::eStream& stream, uint32_t value) {
  uint8_t bytes[4];
  Platform::StoreLe32(bytes, value);
  stream.Write(bytes, 4);
}

void WriteBigMeshFloat(IO::eStream& stream, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  WriteBigMeshWord(stream, bits);
}

// Little-endian words of `width` bytes (2 or 4) written in blocks: a map's
// index list and face words have millions of them, and a word per write
// costs a stream call each. The bytes are those of a word per write.
template <class tWord>
void WriteBigMeshWords(IO::eStream& stream, const tWord* words, size_t count, int width) {
  constexpr size_t kBlock = 4096;
  uint8_t bytes[kBlock * 4];
  for (size_t done = 0; done < count;) {
    const size_t n = std::min(kBlock, count - done);
    for (size_t i = 0; i < n; ++i) {
      if (width == 2) {
        Platform::StoreLe16(bytes + 2 * i, words[done + i]);
      } else {
        Platform::StoreLe32(bytes + 4 * i, words[done + i]);
      }
    }
    stream.Write(bytes, static_cast<int32_t>(n * static_cast<size_t>(width)));
    done += n;
  }
}

// `count` items of the stream in place of the vector's, appended through a
// window that stays in the cache: a map's vertices and indices are
// megabytes, and zero-filling them before the read would write them twice.
// Bytes the stream does not have read as zeros, as into a zero-filled
// vector.
// `appended(from, to)` sees each window's items once they are in the vector,
// while they are still in the cache.
//
// From a disk file the items go from the file straight into the vector a
// block at a time, past the stream's own window, which would only copy them
// once more; the stream's cursor then moves past them. A block the file
// does not hold in full (it changed since it was opened) is left to the
// window, which reads it as the stream has it.
template <class tItem, class tAppended>
void ReadBigMeshItems(IO::eStream& stream, std::vector<tItem>& out, size_t count, tAppended&& appended) {
  out.clear();
  out.reserve(count);
  if (auto* file = dynamic_cast<IO::eFileStream*>(&stream); file && count > 0) {
    constexpr size_t kBlockItems = 65536 / sizeof(tItem);
    const int64_t start = stream.GetPosition();
    while (out.size() < count) {
      const size_t done = out.size();
      const size_t n = std::min(kBlockItems, count - done);
      // Only the block is zero-filled, just before the file's bytes go over
      // it, while it is in the cache.
      out.resize(done + n);
      if (!file->ReadAt(start + static_cast<int64_t>(done * sizeof(tItem)), out.data() + done,
                        static_cast<int32_t>(n * sizeof(tItem)))) {
        out.resize(done);
        break;
      }
      appended(done, done + n);
    }
    stream.Seek(static_cast<int32_t>(start + static_cast<int64_t>(out.size() * sizeof(tItem))));
  }
  constexpr size_t kWindowItems = 16384 / sizeof(tItem);
  tItem window[kWindowItems];
  while (out.size() < count) {
    const size_t n = std::min(kWindowItems, count - out.size());
    const size_t bytes = n * sizeof(tItem);
    // Only what the stream did not have is zeroed: the window holds the
    // same bytes as when all of it was, without writing it twice.
    const int64_t before = stream.GetPosition();
    stream.Read(window, static_cast<int32_t>(bytes));
    const auto got =
        static_cast<size_t>(std::clamp<int64_t>(stream.GetPosition() - before, 0, static_cast<int64_t>(bytes)));
    std::memset(reinterpret_cast<uint8_t*>(window) + got, 0, bytes - got);
    out.insert(out.end(), window, window + n);
    appended(out.size() - n, out.size());
  }
}

// The box and the finiteness of vertex positions as CheckLoaded takes them
// (four lanes at a time, the fourth ignored), taken while the vertices are
// read: each vertex once its 16 bytes are in the copy.
class eBigMeshVertexScan {
 public:
  explicit eBigMeshVertexScan(size_t stride) : stride_(stride) {}
  void Add(const uint8_t* copy, size_t bytes) {
    const eBigMeshMasks exponent = {0x7F800000, 0x7F800000, 0x7F800000, 0};
    // The scan's state goes through the loop in locals: in the members,
    // which the copy's bytes might be for all the compiler knows, each
    // vertex would wait for the last one's store of them.
    const size_t stride = stride_;
    size_t next = next_;
    eBigMeshLanes low = low_;
    eBigMeshLanes high = high_;
    eBigMeshMasks infinite = infinite_;
    for (; next * stride + 16 <= bytes; ++next) {
      const eBigMeshLanes p = LoadBigMeshLanes(copy + next * stride);
      if (next == 0) low = high = p;
      infinite |= (std::bit_cast<eBigMeshMasks>(p) & exponent) == exponent;
      WidenBigMeshLanes(low, high, p);
    }
    next_ = next;
    low_ = low;
    high_ = high;
    infinite_ = infinite;
  }
  size_t Count() const { return next_; }
  bool Finite() const { return (infinite_[0] | infinite_[1] | infinite_[2]) == 0; }
  Box3 GetBox() const {
    Box3 box;
    StoreBigMeshBoxLanes(box, low_, high_);
    return box;
  }

 private:
  size_t stride_;
  size_t next_ = 0;
  eBigMeshLanes low_ = {};
  eBigMeshLanes high_ = {};
  eBigMeshMasks infinite_ = {};
};

// count little-endian words of `width` bytes (2 or 4) into out, read as one
// block and widened in place: a map's index list has millions of them.
template <class tWord>
void ReadBigMeshWords(IO::eStream& stream, tWord* out, uint32_t count, int width) {
  if (count == 0) return;
  if (width == static_cast<int>(sizeof(tWord))) {
    stream.Read(out, static_cast<int32_t>(size_t{count} * sizeof(tWord)));
    if constexpr (std::endian::native != std::endian::little) {
      for (uint32_t i = 0; i < count; ++i) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(out + i);
        out[i] = static_cast<tWord>(sizeof(tWord) == 2 ? Platform::LoadLe16(bytes) : Platform::LoadLe32(bytes));
      }
    }
    return;
  }
  // Narrower words than the targets: read into the back of the array and
  // widened front to back (each word is read before its target is written,
  // as a target never lies past its source).
  auto* bytes = reinterpret_cast<uint8_t*>(out) + size_t{count} * (sizeof(tWord) - width);
  stream.Read(bytes, static_cast<int32_t>(size_t{count} * width));
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* word = bytes + size_t{i} * width;
    out[i] = static_cast<tWord>(Platform::LoadLe16(word));
  }
}

float ReadBigMeshFloat(IO::eStream& stream) {
  const uint32_t bits = ReadBigMeshWord(stream);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

bool BasisEdgeNonZero(const Vec2& v) { return std::fabs(v.x) > 0.00001f || std::fabs(v.y) > 0.00001f; }

float BasisLengthSquared(const Vec2& v) { return v.x * v.x + v.y * v.y; }

// Heron's formula on the horizontal positions of a triangle.
float BigMeshHorizontalArea(const Vec3 (&t)[3]) {
  auto side = [](const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); };
  const float a = side(t[0], t[1]);
  const float b = side(t[1], t[2]);
  const float c = side(t[2], t[0]);
  const float s = (a + b + c) * 0.5f;
  return std::sqrt(s * (s - a) * (s - b) * (s - c));
}

}  // namespace

// --- Basis ----------------------------------------------------------------------------------------

bool eBigMesh::eBasis::HasEdges() const { return BasisEdgeNonZero(edge1) && BasisEdgeNonZero(edge2); }

void eBigMesh::eBasis::MakeAxisAligned() {
  origin.y += edge1.y;
  edge2 = Vec2(0.0f, -edge1.y);
  edge1 = Vec2(edge1.x, 0.0f);
  texOrigin.y += texEdge1.y;
  texEdge2 = Vec2(0.0f, -texEdge1.y);
  texEdge1 = Vec2(texEdge1.x, 0.0f);
}

void eBigMesh::eBasis::Check() {
  if (std::fabs(BasisLengthSquared(edge1) - BasisLengthSquared(edge2)) > 1.0f) {
    ERROR_WARNING("Invalid mesh basis!");
    MakeAxisAligned();
  }
}

void eBigMesh::eBasis::Create(const eBigMesh& mesh) {
  ERROR_WARNING("eBigMesh::eBasis::Create is obsolete");
  uint32_t best = 0;
  float bestArea = 0.0f;
  const uint32_t faces = std::min<uint32_t>(mesh.GetFaceCount(), static_cast<uint32_t>(mesh.grid.faceWords.size()));
  Vec3 triangle[3];
  for (uint32_t face = 0; face < faces; ++face) {
    if (mesh.grid.faceWords[face] & FaceRemoved) continue;
    mesh.GetTriangle(face, triangle);
    const float area = BigMeshHorizontalArea(triangle);
    if (area > bestArea) {
      bestArea = area;
      best = face;
    }
  }
  if (mesh.GetFaceCount() == 0) return;

  // The texture coordinates where the default format keeps them.
  constexpr size_t kUvOffset = 28;
  auto uv = [&](uint32_t vertex) {
    Vec2 t;
    const size_t at = static_cast<size_t>(vertex) * static_cast<size_t>(mesh.stride) + kUvOffset;
    if (static_cast<size_t>(mesh.stride) >= kUvOffset + 8) std::memcpy(&t, mesh.vertexCopy.data() + at, 8);
    return t;
  };
  auto xy = [&](uint32_t vertex) {
    const Vec3 p = mesh.GetPosition(vertex);
    return Vec2(p.x, p.y);
  };
  const uint32_t i0 = mesh.indexList[3 * size_t{best}];
  const uint32_t i1 = mesh.indexList[3 * size_t{best} + 1];
  const uint32_t i2 = mesh.indexList[3 * size_t{best} + 2];
  auto minus = [](const Vec2& a, const Vec2& b) { return Vec2(a.x - b.x, a.y - b.y); };
  origin = xy(i1);
  edge1 = minus(xy(i2), origin);
  edge2 = minus(xy(i0), origin);
  texOrigin = uv(i1);
  texEdge1 = minus(uv(i2), texOrigin);
  texEdge2 = minus(uv(i0), texOrigin);
  if (std::fabs(edge2.x) > std::fabs(edge1.x)) {
    std::swap(edge1, edge2);
    std::swap(texEdge1, texEdge2);
    edge2 = minus(edge1, edge2);
    texEdge2 = minus(texEdge1, texEdge2);
  }
  Check();
}

// --- Writing --------------------------------------------------------------------------------------

void eBigMesh::WriteMultiMeshPart(IO::eStream& stream, bool keepEmpty) const {
  stream.Write("BNDS", 4);
  const float box[6] = {bounds.min.x, bounds.min.y, bounds.min.z, bounds.max.x, bounds.max.y, bounds.max.z};
  for (const float value : box) WriteBigMeshFloat(stream, value);
  for (const eSubMesh& sub : subMeshes) {
    // A snapshot keeps sub-meshes without faces, written with the face
    // count -1, which reads back as 0; a map file leaves them out.
    if (sub.info->triangleCount == 0 && !keepEmpty) continue;
    stream.Write("MESH", 4);
    eSMInfo record;
    record.format = sub.info->format;
    record.firstTriangle = sub.info->firstTriangle;
    record.triangleCount = sub.info->triangleCount == 0 ? 0xFFFFFFFFu : sub.info->triangleCount;
    // No extra value, palette nor material file: the flags that announce
    // them would make the reader look for them.
    record.flags = sub.info->flags & ~(SubSpecular | SubMaterialFile | SubPalette);
    record.Write(stream, sub.material.Get());
  }
}

void eBigMesh::WriteGeometry(IO::eStream& stream) const {
  if (basis.HasEdges()) {
    stream.Write("BAS2", 4);
    const Vec2* parts[6] = {&basis.origin,    &basis.edge1,    &basis.edge2,
                            &basis.texOrigin, &basis.texEdge1, &basis.texEdge2};
    for (const Vec2* part : parts) {
      WriteBigMeshFloat(stream, part->x);
      WriteBigMeshFloat(stream, part->y);
    }
  }
  stream.Write("VERT", 4);
  WriteBigMeshWord(stream, static_cast<uint32_t>(vertexCount));
  WriteBigMeshWord(stream, static_cast<uint32_t>(stride));
  if (!vertexCopy.empty()) stream.Write(vertexCopy.data(), static_cast<int32_t>(vertexCopy.size()));
  stream.Write("IND4", 4);
  WriteBigMeshWord(stream, static_cast<uint32_t>(indexList.size()));
  WriteBigMeshWords(stream, indexList.data(), indexList.size(), 4);
}

void eBigMesh::WriteBody(IO::eStream& stream) const {
  // A map file holds no dead geometry: the mesh is compacted first, and the
  // live mesh keeps the compacted form so that it matches the file face for
  // face. A mesh with nothing to drop or merge (a map saved again after
  // height strokes, which change no face) is not rebuilt: compacting would
  // give the same geometry, and its grid and drawing would be made anew for
  // nothing. Its bounding box, written with it, is taken anew as compacting
  // takes it, so that the file is the same either way.
  auto* self = const_cast<eBigMesh*>(this);
  if (IsCompact()) {
    self->bounds = GetVertexBox();
  } else {
    self->Compact();
  }
  stream.Write("BPLY", 4);
  WriteMultiMeshPart(stream, false);
  WriteGeometry(stream);
}

void eBigMesh::WriteSnapshot(IO::eStream& stream) const {
  stream.Write("BPLY", 4);
  WriteMultiMeshPart(stream, true);
  WriteGeometry(stream);
  stream.Write("InfG", 4);
  for (const int32_t bound : {grid.x0, grid.y0, grid.x1, grid.y1})
    WriteBigMeshWord(stream, static_cast<uint32_t>(bound));
  WriteBigMeshFloat(stream, grid.zMin);
  WriteBigMeshFloat(stream, grid.zMax);
  WriteBigMeshWord(stream, static_cast<uint32_t>(grid.faceWords.size()));
  WriteBigMeshWords(stream, grid.faceWords.data(), grid.faceWords.size(), 2);
}

// --- Reading --------------------------------------------------------------------------------------

bool eBigMesh::ReadChunk(IO::eStream& stream, uint32_t tag) {
  if (tag == TagBegin) {
    // Reading starts from nothing, also when the mesh held geometry.
    grid.Clear();
    subMeshes.clear();
    vertexCopy.clear();
    indexList.clear();
    vertexCount = indexCount = stride = 0;
    fvf = 0;
    basis = eBasis();
    verticesRead_ = false;
    readScan_ = eReadScan();
    return true;
  }
  if (tag == TagEnd) {
    for (eSubMesh& sub : subMeshes) {
      if (static_cast<int32_t>(sub.info->triangleCount) < 0) sub.info->triangleCount = 0;
    }
    CheckLoaded();
    grid.cells.resize(static_cast<size_t>(grid.GetWidth()) * static_cast<size_t>(grid.GetHeight()));
    if ((fvf & 0xF00) == 0x200) {
      ERROR_WARNING("BigMesh structure is obsolete. Resave map.");
      DropSecondTexCoords();
    }
    if (fvf == 0) fvf = DefaultFormat;
    if (stride < GetFVFVertexSize(fvf)) stride = GetFVFVertexSize(fvf);  // only without vertices (CheckLoaded)
    if (basis.HasEdges()) basis.Check();
    return true;
  }
  if (tag == Tag("MESH")) {
    // The vertex chunk sized the copy by the stride the sub-meshes made.
    if (verticesRead_) RefusePly(__FILE__, __LINE__);
    return eMultiMesh::ReadChunk(stream, tag);
  }
  if (tag == Tag("BAS2") || tag == Tag("BASS")) {
    RequireBigMeshBytes(stream, tag == Tag("BASS") ? 18 : 12, 4);
    Vec2* parts[6] = {&basis.origin, &basis.edge1, &basis.edge2, &basis.texOrigin, &basis.texEdge1, &basis.texEdge2};
    for (Vec2* part : parts) {
      part->x = ReadBigMeshFloat(stream);
      part->y = ReadBigMeshFloat(stream);
    }
    if (tag == Tag("BASS")) stream.Skip(24);
    return true;
  }
  if (tag == Tag("VERT")) {
    RequireBigMeshBytes(stream, 2, 4);
    const uint32_t count = ReadBigMeshWord(stream);
    const uint32_t size = ReadBigMeshWord(stream);
    if (size > kMaxBigMeshStride || (count > 0 && size < sizeof(Vec3))) RefusePly(__FILE__, __LINE__);
    RequireBigMeshBytes(stream, count, size);
    vertexCount = static_cast<int32_t>(count);
    stride = static_cast<int32_t>(size);
    const size_t bytes = static_cast<size_t>(count) * size;
    eBigMeshVertexScan scan(size);
    const bool wide = BigMeshVerticesHoldLanes(stride, vertexCount, bytes);
    ReadBigMeshItems(stream, vertexCopy, bytes, [&](size_t, size_t to) {
      if (wide) scan.Add(vertexCopy.data(), to);
    });
    readScan_.vertices = wide && scan.Count() == count;
    readScan_.vertexBytes = bytes;
    readScan_.stride = stride;
    readScan_.finite = scan.Finite();
    readScan_.box = scan.GetBox();
    verticesRead_ = true;
    return true;
  }
  if (tag == Tag("INDX") || tag == Tag("IND4")) {
    const int64_t width = tag == Tag("INDX") ? 2 : 4;
    RequireBigMeshBytes(stream, 1, 4);
    const uint32_t count = ReadBigMeshWord(stream);
    RequireBigMeshBytes(stream, count, width);
    readScan_.indices = false;
    if (width == 4 && std::endian::native == std::endian::little) {
      // Four lanes at a time, the rest one by one.
      eBigMeshIndexLanes top = {};
      uint32_t highest = 0;
      ReadBigMeshItems(stream, indexList, count, [&](size_t from, size_t to) {
        // Four maxima side by side and then folded: the highest is the same
        // in any order, and no step waits on the one before.
        const uint32_t* const indices = indexList.data();
        const auto widen = [indices](eBigMeshIndexLanes& most, size_t at) {
          eBigMeshIndexLanes four;
          std::memcpy(&four, indices + at, sizeof four);
          most = four > most ? four : most;
        };
        eBigMeshIndexLanes a = top;
        eBigMeshIndexLanes b = top;
        eBigMeshIndexLanes c = top;
        eBigMeshIndexLanes d = top;
        size_t i = from;
        for (; i + 16 <= to; i += 16) {
          widen(a, i);
          widen(b, i + 4);
          widen(c, i + 8);
          widen(d, i + 12);
        }
        for (const eBigMeshIndexLanes& other : {a, b, c, d}) top = other > top ? other : top;
        for (; i + 4 <= to; i += 4) {
          eBigMeshIndexLanes four;
          std::memcpy(&four, indices + i, sizeof four);
          top = four > top ? four : top;
        }
        for (; i < to; ++i) highest = std::max(highest, indices[i]);
      });
      for (const uint32_t lane : {top[0], top[1], top[2], top[3]}) highest = std::max(highest, lane);
      readScan_.indices = true;
      readScan_.indexCount = count;
      readScan_.highest = highest;
    } else {
      indexList.resize(count);
      ReadBigMeshWords(stream, indexList.data(), count, static_cast<int>(width));
    }
    indexCount = static_cast<int32_t>(count);
    return true;
  }
  if (tag == Tag("InfG")) {
    RequireBigMeshBytes(stream, 7, 4);
    int64_t range[4];
    for (int64_t& bound : range) bound = static_cast<int32_t>(ReadBigMeshWord(stream));
    const float zMin = ReadBigMeshFloat(stream);
    const float zMax = ReadBigMeshFloat(stream);
    const uint32_t words = ReadBigMeshWord(stream);
    for (const int64_t bound : range) {
      if (bound < -kMaxBigMeshCoordinate || bound > kMaxBigMeshCoordinate) RefusePly(__FILE__, __LINE__);
    }
    if (range[0] > range[2] || range[1] > range[3] || range[2] - range[0] > MaxGridCells ||
        range[3] - range[1] > MaxGridCells) {
      RefusePly(__FILE__, __LINE__);
    }
    RequireBigMeshBytes(stream, words, 2);
    grid.Clear();
    grid.x0 = static_cast<int32_t>(range[0]);
    grid.y0 = static_cast<int32_t>(range[1]);
    grid.x1 = static_cast<int32_t>(range[2]);
    grid.y1 = static_cast<int32_t>(range[3]);
    grid.zMin = zMin;
    grid.zMax = zMax;
    // The cells come at the end of the file, once the faces are known to
    // fill the range enough (CheckLoaded).
    grid.faceWords.resize(words);
    ++grid.changeCount;
    ReadBigMeshWords(stream, grid.faceWords.data(), words, 2);
    return true;
  }
  return eMultiMesh::ReadChunk(stream, tag);
}

void eBigMesh::CheckLoaded() const {
  // Every index names a vertex: none lies past the last (a loop without a
  // branch, over millions of indices in a map).
  const auto vertices = static_cast<uint32_t>(vertexCount);
  const uint32_t* const indices = indexList.data();
  const size_t indexCount = indexList.size();
  bool beyond = false;
  if (readScan_.indices && readScan_.indexCount == indexCount) {
    // The highest, found as the indices were read.
    beyond = indexCount > 0 && readScan_.highest >= vertices;
  } else {
    eBigMeshMasks over = {};
    size_t i = 0;
    for (; i + 4 <= indexCount; i += 4) {
      eBigMeshIndexLanes four;
      std::memcpy(&four, indices + i, sizeof four);
      over |= four >= vertices;
    }
    beyond = (over[0] | over[1] | over[2] | over[3]) != 0;
    for (; i < indexCount; ++i) beyond |= indices[i] >= vertices;
  }
  if (beyond) RefusePly(__FILE__, __LINE__);
  // Every sub-mesh range lies inside the index list.
  const uint64_t faces = GetFaceCount();
  for (const eSubMesh& sub : subMeshes) {
    if (uint64_t{sub.info->firstTriangle} + sub.info->triangleCount > faces && sub.info->triangleCount > 0) {
      RefusePly(__FILE__, __LINE__);
    }
  }
  // The vertices hold their format, and their positions are numbers in a
  // grid of at most 4096 x 4096 cells.
  const uint32_t format = fvf == 0 ? DefaultFormat : fvf;
  if (vertexCount > 0 && stride < GetFVFVertexSize(format)) RefusePly(__FILE__, __LINE__);
  Box3 box;
  if (vertexCount > 0 && readScan_.vertices && readScan_.stride == stride &&
      readScan_.vertexBytes == vertexCopy.size()) {
    // Found as the vertices were read.
    if (!readScan_.finite) RefusePly(__FILE__, __LINE__);
    box = readScan_.box;
  } else if (vertexCount > 0 && BigMeshVerticesHoldLanes(stride, vertexCount, vertexCopy.size())) {
    // Four lanes at a time, the fourth ignored: a float is no number or
    // infinite when its exponent bits are all set. The box of a mesh that
    // passes is the same in either way.
    const eBigMeshMasks exponent = {0x7F800000, 0x7F800000, 0x7F800000, 0};
    eBigMeshMasks infinite = {};
    eBigMeshLanes low = LoadBigMeshLanes(vertexCopy.data());
    eBigMeshLanes high = low;
    for (size_t v = 0; v < static_cast<size_t>(vertexCount); ++v) {
      const eBigMeshLanes p = LoadBigMeshLanes(vertexCopy.data() + v * static_cast<size_t>(stride));
      infinite |= (std::bit_cast<eBigMeshMasks>(p) & exponent) == exponent;
      WidenBigMeshLanes(low, high, p);
    }
    if (infinite[0] | infinite[1] | infinite[2]) RefusePly(__FILE__, __LINE__);
    StoreBigMeshBoxLanes(box, low, high);
  } else {
    for (int32_t v = 0; v < vertexCount; ++v) {
      const Vec3 p = GetPosition(static_cast<uint32_t>(v));
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) RefusePly(__FILE__, __LINE__);
      if (v == 0) {
        box = Box3(p, p);
      } else {
        WidenBox(box, p);
      }
    }
  }
  // The grid a map file builds over its vertices, or the one a snapshot
  // restores, has no more cells than its faces can justify: a few bytes must
  // not ask for a grid of millions of cells.
  const uint64_t cellBound = std::max(MinGridCellBound, GridCellsPerFace * faces);
  if (vertexCount > 0) {
    const int64_t width = int64_t{grid.CellCoordinate(box.max.x)} - grid.CellCoordinate(box.min.x) + 1;
    const int64_t height = int64_t{grid.CellCoordinate(box.max.y)} - grid.CellCoordinate(box.min.y) + 1;
    if (width > MaxGridCells || height > MaxGridCells) RefusePly(__FILE__, __LINE__);
    if (grid.faceWords.empty() && static_cast<uint64_t>(width * height) > cellBound) RefusePly(__FILE__, __LINE__);
  }
  if (static_cast<uint64_t>(grid.GetWidth()) * static_cast<uint64_t>(grid.GetHeight()) > cellBound) {
    RefusePly(__FILE__, __LINE__);
  }
  // A snapshot's face words: one per face, each naming a sub-mesh, each live
  // face inside the grid it restores.
  if (grid.faceWords.empty()) return;
  if (grid.faceWords.size() != faces) RefusePly(__FILE__, __LINE__);
  Vec3 triangle[3];
  for (uint32_t face = 0; face < faces; ++face) {
    const uint16_t word = grid.faceWords[face];
    if ((word & FaceSubMesh) >= subMeshes.size()) RefusePly(__FILE__, __LINE__);
    if (word & FaceRemoved) continue;
    GetTriangle(face, triangle);
    const float cx = (triangle[0].x + triangle[1].x + triangle[2].x) / 3.0f;
    const float cy = (triangle[0].y + triangle[1].y + triangle[2].y) / 3.0f;
    if (!grid.Contains(grid.CellCoordinate(cx), grid.CellCoordinate(cy))) RefusePly(__FILE__, __LINE__);
  }
}

void eBigMesh::DropSecondTexCoords() {
  fvf = (fvf & ~0xF00u) | 0x100u;
  const size_t oldStride = static_cast<size_t>(stride);
  const size_t newStride = std::max<size_t>(oldStride, 8) - 8;
  for (size_t v = 0; v < static_cast<size_t>(vertexCount); ++v) {
    std::memmove(vertexCopy.data() + v * newStride, vertexCopy.data() + v * oldStride, newStride);
  }
  stride = static_cast<int32_t>(newStride);
  vertexCopy.resize(static_cast<size_t>(vertexCount) * newStride);
  for (eSubMesh& sub : subMeshes) {
    if ((sub.info->format & 0xF00) != 0x200) continue;
    sub.info->format = (sub.info->format & ~0xF00u) | 0x100u;
    sub.info->flags |= SubTwoTextures;
  }
}
