// The grass extender: grass read from the description's file and shared by
// copies, painted, saved (or its file deleted when empty), drawn, and rebuilt
// when the environment changes while the scene runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/land/grass_extender.h"
#include "entity/services.h"
#include "entity/tests/entity_test_support.h"
#include "io/memory_stream.h"
#include "io/stream.h"
#include "testsupport/core/log_capture.h"

namespace {

using Entity::eLandGrassExtender;

// The scene's grass managers: counted records whose grass is a text.
struct eFakeGrass {
  // Starts at 1 for whoever had the record created. Releasing only lowers the count and frees
  // nothing, so a test can still read a record nobody refers to.
  int refs = 1;
  std::string grass;
  Box2 area;
  int drawn = 0;
};

// The pointer is only a token. The bound calls turn it back with Of before touching it, so it is
// not read as a real manager here.
Scene::Grass::eManager* AsManager(eFakeGrass* grass) { return reinterpret_cast<Scene::Grass::eManager*>(grass); }
eFakeGrass& Of(const Scene::Grass::eManager* grass) {
  return *reinterpret_cast<eFakeGrass*>(const_cast<Scene::Grass::eManager*>(grass));
}

class GrassExtender : public EntityTests::DescriptionTest {
 protected:
  void SetUp() override {
    DescriptionTest::SetUp();
    Entity::eSceneCalls& scene = Entity::SceneCalls();
    scene.createGrass.Bind([this](float) {
      made_.push_back(std::make_unique<eFakeGrass>());
      return AsManager(made_.back().get());
    });
    scene.addGrassRef.Bind([](Scene::Grass::eManager* grass) { ++Of(grass).refs; });
    scene.releaseGrass.Bind([](Scene::Grass::eManager* grass) { --Of(grass).refs; });
    // The fake format is a single string. The area is not in the stream: loading sets it to 100 by
    // 50, and the environment test at the end expects exactly that.
    scene.loadGrass.Bind([](Scene::Grass::eManager* grass, IO::eStream& stream, const std::string&) {
      Of(grass).grass = stream.ReadString();
      Of(grass).area = Box2(Vec2(0, 0), Vec2(100, 50));
    });
    scene.saveGrass.Bind(
        [](Scene::Grass::eManager* grass, IO::eStream& stream) { stream.WriteString(Of(grass).grass); });
    scene.isGrassEmpty.Bind([](const Scene::Grass::eManager* grass) { return Of(grass).grass.empty(); });
    scene.getGrassArea.Bind([](const Scene::Grass::eManager* grass) { return Of(grass).area; });
    // The source is really a C string: the tests cast their text to the source type, and this
    // casts it back.
    scene.assignGrass.Bind([](Scene::Grass::eManager* grass, const Scene::Grass::eSource* source) {
      Of(grass).grass = reinterpret_cast<const char*>(source);
    });
    scene.renderGrass.Bind([](Scene::Grass::eManager* grass, Render::eContext&) { ++Of(grass).drawn; });
    scene.updateGrassArea.Bind([this](const Box2& area) { updated_.push_back(area); });
  }

  // The map's terrain entity of a description with the grass key.
  tRef<eGameEntity> Map(const std::string& keys) {
    // The keys land inside the extender's block. With {Grass "/map/none.grs"} the file reads
    // {game_entity {Extender "grass" {Grass "/map/none.grs"}}}. A grass file that should be found
    // has to be written before this call.
    Write("entity/map.def", R"({game_entity {Extender "grass" )" + keys + "}}");
    Describe();
    auto* prototype = dynamic_cast<eGameEntity*>(Entity::Raw::GetPrototype("map"));
    if (!prototype) return nullptr;
    return EntityTests::GameCopyOf(*prototype);
  }
  // The grass file's text as the fake manager wrote it.
  static std::string GrassFile(const std::string& grass) {
    // The expected bytes come from the same stream class that saving uses, so the tests do not
    // depend on how a string is laid out.
    IO::eMemoryStream memory;
    memory.WriteString(grass);
    return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
  }

