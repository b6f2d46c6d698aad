// A real level for the terrain editor's tests: the map "test" of the shell
// fixture whose land entity reads its mesh (10 x 10 squares of 20 units),
// heightmap (20 x 20 cells at 3) and grass (one cell of the pattern
// "meadow") from the level's folder, loaded through the editor's scene
// manager; the terrain mode made.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editor/land/land_context.h"
#include "editor/land/land_editor.h"
#include "editor/land/land_save.h"
#include "editor/tests/land_fixture.h"
#include "editor/tests/shell_fixture.h"
#include "entity/land/grass_extender.h"
#include "io/memory_stream.h"
#include "io/repository.h"
#include "scene/grass/grass.h"
#include "scene/terrain/heightmap.h"
#include "testsupport/core/log_capture.h"
#include "view/big_mesh/big_mesh.h"

namespace LandSaveTests {

inline std::string LandFileBytes(const IO::eMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), static_cast<size_t>(stream.GetLength()));
}

constexpr char kSavedLandDef[] = R"({land
	{Skeleton {Bone "terrain" {VolumeView "map.ply"}}}
	{Extender "land" {Heightmap "map.net"}}
	{Extender "grass" {Grass "map.grs"}}
}
)";

class LandSaveTest : public ShellTests::ShellTest {
 protected:
  void SetUp() override {
    ShellTests::ShellTest::SetUp();
    if (HasFatalFailure()) return;
    // 10 x 10 squares of 20 units, a heightmap of 20 x 20 cells at 3 and
    // one grass cell.
    tRef<eBigMesh> mesh = LandTests::FlatMesh(10, 20.0f);
    IO::eMemoryStream meshBytes(4096);
    mesh->WriteBody(meshBytes);
    eHeightmap heights;
    heights.Grow(tPoint2<int>(20, 20), tPoint2<int>(0, 0), false);
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 20; ++x) heights.GetCell(0, x, y)->height = 3;
    }
    IO::eMemoryStream heightBytes(4096);
    heights.Write(heightBytes);
    // One grass pattern, its model the crate.
    (void)Put("set/grass.set", "{grass\n\t{\"meadow\" {models {\"crate\"}}}\n}\n");
    Remount();
    Scene::Grass::LoadPatterns();
    tRef<Scene::Grass::eManager> grass(new Scene::Grass::eManager(), kAdoptRef);
    {
      const CoreTests::eWarnings quiet;  // no patterns, no grass texture
      grass->Reset(Box2(Vec2(0, 0), Vec2(200, 200)));
    }
    grass->SetCell(2, 3, Scene::Grass::kHasGrass);
    IO::eMemoryStream grassBytes(256);
    grass->Save(grassBytes);
    (void)Put("entity/service/land/land.def", kSavedLandDef);
    (void)Put("map/test/map.ply", LandFileBytes(meshBytes));
    (void)Put("map/test/map.net", LandFileBytes(heightBytes));
    (void)Put("map/test/map.grs", LandFileBytes(grassBytes));
    Reload();
    editor_ = dynamic_cast<SceneEditor::eLandEditor*>(eSceneControl::Get(SceneEditor::eLandEditor::kModeName));
    ASSERT_NE(editor_, nullptr);
  }
  void TearDown() override {
    SceneEditor::SetLandPatchedForTests(nullptr);
    eSceneControl::Remove(eTag(SceneEditor::eLandEditor::kModeName));
    SceneEditor::LandContext().Clear();
    ShellTests::ShellTest::TearDown();
  }
  // The level's folders again: files put since are seen.
  static void Remount() {
    for (const char* tree : {"map", "entity", "set"}) {
      const std::string folder = std::string("resource/") + tree + "/";
      IO::Repository::Mount(folder, folder);
    }
  }
  void Reload() {
    Remount();
    const CoreTests::eWarnings quiet;  // the grass has no texture here
    Load("test");
  }
  static SceneEditor::eLandContext& Land() { return SceneEditor::LandContext(); }
  // Marks every land file so that a write shows.
  void Mark() {
    for (const char* name : {"map/test/map.ply", "map/test/map.net", "map/test/map.grs"}) (void)Put(name, "old");
    Remount();
  }
  bool Written(const std::string& name) const { return folder_.Read("resource/map/test/" + name) != "old"; }
  int16_t HeightAt(int x, int y) { return Land().GetHeightmap()->GetCell(0, x, y)->height; }

  SceneEditor::eLandEditor* editor_ = nullptr;
};

}  // namespace LandSaveTests
