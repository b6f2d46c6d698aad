// Map points and spawn points: their saved form, the enumerations, the
// copies and the spawn point's choice of map points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dda/handlers.h"
#include "dda/server.h"
#include "dda/value_list.h"
#include "entity/extenders/map_points.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "entity/tests/entity_test_support.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "testsupport/io/text_data.h"

namespace MapPointTests {

namespace {

using EntityTests::ParseGameEntity;
using eShowMode = Entity::eMapPointExtender::eShowMode;
using eVisorMode = Entity::eMapPointExtender::eVisorMode;

// The saved text serves as a fingerprint: two extenders that write the same bytes hold the same
// saved properties.
std::string Saved(Entity::eExtender& extender) {
  return IoTests::Written([&](eSDLWriter& writer) { extender.Write(writer, nullptr); });
}

// Reads the keys into an extender that exists already, as a description or a saved game would.
void Load(Entity::eExtender& extender, const std::string& text) {
  IoTests::eTextReader reader(text);
  extender.Load(*reader);
  reader->Close();
}

// Creates an extender by its kind name and hands out a raw pointer with one reference on it. T
// must be the class that belongs to the kind: otherwise the cast gives null, which Make would
// dereference.
template <class T>
T* Made(const char* kind) {
  tRef<Entity::eExtender> made = Entity::eExtender::Create(eTag(kind));
  made->AddRef();  // the test keeps it alive through the raw pointer below
  return dynamic_cast<T*>(made.Get());
}

// Owns the extenders the tests make. Each entry of made_ stands for one reference, released in
// TearDown while the scene and the services still exist, since members are destroyed later.
class MapPoints : public testing::Test {
 protected:
  void TearDown() override {
    for (Entity::eExtender* extender : made_) extender->Release();
  }
  template <class T>
  T& Make(const char* kind) {
    T* extender = Made<T>(kind);
    made_.push_back(extender);
    return *extender;
  }

  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
  std::vector<Entity::eExtender*> made_;
};

// Phase, order and pos are written even when they are zero, while the other keys stay away until
// they are set. Each key starts on a new line and the block ends with one.
TEST_F(MapPoints, DefaultsWriteOnlyWhatIsAlwaysSaved) {
  auto& point = Make<Entity::eMapPointExtender>("map_point");
  auto& spawn = Make<Entity::eSpawnPointExtender>("spawn_point");
  EXPECT_EQ(Saved(point), "\r\n{phase 0}\r\n{order 0}\r\n");
  EXPECT_EQ(Saved(spawn), "\r\n{pos 0}\r\n");
  for (Entity::eExtender* extender :
       {static_cast<Entity::eExtender*>(&point), static_cast<Entity::eExtender*>(&spawn)}) {
    for (int bit : {2, 3, 4, 5}) EXPECT_TRUE(extender->HasMaskBit(bit)) << bit;
    // The draw bit is off at first; an edit of a zone adds it, as a later test shows.
    EXPECT_FALSE(extender->HasMaskBit(Entity::eExtender::EventDraw));
  }
}

TEST_F(MapPoints, EverySetPropertyReadsBackAndWritesTheSameBytes) {
  auto& point = Make<Entity::eMapPointExtender>("map_point");
  // The keys are given in mixed spelling on purpose, so that the saved text shows the settled form
  // and not an echo of the input.
  Load(point,
       R"({name "North"} {team "Allies"} {unitset "tanks"} {zoneA "za"} {zoneB "zb"} {phase 2} {order -3})"
       R"( {show MINIMAP} {visor "spawnpoint"} {allow {spawn "inf" "arm"} {capture clear "inf"} {release "x y"}})");
  EXPECT_EQ(point.name, eTag("north"));
  EXPECT_EQ(point.team, eTag("allies"));
  EXPECT_EQ(point.show, eShowMode::MiniMap);
  EXPECT_EQ(point.visor, eVisorMode::SpawnPoint);
  EXPECT_EQ(point.phase, 2);
  EXPECT_EQ(point.order, -3);
  EXPECT_EQ(point.spawn.ToString(' '), "inf arm");
  EXPECT_EQ(point.capture.ToString(' '), "inf");
  EXPECT_EQ(point.release.ToString(' '), "x y");
  // The first save is loaded into a fresh extender and saved again. Equal bytes show that reading
  // loses nothing and that the order of the keys is stable.
  const std::string saved = Saved(point);
  auto& again = Make<Entity::eMapPointExtender>("map_point");
  Load(again, saved);
  EXPECT_EQ(Saved(again), saved);
  // A mode is read in any case but written in its one spelling: MINIMAP comes back as MiniMap.
  EXPECT_NE(saved.find("{show MiniMap}"), std::string::npos) << saved;

  auto& spawn = Make<Entity::eSpawnPointExtender>("spawn_point");
  Load(spawn, R"({mapPoint "North"} {pos 4})");
  EXPECT_EQ(spawn.mapPoint, eTag("north"));
  // The tag is saved in lower case and without quotes.
  EXPECT_EQ(Saved(spawn), "\r\n{mapPoint north}\r\n{pos 4}\r\n");
}

TEST_F(MapPoints, AModeNameIsReadInAnyCaseAndAnUnknownOneGivesMinusOne) {
  auto& point = Make<Entity::eMapPointExtender>("map_point");
  Load(point, "{show everywhere} {visor MapPoint}");
  // An unknown name raises no error here; the field holds -1, so code that switches on the mode
  // has to allow for it.
  EXPECT_EQ(static_cast<int32_t>(point.show), -1);
  EXPECT_EQ(point.visor, eVisorMode::MapPoint);
}

TEST_F(MapPoints, ACopyTakesEveryFieldAndTheMask) {
  auto& point = Make<Entity::eMapPointExtender>("map_point");
  Load(point, R"({name "a"} {team "b"} {unitset "u"} {zoneA "z1"} {zoneB "z2"} {show All})"
              R"( {allow {spawn "s"} {capture "c"} {release "r"}})");
  auto& copy = Make<Entity::eMapPointExtender>("map_point");
  copy.CopyFrom(point, eResource::CopyFlag);
  EXPECT_EQ(Saved(copy), Saved(point));
  // The mask is not part of the saved text, so equal bytes do not prove it was copied.
  EXPECT_EQ(copy.GetMask(), point.GetMask());
  // GetName is the kind of the extender; the name "a" loaded above is a separate field.
  EXPECT_EQ(copy.GetName(), eTag("map_point"));
}

TEST_F(MapPoints, SettingAZoneOutsidePlayAsksForTheDrawEvent) {
  auto& point = Make<Entity::eMapPointExtender>("map_point");
  DDA::eValue value;
  // The type passed to Set must be the one the value was stored as, here std::string.
  DDA::eValueTraits<std::string>::Store(value, "zone");
  scene_.playing = true;
  ASSERT_TRUE(DDA::Set(point, DDA::ePath("zoneA"), value, &typeid(std::string)));
  EXPECT_FALSE(point.HasMaskBit(Entity::eExtender::EventDraw)) << "not while the game is played";
  // The playing flag is looked at when the property is set, so flipping it between two edits is
  // enough. The second edit uses zoneB, which is still empty, and so is a real change.
  scene_.playing = false;
  ASSERT_TRUE(DDA::Set(point, DDA::ePath("zoneB"), value, &typeid(std::string)));
  EXPECT_TRUE(point.HasMaskBit(Entity::eExtender::EventDraw));
  EXPECT_EQ(point.zoneB, "zone");
}

TEST_F(MapPoints, TheSpawnPointOffersNamedMapPointsOfEntitiesPropedAsMapPoints) {
  // An entity is offered when it has both the "map_point" prop and a map point with a name. The
  // three in the middle each lack one part; the last shows that the prop need not come first.
  std::vector<tRef<eGameEntity>> entities = {
      ParseGameEntity(R"({game_entity {Props "map_point"} {Extender "map_point" {name "alpha"}}})"),
      ParseGameEntity(R"({game_entity {Props "map_point"} {Extender "map_point"}})"),  // no name
      ParseGameEntity(R"({game_entity {Extender "map_point" {name "hidden"}}})"),      // no prop
      ParseGameEntity(R"({game_entity {Props "map_point"}})"),                         // no point
      ParseGameEntity(R"({game_entity {Props "house" "map_point"} {Extender "map_point" {name "Bravo"}}})"),
  };
  // The handler refers to the local vector and passes raw pointers; the vector keeps the
  // ownership.
  Entity::SceneCalls().getEntities.Bind([&entities] {
    std::vector<eEntity*> list;
    for (const tRef<eGameEntity>& entity : entities) list.push_back(entity.Get());
    return list;
  });
  DDA::eBrowseItems list;
  Entity::eSpawnPointExtender::ListMapPoints(list, 0, 0);
  // Unbound before the assertions: a failed ASSERT leaves the function at once, and the handler
  // would then outlive the vector it refers to.
  Entity::SceneCalls().getEntities.Unbind();
  ASSERT_EQ(list.Size(), 2u);
  // Names arrive in lower case. This order is both that of the scene and that of the alphabet, so
  // the test does not tell the two apart.
  EXPECT_STREQ(list.Text(0), "alpha");
  EXPECT_STREQ(list.Text(1), "bravo");
}

}  // namespace

}  // namespace MapPointTests
