// What the grass tests share: a writer of grass files byte by byte (the
// format spelt out independently of the manager's own writer), the level
// fixture's grass file, pattern files put into the repository with the
// entity descriptions their models name, and a manager read from bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "entity/entity.h"
#include "entity/files/descriptions.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/repository.h"
#include "platform/counted_ref.h"
#include "scene/grass/grass.h"
#include "testsupport/io/memory_storage.h"

namespace SceneTests {

class eGrsBytes {
 public:
  eGrsBytes& Text(const std::string& text) {
    bytes_ += text;
    return *this;
  }
  eGrsBytes& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  eGrsBytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  eGrsBytes& F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32(bits);
  }
  // A short name: its length byte, then the characters.
  eGrsBytes& Name(const std::string& text) {
    bytes_.push_back(static_cast<char>(text.size()));
    return Text(text);
  }
  // The pattern table: "PMAP", the count and the names.
  eGrsBytes& Patterns(std::initializer_list<const char*> names) {
    Text("PMAP").I32(static_cast<int32_t>(names.size()));
    for (const char* name : names) Name(name);
    return *this;
  }
  eGrsBytes& Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float cellSize) {
    return I32(x0).I32(y0).I32(x1).I32(y1).F32(cellSize);
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

constexpr uint32_t kGrass = 0x08000000;

// The fixture: patterns meadow and reeds, a 2 x 2 grid at the origin, cell
// size 20, every cell with grass (meadow, reeds; meadow variant 1 turned by
// 64; reeds variant 2).
inline std::string FixtureGrass() {
  eGrsBytes out;
  out.Text("GRAS").Patterns({"meadow", "reeds"}).Rect(0, 0, 2, 2, 20.0f);
  out.U32(kGrass | 0).U32(kGrass | 1).U32(kGrass | 0x00401000).U32(kGrass | 0x2001);
  return out.Bytes();
}

// Two patterns of one model description each ("tuft"), three of "reed"
// variants; "clover" (another description) is known too.
inline const char* const kGrassSet = R"({grass
  {"meadow" {models {"tuft"} {"tuft" "Dry"}} {dencity 0.5} {canburn}}
  {"reeds" {models {"reed"} {"reed"} {"reed"}} {strictangle}}
})";

// Registers descriptions by name (no files behind them: their prototypes
// are set by the caller or never asked for), and forgets them all when it
// goes.
class eGrassDescriptions {
 public:
  explicit eGrassDescriptions(std::initializer_list<const char*> names) {
    for (const char* name : names) Entity::Raw::eDescs::Table()[name] = {std::string("/entity/") + name + ".def", {}};
  }
  ~eGrassDescriptions() {
    Scene::Grass::ClearPatterns();
    Entity::Raw::eDescs::Clear(true);
  }
  eGrassDescriptions(const eGrassDescriptions&) = delete;
  eGrassDescriptions& operator=(const eGrassDescriptions&) = delete;
};

// Reads the pattern file from the text, as the game-data load does.
inline void LoadGrassSet(const std::string& text) {
  IoTests::PutMemoryFile("resource/set/grass.set", text);
  Scene::Grass::LoadPatterns();
}

inline void ReadGrass(Scene::Grass::eManager& manager, const std::string& bytes,
                      const std::string& name = "/map/test/map.grs") {
  std::string copy = bytes;
  IO::eBufferStream stream(copy.data(), static_cast<int32_t>(copy.size()));
  manager.Load(stream, name);
}

inline std::string WrittenGrass(const Scene::Grass::eManager& manager) {
  IO::eMemoryStream memory;
  manager.Save(memory);
  return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
}

inline tRef<Scene::Grass::eManager> MadeGrass(const std::string& bytes) {
  tRef<Scene::Grass::eManager> manager(new Scene::Grass::eManager(), kAdoptRef);
  ReadGrass(*manager, bytes);
  return manager;
}

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

}  // namespace SceneTests