  EntityTests::eGameServices services_;
  // Held by pointer so that a record keeps its address when the vector grows, since the extender
  // holds on to that address.
  std::vector<std::unique_ptr<eFakeGrass>> made_;
  std::vector<Box2> updated_;
};

TEST_F(GrassExtender, CopiesShareTheDescriptionsGrassAndDrawIt) {
  Write("map/grass.grs", GrassFile("tufts"));
  // The key's letter case differs from the written file's name, and the grass must still be found.
  const tRef<eGameEntity> map = Map(R"({Grass "/MAP/Grass.grs"})");
  eLandGrassExtender* grass = eLandGrassExtender::Find(map.Get());
  ASSERT_NE(grass, nullptr);
  ASSERT_EQ(made_.size(), 1u);
  EXPECT_EQ(grass->GetGrass(), AsManager(made_[0].get()));
  EXPECT_EQ(made_[0]->grass, "tufts");
  // One reference belongs to the description and one to its copy. The single record shows that the
  // copy did not read the file again.
  EXPECT_EQ(made_[0]->refs, 2);
  EXPECT_TRUE(grass->HasGrass());
  // Drawn with its entity.
  Render::eContext* context = reinterpret_cast<Render::eContext*>(&updated_);
  // The event carries the context as an integer. The address is a made-up one, which works because
  // the fake draw ignores its context and just counts.
  map->SendExtenderEvent(Entity::eExtender::EventDraw, reinterpret_cast<intptr_t>(context));
  EXPECT_EQ(made_[0]->drawn, 1);
  // Nothing of it is written with a scene entity.
  EXPECT_EQ(EntityTests::WrittenGame(*map, *Entity::Raw::GetPrototype("map")).find("rass"), std::string::npos);
}

TEST_F(GrassExtender, AMissingFileIsSilentAndLeavesNoGrass) {
  const CoreTests::eWarnings warnings;
  const tRef<eGameEntity> map = Map(R"({Grass "/map/none.grs"})");
  eLandGrassExtender* grass = eLandGrassExtender::Find(map.Get());
  ASSERT_NE(grass, nullptr);
  EXPECT_EQ(grass->GetGrass(), nullptr);
  EXPECT_FALSE(grass->HasGrass());
  // The draw bit follows the grass: it is off without any and, as the next test shows, comes on
  // once grass is set.
  EXPECT_FALSE(grass->HasMaskBit(Entity::eExtender::EventDraw));
  EXPECT_TRUE(warnings.Lines().empty());
  EXPECT_TRUE(made_.empty());
}

TEST_F(GrassExtender, PaintedGrassIsSavedAndEmptyGrassDeletesTheFile) {
  const tRef<eGameEntity> map = Map("");
  eLandGrassExtender& grass = *eLandGrassExtender::Find(map.Get());
  // The description has no grass key, so no manager exists yet and the first SetGrass has to
  // create one.
  grass.SetGrass(reinterpret_cast<const Scene::Grass::eSource*>("meadow"));
  ASSERT_EQ(made_.size(), 1u);
  EXPECT_EQ(made_[0]->grass, "meadow");
  EXPECT_TRUE(grass.HasMaskBit(Entity::eExtender::EventDraw));
  EXPECT_TRUE(grass.Save("/map/painted.grs"));
  EXPECT_EQ(Read("map/painted.grs"), GrassFile("meadow"));

  grass.SetGrass(reinterpret_cast<const Scene::Grass::eSource*>(""));
  // Emptying the grass reuses the manager made before. It stays in place with an empty text, which
  // is what Save takes as the sign to delete the file.
  EXPECT_EQ(made_.size(), 1u);
  EXPECT_TRUE(grass.Save("/map/painted.grs"));
  EXPECT_FALSE(Exists("map/painted.grs"));
  // Saving no grass where there is no file is nothing to do.
  EXPECT_TRUE(grass.Save("/map/painted.grs"));
}

TEST_F(GrassExtender, ANameOutsideTheTreeOrAnUnwritableFileKeepsTheOldFile) {
  const tRef<eGameEntity> map = Map("");
  eLandGrassExtender& grass = *eLandGrassExtender::Find(map.Get());
  grass.SetGrass(reinterpret_cast<const Scene::Grass::eSource*>("meadow"));
  // Writing a file below this name makes map/blocked.grs a directory, so saving grass under the
  // same name must fail.
  Write("map/blocked.grs/keep", "old");
  for (const char* name : {"/../escaped.grs", "/map/blocked.grs"}) {
    const CoreTests::eWarnings warnings;
    EXPECT_FALSE(grass.Save(name)) << name;
    EXPECT_EQ(warnings.Count("Grass not saved - "), 1u) << name;
  }
  EXPECT_EQ(Read("map/blocked.grs/keep"), "old");
}

TEST_F(GrassExtender, TheEnvironmentRebuildsTheGrassOnlyWhileTheSceneRuns) {
  Write("map/grass.grs", GrassFile("tufts"));
  const tRef<eGameEntity> map = Map(R"({Grass "/map/grass.grs"})");
  eEvent changed;
  changed.id = 1061;
  // These scene states must leave the area alone; state 1, set further down, is the one that
  // rebuilds.
  for (const int32_t state : {2, 3, 0}) {
    services_.sceneState = state;
    eEvent::Send(changed);
  }
  EXPECT_TRUE(updated_.empty());
  services_.sceneState = 1;
  eEvent::Send(changed);
  // Description and copy both exist, yet one event gives one update.
  ASSERT_EQ(updated_.size(), 1u);
  EXPECT_EQ(updated_[0].max.x, 100.0f);
  EXPECT_EQ(updated_[0].max.y, 50.0f);
}

}  // namespace
