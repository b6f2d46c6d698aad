#include "scene/terrain/heightmap.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "io/file_stream.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/stream.h"
#include "scene/terrain/terrain_types.h"
#include "scene/unbuilt_parts.h"
#include "view/line_mesh.h"

namespace {

constexpr int32_t kHeightmapHeaderBytes = 14;
constexpr int kHeightmapFileIds = 64;

// Remaining bytes of the stream from its cursor.
int64_t HeightmapBytesLeft(const IO::eStream& stream) {
  return static_cast<int64_t>(stream.GetLength()) - static_cast<int64_t>(stream.GetPosition());
}

void ExpectHeightmapMarker(IO::eStream& stream, const char* marker, const char* message) {
  char read[4];
  stream.Read(read, 4);
  if (std::memcmp(read, marker, 4) != 0) ERROR_RAISE(eFormat(message));
}

template <class T>
T ReadHeightmapLE(IO::eStream& stream) {
  uint8_t bytes[sizeof(T)];
  stream.Read(bytes, sizeof(T));
  uint32_t value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  T out;
  if constexpr (sizeof(T) == 4) {
    std::memcpy(&out, &value, 4);
  } else {
    out = static_cast<T>(value);
  }
  return out;
}

void WriteHeightmapFloat(IO::eStream& stream, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  stream.WriteInt(4, bits);
}

// Restores the stream's flags when the read ends, raised or not.
class eHeightmapStrictRead {
 public:
  explicit eHeightmapStrictRead(IO::eStream& stream) : stream_(stream), had_(stream.HasFlags(IO::eStream::Strict)) {
    stream_.SetFlags(IO::eStream::Strict);
  }
  ~eHeightmapStrictRead() {
    if (!had_) stream_.ClearFlags(IO::eStream::Strict);
  }
  eHeightmapStrictRead(const eHeightmapStrictRead&) = delete;
  eHeightmapStrictRead& operator=(const eHeightmapStrictRead&) = delete;

 private:
  IO::eStream& stream_;
  bool had_;
};

// --- Slope classes ---------------------------------------------------------------------------
// A cell's slope class comes from the plane fitted through nine cells: its
// own and eight around it, up to three cells away.
constexpr int kSlopeOffsets[9][2] = {{-3, 0}, {-2, 2}, {0, 3}, {2, 2}, {3, 0}, {2, -2}, {0, -3}, {-2, -2}, {0, 0}};

// The class of a fitted normal whose upward part is `nz`: its angle from
// the vertical in fifteenths of a right angle, 14 at most.
int SlopeOfNormal(float nz) {
  return std::clamp(static_cast<int>(std::acos(std::min(nz, 1.0f)) / 1.5707964f * 15.0f), 0, 14);
}

// The same from s = 1 + the fitted plane's squared gradient, as the fit
// gives it.
int SlopeOfGradient(float s) { return SlopeOfNormal(s > 1e-10f ? 1.0f / std::sqrt(s) : 1.0f); }

// Four floats or integers side by side, one lane per cell.
using eHeightmapFloats = float __attribute__((vector_size(16)));
using eHeightmapInts = int32_t __attribute__((vector_size(16)));

// SlopeOfGradient rises with s in steps. The least s of each step, found
// once by bisection over the floats, turns a class into fourteen
// comparisons instead of a square root and an arc cosine. Every step is
// checked some hundred floats either side (far more than the rounding of
// the root and the arc cosine can move it); should the classes not rise
// evenly there, the steps are not used and each class is computed.
class eHeightmapSlopeSteps {
 public:
  static const eHeightmapSlopeSteps& Get() {
    static const eHeightmapSlopeSteps steps;
    return steps;
  }
  bool IsUsable() const { return usable_; }
  // Classify for four values at once (the steps must be used).
  eHeightmapInts Classify4(eHeightmapFloats s) const {
    // Each comparison gives -1 where the step is reached; summed in pairs,
    // so the sum does not wait on one comparison after another.
    const auto reached = [this, s](int k) { return s >= firsts4_[k]; };
    const eHeightmapInts low = ((reached(0) + reached(1)) + (reached(2) + reached(3))) +
                               ((reached(4) + reached(5)) + (reached(6) + reached(7)));
    const eHeightmapInts high = ((reached(8) + reached(9)) + (reached(10) + reached(11))) + (reached(12) + reached(13));
    return -(low + high);
  }
  // The class for s of at least 1, or -1 when the steps are not used.
  int Classify(float s) const {
    if (!usable_) return -1;
    int slope = 0;
    for (const float first : firsts_) slope += s >= first ? 1 : 0;
    return slope;
  }

