// A new map's land: the land description serves every level, its relative
// names ("map.ply", "map.net") meaning the loaded level's files; a new map
// has no folder yet, so they mean the files beside the description, the
// blank land of the game folder: a mesh without faces and a heightmap of
// one flat cell. The "Setup landscape" window lays the new landscape over
// them.
//
// To change the blank land, edit the writer below and write it again:
//   build/src/editor/tests/editor_tests --gtest_also_run_disabled_tests
//     --gtest_filter=NewMapLand.DISABLED_WriteTheBlankLandAgain (one line)
// then read the diff of data/resource/entity/service/land/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "editor/tests/land_meshes.h"
#include "io/memory_stream.h"
#include "scene/terrain/heightmap.h"
#include "view/big_mesh/big_mesh_modifier.h"

namespace NewMapTests {

namespace {

std::filesystem::path BlankLandFolder() {
  return std::filesystem::path(KESTRAND_SAMPLE_DATA) / "resource/entity/service/land";
}

std::string Bytes(const IO::eMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), static_cast<size_t>(stream.GetLength()));
}

// The mesh: the land editor's vertex format, no faces.
std::string BlankMesh() {
  tRef<eBigMesh> mesh = LandTests::FlatMesh(1, 20.0f);
  eBigMeshModifier modifier;
  modifier.SetMesh(mesh.Get());
  modifier.ClearMesh();
  IO::eMemoryStream bytes(256);
  mesh->WriteBody(bytes);
  return Bytes(bytes);
}

// The heightmap: one flat cell at height 0.
std::string BlankHeightmap() {
  eHeightmap heights;
  heights.Grow(tPoint2<int>(1, 1), tPoint2<int>(0, 0), false);
  IO::eMemoryStream bytes(256);
  heights.Write(bytes);
  return Bytes(bytes);
}

}  // namespace

TEST(NewMapLand, DISABLED_WriteTheBlankLandAgain) {
  std::ofstream(BlankLandFolder() / "map.ply", std::ios::binary) << BlankMesh();
  std::ofstream(BlankLandFolder() / "map.net", std::ios::binary) << BlankHeightmap();
}

}  // namespace NewMapTests
