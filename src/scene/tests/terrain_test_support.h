// What the terrain tests share: the terrain kind files written into a game
// folder and loaded, a writer of heightmap files byte by byte (the format
// spelt out independently of the heightmap's own writer), and the ridge
// fixture: flat ground with a ridge and a lake, as a heightmap and as the
// current territory's.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "io/buffer_stream.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "scene/unbuilt_parts.h"
#include "testsupport/io/game_folder.h"

namespace SceneTests {

// terrains.set defining every name the fixed tables use, and a texture file.
inline const char* const kTerrainsSet = R"({terrains
  {"road"} {"country_road"} {"rock"} {"ice"} {"sand"} {"mud"} {"puddle"} {"snow"}
  {"grass" {pp "ground swamp"} {effect "fx_grass"} {physics "soft"}}
  {"swamp" {pp "swamp"}}
})";
inline const char* const kTexturesSet = R"({textures {"grass*|*_dry" "ground" "grass"} {"sand*" "swamp" "sand"}})";

// The bytes of a heightmap file, written field by field.
class eNetBytes {
 public:
  eNetBytes& U8(uint32_t v) {
    bytes_.push_back(static_cast<char>(v & 0xFF));
    return *this;
  }
  eNetBytes& I16(int v) { return U8(static_cast<uint32_t>(v) & 0xFF).U8((static_cast<uint32_t>(v) >> 8) & 0xFF); }
  eNetBytes& F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; ++i) U8(bits >> (8 * i));
    return *this;
  }
  eNetBytes& Text(const std::string& text) {
    bytes_ += text;
    return *this;
  }
  // A short string: its length byte, then the characters.
  eNetBytes& Name(const std::string& text) { return U8(static_cast<uint32_t>(text.size())).Text(text); }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

struct eNetCell {
  int height = 0;
  int pp = 1;
  int fx = 1;
};

// A version-2 file of width x height cells from the cell function, with the
// name tables listing the given (id, name) pairs.
inline std::string NetFile(int width, int height, const std::function<eNetCell(int x, int y)>& cell,
                           const std::vector<std::pair<int, std::string>>& pp = {{1, "ground"}},
                           const std::vector<std::pair<int, std::string>>& fx = {{1, "ground"}}, float ox = 0.0f,
                           float oy = 0.0f) {
  eNetBytes out;
  out.U8(10).U8(2).I16(width).I16(height).F32(ox).F32(oy).Text("MAP0").U8(static_cast<uint32_t>(pp.size()));
  for (const auto& [id, name] : pp) out.U8(static_cast<uint32_t>(id)).Name(name);
  out.Text("MAP1").U8(static_cast<uint32_t>(fx.size()));
  for (const auto& [id, name] : fx) out.U8(static_cast<uint32_t>(id)).Name(name);
  out.Text("GRID");
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const eNetCell c = cell(x, y);
      out.I16(c.height).U8(static_cast<uint32_t>(c.pp)).U8(static_cast<uint32_t>(c.fx));
    }
  }
  return out.Bytes();
}

inline void ReadNet(eHeightmap& heightmap, const std::string& bytes) {
  std::string copy = bytes;
  IO::eBufferStream stream(copy.data(), static_cast<int32_t>(copy.size()));
  heightmap.Read(stream);
}

// The ridge fixture, 40 x 40 cells of 10 units: flat ground at 0, a ridge
// of height 50 in the columns 20 and 21 (x 200 to 210 at full height), and a
// lake (kind water, ground at -30) in the columns 30 and beyond.
inline constexpr int kRidgeColumn = 20;
inline constexpr int kLakeColumn = 30;
inline eNetCell RidgeCell(int x, int) {
  if (x == kRidgeColumn || x == kRidgeColumn + 1) return {50, 1, 1};
  if (x >= kLakeColumn) return {-30, 4, 5};
  return {0, 1, 1};
}
inline std::string RidgeFile() {
  return NetFile(40, 40, RidgeCell, {{1, "ground"}, {4, "water"}}, {{1, "ground"}, {5, "water"}});
}

// A game folder with the terrain kinds loaded; the tables are emptied and
// play stopped when the test ends.
class eTerrainTest : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    LoadTypes(kTerrainsSet, kTexturesSet);
  }
  void TearDown() override {
    Scene::ReleaseTerritory();
    Scene::SetPlayRunning(false);
    Scene::ClearTerrainTypes();
    IoTests::GameFolderTest::TearDown();
  }
  void LoadTypes(const std::string& terrains, const std::string& textures) {
    WriteMounted("set/interaction_terrain/terrains.set", terrains);
    WriteMounted("set/interaction_terrain/textures.set", textures);
    Scene::LoadTerrainTypes();
  }
  // Writes a game file and mounts the folder again, so the repository
  // sees it.
  void WriteMounted(const std::string& name, const std::string& content) {
    Write(name, content);
    IO::Repository::Clear();
    IO::MountResources("", -1);
  }
  // The current territory with the ridge fixture's heightmap and the water
  // level at -10.
  eTerritory& RidgeTerritory() {
    Scene::CreateTerritory();
    eTerritory& territory = *Scene::GetCurrentTerritory();
    ReadNet(*territory.GetHeightmap(), RidgeFile());
    territory.SetWaterLevel(-10.0f);
    return territory;
  }
};

}  // namespace SceneTests