 private:
  static constexpr int kChecked = 256;

  eHeightmapSlopeSteps() {
    const uint32_t one = Bits(1.0f);
    const uint32_t infinity = Bits(std::numeric_limits<float>::infinity());
    for (int k = 1; k <= 14; ++k) {
      // The least s in [1, infinity) whose class is k or more.
      uint32_t lo = one;
      uint32_t hi = infinity;
      while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (SlopeOfGradient(Float(mid)) >= k) {
          hi = mid;
        } else {
          lo = mid + 1;
        }
      }
      firsts_[k - 1] = Float(lo);
      firsts4_[k - 1] = eHeightmapFloats{firsts_[k - 1], firsts_[k - 1], firsts_[k - 1], firsts_[k - 1]};
    }
    usable_ = true;
    for (const float first : firsts_) {
      const uint32_t at = Bits(first);
      for (uint32_t b = std::max(one, at - kChecked); b < std::min(infinity, at + kChecked); ++b) {
        usable_ = usable_ && Classify(Float(b)) == SlopeOfGradient(Float(b));
      }
    }
  }
  static uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
  }
  static float Float(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
  }

  float firsts_[14] = {};
  eHeightmapFloats firsts4_[14] = {};
  bool usable_ = false;
};

// The squared gradient of the plane fit (plus 1) from the eight samples
// around a centre, as heights above it in cell sizes, for one cell (float)
// or four side by side (eHeightmapFloats) with the same rounding. The terms
// of the offsets that are 0 add only zeros, which change nothing but a
// zero's sign, and the sign is squared away.
template <typename F>
F PlaneFitGradient(F z0, F z1, F z2, F z3, F z4, F z5, F z6, F z7) {
  F sxz = -3.0f * z0;
  sxz += -2.0f * z1;
  sxz += 2.0f * z3;
  sxz += 3.0f * z4;
  sxz += 2.0f * z5;
  sxz += -2.0f * z7;
  F syz = 2.0f * z1;
  syz += 3.0f * z2;
  syz += 2.0f * z3;
  syz += -2.0f * z5;
  syz += -3.0f * z6;
  syz += -2.0f * z7;
  const F a = sxz * 306.0f / 10404.0f;
  const F b = 34.0f * (syz * 9.0f) / 10404.0f;
  return a * a + b * b + 1.0f;
}

// The slope class of a cell at least three cells inside the grid, or -1
// when it or one of its samples is excluded (or the steps are not used):
// the plane fit of the nine samples worked out. Their offsets sum to 0 in
// x, y and x * y, and their squares to 34 in each, so the fit's
// determinants leave A = 306 sxz / 10404 and B = 34 (9 syz) / 10404; the
// sums take the same terms in the same order as the full fit, so every
// rounding is the same too, and the class equals the full fit's.
int InnerSlope(const eArray2D<eHeightmap::eCell>& grid, int x, int y, float size, const eHeightmapSlopeSteps& steps) {
  const eHeightmap::eCell* row = &grid.At(x, y);
  const ptrdiff_t stride = grid.Width();
  const auto at = [row, stride](int dx, int dy) -> const eHeightmap::eCell& { return row[dx + dy * stride]; };
  uint16_t kinds = row->kind;
  for (const auto& [dx, dy] : kSlopeOffsets) kinds |= at(dx, dy).kind;
  if (kinds & eHeightmap::kExclusionMark) return -1;
  const int centre = row->height;
  const auto z = [&at, centre, size](int dx, int dy) { return static_cast<float>(at(dx, dy).height - centre) / size; };
  const float z0 = z(-3, 0), z1 = z(-2, 2), z2 = z(0, 3), z3 = z(2, 2);
  const float z4 = z(3, 0), z5 = z(2, -2), z6 = z(0, -3), z7 = z(-2, -2);
  return steps.Classify(PlaneFitGradient(z0, z1, z2, z3, z4, z5, z6, z7));
}

// InnerSlope for four cells side by side at once (the rounding of every
// lane is that of the one-cell sums): their classes, or false when a sample
// is excluded or the steps are not used.
bool InnerSlopes4(const eHeightmap::eCell* centre, ptrdiff_t stride, float size, const eHeightmapSlopeSteps& steps,
                  eHeightmapInts& slopes) {
  if constexpr (std::endian::native != std::endian::little) return false;
  if (!steps.IsUsable()) return false;
  // A cell as a 32-bit word: the height is its low half, the exclusion
  // mark its sign bit.
  const auto words = [centre, stride](int dx, int dy) {
    eHeightmapInts v;
    std::memcpy(&v, centre + dx + dy * stride, sizeof v);
    return v;
  };
  const eHeightmapInts w0 = words(-3, 0), w1 = words(-2, 2), w2 = words(0, 3), w3 = words(2, 2);
  const eHeightmapInts w4 = words(3, 0), w5 = words(2, -2), w6 = words(0, -3), w7 = words(-2, -2);
  const eHeightmapInts wc = words(0, 0);
  const eHeightmapInts all = w0 | w1 | w2 | w3 | w4 | w5 | w6 | w7 | wc;
  if (all[0] < 0 || all[1] < 0 || all[2] < 0 || all[3] < 0) return false;
  const eHeightmapInts hc = (wc << 16) >> 16;
  const eHeightmapFloats cellSize = {size, size, size, size};
  const auto z = [hc, cellSize](eHeightmapInts w) {
    return __builtin_convertvector(((w << 16) >> 16) - hc, eHeightmapFloats) / cellSize;
  };
  const eHeightmapFloats z0 = z(w0), z1 = z(w1), z2 = z(w2), z3 = z(w3);
  const eHeightmapFloats z4 = z(w4), z5 = z(w5), z6 = z(w6), z7 = z(w7);
  slopes = steps.Classify4(PlaneFitGradient(z0, z1, z2, z3, z4, z5, z6, z7));
  return true;
}

}  // namespace

// --- Plane fit -------------------------------------------------------------------------------

void ePlaneFit::Reset() { *this = ePlaneFit(); }

int32_t ePlaneFit::Add(float x, float y, float z) {
  sx += x;
  sy += y;
  sxx += x * x;
  syy += y * y;
  sxy += x * y;
  sxz += x * z;
  syz += y * z;
  sz += z;
  return ++count;
}

bool ePlaneFit::Solve() {
  const float n = static_cast<float>(count);
  const auto det3 = [](float a, float b, float c, float d, float e, float f, float g, float h, float i) {
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  };
  const float det = det3(sxx, sxy, sx, sxy, syy, sy, sx, sy, n);
  if (std::fabs(det) < 0.00001f) return false;
  A = det3(sxz, sxy, sx, syz, syy, sy, sz, sy, n) / det;
  B = det3(sxx, sxz, sx, sxy, syz, sy, sx, sz, n) / det;
  C = det3(sxx, sxy, sxz, sxy, syy, syz, sx, sy, sz) / det;
  return true;
}

// --- Heightmap --------------------------------------------------------------------------------

eHeightmap::eHeightmap() = default;
eHeightmap::~eHeightmap() = default;

eHeightmap::eLevel& eHeightmap::MakeLevel0(int32_t cellSize, eArray2D<eCell> grid) {
  slopesFresh_ = false;
  levels_.clear();
  auto level = std::make_unique<eLevel>();
  level->cellSize = cellSize;
  level->halfCell = static_cast<float>(cellSize) * 0.5f;
  extent = {cellSize * grid.Width(), cellSize * grid.Height()};
  level->grid = std::move(grid);
  levels_.push_back(std::move(level));
  return *levels_[0];
}

void eHeightmap::Widen(int16_t height) {
  const float h = height;
  maxHeight = std::max(maxHeight, h);
  if (height >= -999) minHeight = std::min(minHeight, h);
}

void eHeightmap::Load(const std::string& file) {
  const std::unique_ptr<IO::eStream> stream = IO::Repository::Open(eResourceName(file), IO::eStream::ModeRead);
  ReadFrom(*stream, file);
}

void eHeightmap::Save(const std::string& file) const {
  if (levels_.empty()) return;
  const std::unique_ptr<IO::eStream> stream =
      IO::Repository::Open(eResourceName(file), IO::eStream::ModeWrite | IO::eStream::ModeCreate);
  // A file that cannot be made (a folder in its place, a folder that cannot
  // be created) leaves a stream that takes the bytes and stores none.
  if (!stream || stream->HasFlags(IO::eStream::OpenFailed)) {
    ERROR_RAISE(eFormat("Can't write heightmap file - %1%") << file);
  }
  stream->SetFlags(IO::eStream::Strict);
  Write(*stream);
  bool stored = stream->Flush();
  // A new file takes the old one's place when it is closed: the close is
  // the save's last step, and its failure the save's.
  if (auto* disk = dynamic_cast<IO::eFileStream*>(stream.get())) stored = disk->Close() && stored;
  if (!stored) ERROR_RAISE(eFormat("Can't write heightmap file - %1%") << file);
}

void eHeightmap::Read(IO::eStream& stream) { ReadFrom(stream, name.empty() ? stream.Describe() : name); }

void eHeightmap::ReadFrom(IO::eStream& stream, const std::string& file) {
  const eHeightmapStrictRead strict(stream);
  const auto invalid = [&file] { ERROR_RAISE(eFormat("Invalid heightmap file - %1%") << file); };
  if (HeightmapBytesLeft(stream) < kHeightmapHeaderBytes) invalid();
  const int32_t cellSize = ReadHeightmapLE<uint8_t>(stream);
  const int version = ReadHeightmapLE<uint8_t>(stream);
  const int width = ReadHeightmapLE<int16_t>(stream);
  const int height = ReadHeightmapLE<int16_t>(stream);
  Vec2 fileOffset;
  fileOffset.x = ReadHeightmapLE<float>(stream);
  fileOffset.y = ReadHeightmapLE<float>(stream);
  const int64_t recordBytes = version == 0 ? 3 : 4;
  const int64_t cellBytes = static_cast<int64_t>(width) * height * recordBytes;
  if (cellSize == 0 || width <= 0 || height <= 0 || cellBytes > HeightmapBytesLeft(stream)) invalid();
  // The offset places the grid in the world: one that is not a number, or
  // beyond the level's bounds, would put its ground nowhere (and the
  // territory's grid would grow to reach it).
  const auto placeable = [](float axis) { return std::fabs(axis) <= kLevelReach; };
  if (!placeable(fileOffset.x) || !placeable(fileOffset.y)) invalid();

  // Ids a byte can hold; those past the tables read as 0.
  uint8_t ppTable[256] = {};
  uint8_t fxTable[256] = {};
  bool outOfRange = false;
  if (version >= 2) {
    const auto readTable = [&](const char* marker, uint8_t* table, uint8_t (*lookup)(const eTag&)) {
      ExpectHeightmapMarker(stream, marker, "string map not found");
      const int count = ReadHeightmapLE<uint8_t>(stream);
      std::string kindName;
      for (int i = 0; i < count; ++i) {
        const int id = ReadHeightmapLE<uint8_t>(stream);
        stream.ReadString(kindName);
        const uint8_t runtime = lookup(eTag(kindName));
        if (id < kHeightmapFileIds) {
          table[id] = runtime;
        } else {
          outOfRange = true;
        }
      }
    };
    readTable("MAP0", ppTable, &Scene::GetTerrainPPId);
    readTable("MAP1", fxTable, &Scene::GetTerrainFXId);
    ExpectHeightmapMarker(stream, "GRID", "no GRID marker");
    if (cellBytes > HeightmapBytesLeft(stream)) invalid();
  } else if (version == 1) {
    for (int i = 0; i < kHeightmapFileIds; ++i) {
      ppTable[i] = Scene::ConvertLegacyPP(static_cast<uint32_t>(i));
      fxTable[i] = Scene::ConvertLegacyFX(static_cast<uint32_t>(i));
    }
  }

  // Read whole before anything of this heightmap changes: a damaged file
  // leaves it as it was. Records of four bytes are read straight into the
  // cells and turned into cells in place (each record's bytes are taken
  // before its cell is written).
  eArray2D<eCell> grid(width, height);
  if (version == 0) {
    const std::unique_ptr<uint8_t[]> bytes(new uint8_t[static_cast<size_t>(cellBytes)]);
    stream.Read(bytes.get(), static_cast<int32_t>(cellBytes));
    const uint8_t* at = bytes.get();
    for (eCell* cell = grid.Data(); cell != grid.End(); ++cell, at += 3) {
      Scene::eTerrainKind kind;
      Scene::GetTerritoryTerrain(kind, at[2]);
      cell->height = static_cast<int16_t>(at[0] | (at[1] << 8));
      cell->kind = static_cast<uint16_t>((kind.pp & 0xF) | ((kind.fx << 4) & 0x7F0));
    }
  } else {
    stream.Read(grid.Data(), static_cast<int32_t>(cellBytes));
    // The two kinds' bits of a cell by file id.
    uint16_t ppBits[256];
    uint16_t fxBits[256];
    for (int id = 0; id < 256; ++id) {
      ppBits[id] = static_cast<uint16_t>(ppTable[id] & 0xF);
      fxBits[id] = static_cast<uint16_t>((fxTable[id] << 4) & 0x7F0);
    }
    uint32_t idsSeen = 0;
    for (eCell* cell = grid.Data(); cell != grid.End(); ++cell) {
      uint8_t record[4];
      std::memcpy(record, cell, 4);
      idsSeen |= record[2] | record[3];
      cell->kind = static_cast<uint16_t>(ppBits[record[2]] | fxBits[record[3]]);
      // The height's bytes are the cell's already on a little-endian machine.
      if constexpr (std::endian::native != std::endian::little) {
        cell->height = static_cast<int16_t>(record[0] | (record[1] << 8));
      }
    }
    outOfRange = outOfRange || idsSeen >= kHeightmapFileIds;
  }
  if (outOfRange) ERROR_WARNING_FMT(eFormat("Terrain kind ids above 63 read as 0 - %1%") << file);

  eLevel& level = MakeLevel0(cellSize, std::move(grid));
  offset = fileOffset;
  // The range in locals first: the members would be stored and read again
  // for every cell.
  int16_t highest = std::numeric_limits<int16_t>::min();
  int16_t lowest = std::numeric_limits<int16_t>::max();
  for (const eCell* cell = level.grid.Data(); cell != level.grid.End(); ++cell) {
    highest = std::max(highest, cell->height);
    if (cell->height >= -999) lowest = std::min(lowest, cell->height);
  }
  Widen(highest);
  if (lowest != std::numeric_limits<int16_t>::max()) Widen(lowest);
  RebuildLevels({0, 0}, {0, 0});
  UpdateAllSlopes();
}

void eHeightmap::Write(IO::eStream& stream) const {
  const eLevel& level = *levels_[0];
  const int width = level.grid.Width();
  const int height = level.grid.Height();
  stream.WriteInt(1, static_cast<uint32_t>(level.cellSize));
  stream.WriteInt(1, 2);
  stream.WriteInt(2, static_cast<uint32_t>(width));
  stream.WriteInt(2, static_cast<uint32_t>(height));
  WriteHeightmapFloat(stream, offset.x);
  WriteHeightmapFloat(stream, offset.y);

  bool ppUsed[kHeightmapFileIds] = {};
  bool fxUsed[kHeightmapFileIds] = {};
  for (const eCell* cell = level.grid.Data(); cell != level.grid.End(); ++cell) {
    ppUsed[cell->GetPP()] = true;
    // The name tables hold ids 0-63 only: a higher terrain_fx id is written
    // as 0, which is what a reader would make of it anyway.
    fxUsed[cell->GetFX() < kHeightmapFileIds ? cell->GetFX() : 0] = true;
  }
  const auto writeTable = [&stream](const char* marker, const bool* used, bool fx) {
    stream.Write(marker, 4);
    stream.WriteInt(1, static_cast<uint32_t>(std::count(used, used + kHeightmapFileIds, true)));
    for (int id = 0; id < kHeightmapFileIds; ++id) {
      if (!used[id]) continue;
      stream.WriteInt(1, static_cast<uint32_t>(id));
      const Scene::eTerrainKind kind{static_cast<uint8_t>(fx ? 0 : id), static_cast<uint8_t>(fx ? id : 0)};
      stream.WriteString((fx ? Scene::GetTerrainFXName(kind) : Scene::GetTerrainPPName(kind)).GetText());
    }
  };
  writeTable("MAP0", ppUsed, false);
  writeTable("MAP1", fxUsed, true);
  stream.Write("GRID", 4);
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  uint8_t* at = bytes.data();
  for (const eCell* cell = level.grid.Data(); cell != level.grid.End(); ++cell, at += 4) {
    const auto h = static_cast<uint16_t>(cell->height);
    at[0] = static_cast<uint8_t>(h & 0xFF);
    at[1] = static_cast<uint8_t>(h >> 8);
    at[2] = cell->GetPP();
    at[3] = cell->GetFX() < kHeightmapFileIds ? cell->GetFX() : 0;
  }
  stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void eHeightmap::Assign(const eHeightmap& other) {
  if (&other == this) return;
  offset = other.offset;
  minHeight = other.minHeight;
  maxHeight = other.maxHeight;
  extent = other.extent;
  levels_.clear();
  for (const auto& level : other.levels_) levels_.push_back(std::make_unique<eLevel>(*level));
  slopesFresh_ = other.slopesFresh_;
}

// --- Queries ---------------------------------------------------------------------------------

eHeightmap::eCell* eHeightmap::GetCell(int level, int x, int y) {
  // The caller may change the cell.
  slopesFresh_ = false;
  eArray2D<eCell>& grid = levels_[static_cast<size_t>(level)]->grid;
  return &grid.At(std::clamp(x, 0, grid.Width() - 1), std::clamp(y, 0, grid.Height() - 1));
}

const eHeightmap::eCell* eHeightmap::GetCell(int level, int x, int y) const {
  const eArray2D<eCell>& grid = levels_[static_cast<size_t>(level)]->grid;
  return &grid.At(std::clamp(x, 0, grid.Width() - 1), std::clamp(y, 0, grid.Height() - 1));
}

const eHeightmap::eCell& eHeightmap::GetCellAt(const Vec3& point, int level) const {
  const int32_t size = levels_[static_cast<size_t>(level)]->cellSize;
  return *GetCell(level, CellCoord(point.x, offset.x, size), CellCoord(point.y, offset.y, size));
}

float eHeightmap::GetCellHeight(const Vec3& point, int level) const { return GetCellAt(point, level).height; }

Vec3 eHeightmap::GetNormal(const Vec3& point, int level) const {
  const eLevel& l = *levels_[static_cast<size_t>(level)];
  const float s = l.halfCell;
  const auto at = [this](float x, float y) { return GetHeight(Vec3(x, y, 0.0f), 0); };
  Vec3 n(at(point.x - s, point.y) - at(point.x + s, point.y), at(point.x, point.y - s) - at(point.x, point.y + s),
         static_cast<float>(l.cellSize));
  const float lengthSq = n.x * n.x + n.y * n.y + n.z * n.z;
  if (!(lengthSq > 1e-10f)) return Vec3(0.0f, 0.0f, 1.0f);
  const float inverse = 1.0f / std::sqrt(lengthSq);
  return Vec3(n.x * inverse, n.y * inverse, n.z * inverse);
}

bool eHeightmap::TraceSegment(const Vec3& start, const Vec3& end, Vec3* hit) const {
  return TraceLevel(start, end, hit, GetLevelCount() - 1);
}

bool eHeightmap::TraceLevel(const Vec3& start, const Vec3& end, Vec3* hit, int level) const {
  const Vec3 delta(end.x - start.x, end.y - start.y, end.z - start.z);
  const float lengthSq = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z;
  if (!(lengthSq > 1e-10f) || level < 0 || level >= GetLevelCount()) return false;
  const float length = std::sqrt(lengthSq);
  const Vec3 d(delta.x / length, delta.y / length, delta.z / length);
  if (level == GetLevelCount() - 1) {
    const float wanted = std::log(length / static_cast<float>(levels_[0]->cellSize));
    level = wanted > 0.0f ? std::min(static_cast<int>(std::min(wanted, 64.0f)), GetLevelCount() - 1) : 0;
  }
  const float step = std::min(length, static_cast<float>(levels_[static_cast<size_t>(level)]->cellSize));
  const float samples = std::floor(length / step);
  // Long segments over a huge grid still end: the count is bounded by what
  // the coarse levels make of it, and never exceeds the int range.
  const int count = samples < 1.0e8f ? static_cast<int>(samples) : 100000000;
  Vec3 previous = start;
  float previousHeight = level == 0 ? GetHeight(start, 0) : 0.0f;
  for (int k = 1; k <= count + 1; ++k) {
    // The last sample stops at the end point: nothing beyond the segment
    // is reported.
    const float t = std::min(static_cast<float>(k) * step, length);
    const Vec3 p(start.x + d.x * t, start.y + d.y * t, start.z + d.z * t);
    ++traceSamples_;
    if (level > 0) {
      // A coarse cell holds the highest height below it, so the stretch
      // need only be looked at closer where a cell it crosses rises above
      // the stretch's lower end.
      if (CoarseMax(previous, p, level) > std::min(previous.z, p.z) && TraceLevel(previous, p, hit, level - 1)) {
        return true;
      }
    } else {
      const float h = GetHeight(p, 0);
      if (h > p.z) {
        if (hit) {
          if (previousHeight >= previous.z) {
            *hit = previous;
          } else {
            const float above = previous.z - previousHeight;
            const float f = above / (above - (p.z - h));
            *hit = Vec3(previous.x + (p.x - previous.x) * f, previous.y + (p.y - previous.y) * f,
                        previous.z + (p.z - previous.z) * f);
          }
        }
        return true;
      }
      previousHeight = h;
    }
    if (t >= length) break;
    previous = p;
  }
  return false;
}

float eHeightmap::CoarseMax(const Vec3& a, const Vec3& b, int level) const {
  const eLevel& fine = *levels_[0];
  const eLevel& coarse = *levels_[static_cast<size_t>(level)];
  const int ratio = coarse.cellSize / fine.cellSize;
  // The level-0 cells whose heights the interpolation between a and b
  // reads, then the coarse cells above them.
  const auto range = [&](float u, float v, float offsetAxis, int cells, int coarseCells) {
    const int cu = CellCoord(u, offsetAxis, fine.cellSize);
    const int cv = CellCoord(v, offsetAxis, fine.cellSize);
    const int lo = std::clamp(std::min(cu, cv), 0, cells - 1);
    const int hi = std::clamp(std::max(cu, cv) + 1, 0, cells - 1);
    return tPoint2<int>(std::min(lo / ratio, coarseCells - 1), std::min(hi / ratio, coarseCells - 1));
  };
  const tPoint2<int> xs = range(a.x, b.x, offset.x, fine.grid.Width(), coarse.grid.Width());
  const tPoint2<int> ys = range(a.y, b.y, offset.y, fine.grid.Height(), coarse.grid.Height());
  int16_t top = -32768;
  for (int y = ys.x; y <= ys.y; ++y) {
    for (int x = xs.x; x <= xs.y; ++x) top = std::max(top, coarse.grid.At(x, y).height);
  }
  return top;
}

// --- Levels and slopes ------------------------------------------------------------------------

void eHeightmap::ClearLevels(bool all) {
  if (all) slopesFresh_ = false;
  levels_.resize(all ? 0 : std::min<size_t>(levels_.size(), 1));
}

void eHeightmap::RebuildLevels(tPoint2<int> low, tPoint2<int> high) {
  if (levels_.empty()) return;
  // Cells below the minimum height rise.
  slopesFresh_ = false;
  eArray2D<eCell>& grid = levels_[0]->grid;
  const bool whole = low.x == 0 && low.y == 0 && high.x == 0 && high.y == 0;
  tPoint2<int> end(grid.Width(), grid.Height());
  if (whole) {
    ClearLevels(false);
  } else {
    end.x = std::min(end.x, high.x + 1);
    end.y = std::min(end.y, high.y + 1);
  }
  low.x = std::max(low.x, 0);
  low.y = std::max(low.y, 0);
  const int floorHeight = TruncCoord(minHeight);
  for (int y = low.y; y < end.y; ++y) {
    eCell* const row = &grid.At(0, y);
    for (int x = low.x; x < end.x; ++x) {
      if (row[x].height < floorHeight) row[x].height = static_cast<int16_t>(floorHeight);
    }
  }
  if (!Scene::IsPlayRunning()) return;
  BuildCoarseLevels(low, end, whole);
}

void eHeightmap::BuildCoarseLevels(tPoint2<int> low, tPoint2<int> end, bool whole) {
  const int32_t size0 = levels_[0]->cellSize;
  const int32_t limit = std::min({160, extent.x / 2, extent.y / 2});
  int32_t c = size0;
  for (size_t k = 0; c < limit; ++k) {
    c *= 2;
    const eLevel& finer = *levels_[k];
    bool wholeLevel = whole;
    if (k + 1 >= levels_.size()) {
      // A level that does not exist yet is made over its whole grid, even
      // by a partial rebuild.
      auto level = std::make_unique<eLevel>();
      level->cellSize = c;
      level->halfCell = static_cast<float>(c) * 0.5f;
      level->grid.Resize((finer.grid.Width() + 1) / 2, (finer.grid.Height() + 1) / 2);
      levels_.push_back(std::move(level));
      wholeLevel = true;
    }
    const eLevel& source = *levels_[k];
    eLevel& coarse = *levels_[k + 1];
    const int lw = coarse.grid.Width();
    const int lh = coarse.grid.Height();
    int x0 = 0;
    int y0 = 0;
    int x1 = lw;
    int y1 = lh;
    if (!wholeLevel) {
      // Level-0 cells to cells of this level.
      x0 = std::clamp(low.x * size0 / c, 0, lw);
      y0 = std::clamp(low.y * size0 / c, 0, lh);
      x1 = std::min(lw, end.x * size0 / c + 1);
      y1 = std::min(lh, end.y * size0 / c + 1);
    }
    const int sw = source.grid.Width() - 1;
    const int sh = source.grid.Height() - 1;
    for (int j = y0; j < y1; ++j) {
      for (int i = x0; i < x1; ++i) {
        const int ax = std::min(2 * i, sw);
        const int bx = std::min(2 * i + 1, sw);
        const int ay = std::min(2 * j, sh);
        const int by = std::min(2 * j + 1, sh);
        int16_t top = -1000;
        top = std::max({top, source.grid.At(ax, ay).height, source.grid.At(bx, ay).height,
                        source.grid.At(ax, by).height, source.grid.At(bx, by).height});
        coarse.grid.At(i, j) = eCell{top, 0};
      }
    }
  }
}

void eHeightmap::UpdateSlopes(tPoint2<int> low, tPoint2<int> high) {
  if (levels_.empty()) return;
  eArray2D<eCell>& grid = levels_[0]->grid;
  const int w = grid.Width() - 1;
  const int h = grid.Height() - 1;
  const float size = static_cast<float>(levels_[0]->cellSize);
  const int xEnd = std::min(w, high.x + 3);
  const int yEnd = std::min(h, high.y + 3);
  const eHeightmapSlopeSteps& steps = eHeightmapSlopeSteps::Get();
  ePlaneFit fit;
  const ptrdiff_t stride = grid.Width();
  // The classes of the four-cell blocks of a row are written when the row
  // is done: a block's samples overlap the cells the block before it
  // classed, and reading a word just partly written waits for the write.
  // The classes of a row's blocks by cell, -1 for the cells of no block.
  std::vector<int8_t> blockSlopes(static_cast<size_t>(grid.Width()), -1);
  int blockBegin = 0;
  int blockEnd = 0;
  // Every cell classed as the whole grid classes it: the classes are
  // fresh; a part of the grid leaves them to be found again.
  slopesFresh_ = low.x <= 3 && low.y <= 3 && xEnd == w && yEnd == h;
  for (int y = std::max(0, low.y - 3); y <= yEnd; ++y) {
    const bool rowInside = y >= 3 && y <= h - 3;
    blockBegin = xEnd + 1;
    blockEnd = 0;
    for (int x = std::max(0, low.x - 3); x <= xEnd; ++x) {
      eCell& cell = grid.At(x, y);
      // Four inner cells at once where they lie inside the rectangle.
      eHeightmapInts four;
      if (rowInside && x >= 3 && x + 3 <= std::min(xEnd, w - 3) && InnerSlopes4(&cell, stride, size, steps, four)) {
        for (int i = 0; i < 4; ++i) blockSlopes[static_cast<size_t>(x + i)] = static_cast<int8_t>(four[i]);
        blockBegin = std::min(blockBegin, x);
        blockEnd = x + 4;
        x += 3;
        continue;
      }
      int slope;
      if (rowInside && x >= 3 && x <= w - 3) {
        slope = InnerSlope(grid, x, y, size, steps);
        if (slope >= 0) {
          cell.kind = static_cast<uint16_t>((cell.kind & 0x87FF) | (slope << 11));
          continue;
        }
      }
      float nz = 1.0f;
      if (!cell.IsExcluded()) {
        fit.Reset();
        for (const auto& [dx, dy] : kSlopeOffsets) {
          const eCell& sample = grid.At(std::clamp(x + dx, 0, w), std::clamp(y + dy, 0, h));
          if (sample.IsExcluded()) continue;
          fit.Add(static_cast<float>(dx), static_cast<float>(dy),
                  static_cast<float>(sample.height - cell.height) / size);
        }
        if (fit.count > 2 && fit.Solve()) {
          const float s = fit.A * fit.A + fit.B * fit.B + 1.0f;
          if (s > 1e-10f) nz = 1.0f / std::sqrt(s);
          // s is at least 1 unless the fit is not a number.
          if (s >= 1.0f) {
            slope = steps.Classify(s);
            if (slope >= 0) {
              cell.kind = static_cast<uint16_t>((cell.kind & 0x87FF) | (slope << 11));
              continue;
            }
          }
        }
      }
      slope = SlopeOfNormal(nz);
      cell.kind = static_cast<uint16_t>((cell.kind & 0x87FF) | (slope << 11));
    }
    eCell* const row = &grid.At(0, y);
    for (int x = blockBegin; x < blockEnd; ++x) {
      int8_t& slope = blockSlopes[static_cast<size_t>(x)];
      if (slope < 0) continue;
      row[x].kind = static_cast<uint16_t>((row[x].kind & 0x87FF) | (slope << 11));
      slope = -1;
    }
  }
}

void eHeightmap::UpdateAllSlopes() {
  if (levels_.empty()) return;
  UpdateSlopes({0, 0}, {levels_[0]->grid.Width(), levels_[0]->grid.Height()});
}
