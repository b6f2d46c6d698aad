// The scene files: reading every kind of block into a scene, the records
// that name entities (links through places, trailers, tags, the parts of an
// entity), the warnings of a bad file, and the writers' choice of blocks,
// checked by writing what was read and reading it back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/error.h"
#include "core/eventable.h"
#include "core/tags.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/placement/placer.h"
#include "io/memory_stream.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "scene/camera/clip_regions.h"
#include "scene/files/scene_file.h"
#include "scene/id_registries.h"
#include "scene/link_to_place.h"
#include "scene/scene_object.h"
#include "scene/scene_record.h"
#include "scene/scene_storage.h"
#include "scene/unbuilt_parts.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/io/text_data.h"

namespace {

// A tank with a turret place and a cargo place; a turret with a gunner's
// seat; a soldier; a crate.
constexpr char kTank[] =
    R"({game_entity {Skeleton {Bone "hull" {Bone "ring"} {Bone "deck"} {Bone "link1"} {Bone "link2"}}}
  {Placer {Place "turret" {LinkBone "ring"}} {Place "cargo"} {Place "deck" {LinkBone "deck"}}}})";
constexpr char kTurret[] = R"({game_entity {Skeleton {Bone "basis" {Bone "seat"}}}
  {Placer {Place "gunner" {LinkBone "seat"}}}})";
constexpr char kSoldier[] = R"({game_entity {Skeleton {Bone "body"}}})";
constexpr char kCrate[] = R"({game_entity {Skeleton {Bone "lid"}}})";

class SceneFile : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    Write("entity/service/land/land.def", "{land}\n");
    Write("set/fxmanager.set", "{fxmanager}\n");
    Write("entity/tank.def", kTank);
    Write("entity/turret.def", kTurret);
    Write("entity/soldier.def", kSoldier);
    Write("entity/crate.def", kCrate);
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Entity::Raw::Init();
    NewScene();
  }
  void TearDown() override {
    DropScene();
    Scene::ClearPending();
    Scene::Record() = Scene::eRecord();
    Scene::SetPlayRunning(false);
    Entity::Raw::eDescs::Clear(true);
    IoTests::GameFolderTest::TearDown();
  }

  void NewScene() {
    scene_ = tRef<eScene>(new eScene(), kAdoptRef);
    scene_->SetupWorld();
    Scene::SetCurrent(scene_.Get());
  }
  void DropScene() {
    if (!scene_) return;
    scene_->Destroy();
    Scene::SetCurrent(nullptr);
    scene_ = nullptr;
  }

  // Reads the text as a scene file of the signature with the origin; the
  // file's identifier remaps end afterwards as they do when a manager reads
  // it.
  void Read(const std::string& text, const char* signature, int32_t origin) {
    Scene::Record().loadOrigin = origin;
    {
      IoTests::eTextReader reader(text);
      reader->ExpectBlockStart();
      EXPECT_EQ(reader->GetIdent(true), signature);
      scene_->Load(*reader);
      reader->ExpectBlockEnd();
      reader->Close();
    }
    Scene::Record().loadOrigin = 0;
    eEvent event;
    event.id = origin == 1 ? Scene::kEventMapRead : Scene::kEventMissionRead;
    event.param = 1;
    eEvent::Send(event);
  }
  std::string WriteFile(const char* signature, void (eScene::*write)(eSDLWriter&), uint32_t flags) {
    Scene::Record().saveFlags = flags;
    std::string text =
        IoTests::Written([&](eSDLWriter& writer) { Scene::WriteSceneFile(writer, signature, *scene_, write); });
    Scene::Record().saveFlags = 0;
    return text;
  }
  std::string Map() { return WriteFile("map", &eScene::WriteMap, 1); }
  std::string Mission() { return WriteFile("mission", &eScene::WriteMission, 15); }

  tRef<eScene> scene_;
};

// A map of a tank with its turret, the turret's gunner and a crate carried
// on the deck, and a trailer hitched to the tank.
constexpr char kCrewMap[] = R"({map
  {Entity "tank" 0x10}
  {Entity "turret" 0x11}
  {Entity "soldier" 0x12}
  {Entity "crate" 0x13}
  {Entity "tank" 0x14}
  {Link 0x11 {0x10 "turret"}}
  {Link 0x12 {0x10 "turret" "gunner"}}
  {Link 0x13 {0x10 "deck"}}
  {LinkTrailer 0x14 0x10}
})";

// The same map as a person would type it: comments, blank lines, other
// capitals, decimal identifiers.
constexpr char kCrewMapByHand[] = R"({MAP
  ; the tank and what it carries
  {entity "tank" 16}

  {ENTITY "turret" 17} {Entity "soldier" 0x12}
  {Entity "crate" 19}
  {entity "tank" 20}
  {link 17 {16 "Turret"}}
  {LINK 18 {16 "turret" "GUNNER"}}
  {Link 0x13 {0x10 "deck"}}
  {linktrailer 20 16}
})";

eGameEntity* Parent(uint16_t id) {
  eGameEntity* entity = Scene::FindEntity(id);
  return entity ? entity->GetLinker().GetParent() : nullptr;
}

TEST_F(SceneFile, LinksAreMadeAsTheHoldersSpawnAndThroughTwoPlacesAtInit) {
  Read(kCrewMap, "map", 1);
  // A link through one place waits in the place for its holder to spawn; one
  // through two waits for Init, when the turret sits in the tank.
  EXPECT_EQ(Parent(0x11), nullptr);
  EXPECT_EQ(Scene::PendingLinkCount(), 1u);
  scene_->Init();
  EXPECT_EQ(Parent(0x11), Scene::FindEntity(0x10));
  EXPECT_EQ(Parent(0x13), Scene::FindEntity(0x10));
  EXPECT_EQ(Parent(0x14), Scene::FindEntity(0x10));
  EXPECT_EQ(Parent(0x12), Scene::FindEntity(0x11));
  EXPECT_EQ(Scene::PendingLinkCount(), 0u);
  EXPECT_EQ(Scene::FindEntity(0x10)->GetLayer(), 1);
}

// What the map writer gives for the crew map, read back and written again,
// and for the hand-typed copy: the same bytes every time.
TEST_F(SceneFile, AMapWrittenAndReadBackWritesTheSameBytes) {
  Read(kCrewMap, "map", 1);
  scene_->Init();
  const std::string first = Map();
  EXPECT_NE(first.find("{Link 0x12 {0x11 \"gunner\"}}"), std::string::npos) << first;
  EXPECT_NE(first.find("{LinkTrailer 0x14 0x10}"), std::string::npos) << first;

  for (const char* text : {first.c_str(), kCrewMapByHand}) {
    DropScene();
    NewScene();
    Read(text, "map", 1);
    scene_->Init();
    EXPECT_EQ(Map(), first) << text;
  }
}

// Forty crews: the save looks up among hundreds of entities written before
// which ones a reference may stop at, and a gunner's link names the turret
// it sits in (written too), never the whole way from the tank.
TEST_F(SceneFile, ManyCrewsWriteTheirLinksThroughTheEntitiesWritten) {
  std::string map = "{map\n";
  std::string links;
  for (int crew = 0; crew < 40; ++crew) {
    const int tank = 0x100 + crew * 8;
    const std::string ids[] = {std::to_string(tank), std::to_string(tank + 1), std::to_string(tank + 2),
                               std::to_string(tank + 3), std::to_string(tank + 4)};
    map += "{Entity \"tank\" " + ids[0] + "} {Entity \"turret\" " + ids[1] + "} {Entity \"soldier\" " + ids[2] +
           "} {Entity \"crate\" " + ids[3] + "} {Entity \"tank\" " + ids[4] + "}\n";
    links += "{Link " + ids[1] + " {" + ids[0] + " \"turret\"}} {Link " + ids[2] + " {" + ids[0] +
             " \"turret\" \"gunner\"}} {Link " + ids[3] + " {" + ids[0] + " \"deck\"}} {LinkTrailer " + ids[4] +
             " " + ids[0] + "}\n";
  }
  Read((map + links + "}").c_str(), "map", 1);
  scene_->Init();
  const std::string first = Map();
  char gunner[64];
  for (int crew = 0; crew < 40; ++crew) {
    const int tank = 0x100 + crew * 8;
    std::snprintf(gunner, sizeof gunner, "{Link 0x%x {0x%x \"gunner\"}}", tank + 2, tank + 1);
    EXPECT_NE(first.find(gunner), std::string::npos) << gunner;
    std::snprintf(gunner, sizeof gunner, "{LinkTrailer 0x%x 0x%x}", tank + 4, tank);
    EXPECT_NE(first.find(gunner), std::string::npos) << gunner;
  }
  DropScene();
  NewScene();
  Read(first.c_str(), "map", 1);
  scene_->Init();
  EXPECT_EQ(Map(), first);
}

TEST_F(SceneFile, IdentifiersFollowTheEntityTheFileMeant) {
  // The second 5 is given another identifier; the Link after it means that
  // one. Once the map is read, the mission's 5 is the map's first 5.
  Read(R"({map {Entity "tank" 0x10} {Entity "crate" 5} {Entity "crate" 5} {Link 5 {0x10 "cargo"}}})", "map", 1);
  const auto& entities = scene_->GetEntities();
  ASSERT_EQ(entities.size(), 3u);
  eGameEntity* first = entities[1].Get();
  eGameEntity* second = entities[2].Get();
  EXPECT_EQ(first->GetId(), 5);
  EXPECT_NE(second->GetId(), 5);

  Read(R"({mission {Tags "mine" 5}})", "mission", 2);
  scene_->Init();
  EXPECT_EQ(second->GetLinker().GetParent(), entities[0].Get());
  EXPECT_EQ(first->GetLinker().GetParent(), nullptr);
  EXPECT_EQ(first->GetTags().Size(), 1u);
  EXPECT_TRUE(second->GetTags().IsEmpty());
}

// Each bad record is warned about and the rest of the file is read.
TEST_F(SceneFile, BadRecordsAreWarnedAboutAndTheLoadGoesOn) {
  struct eCase {
    const char* block;
    const char* warning;
  };
  const eCase cases[] = {
      {R"({Link 0x99 {0x10 "cargo"}})", "Link failed: no entity to link 0099"},
      {R"({Link 0x13 0x10})", "Link failed: no place to link 0013"},
      {R"({LinkTrailer 0x13 0x77})", "LinkTrailer failed - 0013 to 0077"},
      {R"({Entity "nothing_like_it" 0x30 {Position 1 2 3}})", "can't spawn entity nothing_like_it"},
      {R"({Brain 0x13 {anything 1}})", "Unsupported entity type for link"},
      {R"({Clip {world -10 -10 10 10}})", "Obsolete block clip. Resave map"},
  };
  for (const eCase& each : cases) {
    DropScene();
    NewScene();
    CoreTests::eWarnings warnings;
    Read(std::string(R"({map {Entity "tank" 0x10} {Entity "crate" 0x13} )") + each.block + R"( {Entity "crate" 0x14}})",
         "map", 1);
    EXPECT_EQ(warnings.Count(each.warning), 1u) << each.block;
    EXPECT_NE(Scene::FindEntity(0x14), nullptr) << each.block;
  }
}

// A holder put into its own place is refused; it used to stay its own
// occupant, and tearing the scene down walked that cycle without end.
TEST_F(SceneFile, AnEntityIsNotPutIntoItsOwnPlace) {
  Read(R"({map {Entity "tank" 0x10} {Link 0x10 {0x10 "cargo"}}})", "map", 1);
  scene_->Init();
  eGameEntity* tank = Scene::FindEntity(0x10);
  EXPECT_EQ(tank->GetLinker().GetParent(), nullptr);
  CoreTests::eWarnings warnings;
  EXPECT_FALSE(Entity::LinkToPlace(tank, tank, 1));
  EXPECT_EQ(warnings.Count("would make a cycle"), 1u);
  EXPECT_EQ(tank->GetPlacer().GetPlaces()[1].GetOccupant(), nullptr);
  DropScene();
}

TEST_F(SceneFile, RecordsNamingNothingAreSkippedQuietly) {
  CoreTests::eWarnings warnings;
  Read(R"({mission {Inventory 0x55 {item "x"}} {Slicer {0x56 "a"} {x}} {Sensor 0x57 1 2}})", "mission", 2);
  EXPECT_EQ(warnings.Lines().size(), 0u);
}

TEST_F(SceneFile, TagsWaitForTheirEntityAndAreGivenUpOnceAtInit) {
  CoreTests::eWarnings warnings;
  Read(R"({map {Entity "crate" 0x13}})", "map", 1);
  Read(R"({mission {Tags "a" "b" 0x8001} {Tags "lost" 0x4444} {Tags "c" 0x8002} {Entity "crate" 0x8001}})", "mission",
       2);
  scene_->Init();
  EXPECT_EQ(Scene::FindEntity(0x8001)->GetTags().Size(), 2u);
  EXPECT_EQ(warnings.Count("Not all entities will get their tags"), 1u);
  EXPECT_EQ(Scene::PendingTagCount(), 0u);
}

TEST_F(SceneFile, MalformedFilesEndTheLoad) {
  struct eCase {
    const char* text;
    const char* error;
  };
  const eCase cases[] = {
      {R"({map {User 1}})", "Block terminator expected!"},
      {R"({map {Nonsense 1}})", "unexpected token"},
      {R"({map {Entity "crate" 0x10 {Nonsense}}})", "unexpected token"},
  };
  for (const eCase& each : cases) {
    const std::string message = CoreTests::RaisedMessage([&] { Read(each.text, "map", 1); });
    EXPECT_NE(message.find(each.error), std::string::npos) << each.text << "\n" << message;
  }
  // Empty blocks of the words that carry nothing are fine.
  Read(R"({map {User} {Submission} {To}})", "map", 1);
}

TEST_F(SceneFile, AFileOfAnotherKindIsRefused) {
  Write("level/map", "{mission}");
  IO::Repository::Clear();
  IO::MountResources("", -1);
  const std::string message = CoreTests::RaisedMessage([&] {
    eSDLReader reader(eResourceName("/level/map"), "map");
    scene_->Load(reader);
  });
  EXPECT_NE(message.find("File signature mismatch"), std::string::npos) << message;
}

TEST_F(SceneFile, TheMissionWriterWritesOnlyWhatIsThere) {
  // Nothing set: no environment, azimuth or sensors.
  const std::string empty = Mission();
  for (const char* absent : {"Environment", "Azimuth", "Sensor", "Quant", "ClipForAll", "Entity"}) {
    EXPECT_EQ(empty.find(absent), std::string::npos) << absent << "\n" << empty;
  }
  Scene::SetAzimuth(0.000005f);
  EXPECT_EQ(Mission().find("Azimuth"), std::string::npos);
  Scene::SetAzimuth(-0.00001f);
  EXPECT_NE(Mission().find("{Azimuth -"), std::string::npos);

  // The quant control's state and the shared clip region only while play
  // runs.
  Scene::Clippers().SetForAll(eTag("north"));
  EXPECT_EQ(Mission().find("Quant"), std::string::npos);
  EXPECT_EQ(Mission().find("ClipForAll"), std::string::npos);
  Scene::SetPlayRunning(true);
  const std::string playing = Mission();
  EXPECT_NE(playing.find("{Quant"), std::string::npos) << playing;
  EXPECT_NE(playing.find("{ClipForAll \"north\"}"), std::string::npos) << playing;
}

TEST_F(SceneFile, AMapEntityWithTagsIsNamedByTheMissionNotWrittenInIt) {
  Read(R"({map {Entity "crate" 0x13} {Entity "crate" 0x14}})", "map", 1);
  Read(R"({mission {Entity "soldier" 0x8001} {Tags "guard" 0x13}})", "mission", 2);
  scene_->Init();
  const std::string mission = Mission();
  EXPECT_EQ(mission.find("\"crate\""), std::string::npos) << mission;
  EXPECT_NE(mission.find("{Entity \"soldier\" 0x8001"), std::string::npos) << mission;
  EXPECT_NE(mission.find("{Tags \"guard\" 0x13}"), std::string::npos) << mission;
  EXPECT_EQ(Map().find("Tags"), std::string::npos);
  EXPECT_EQ(Map().find("soldier"), std::string::npos);
}


// A mission's entities sitting in the map's holders are linked by the
// mission (the map does not write them), those in the mission's own holders
// through the holder, and tags come after every link: each kind of block in
// the order of the entities (the map's first), whatever else the entities
// between them hold.
TEST_F(SceneFile, AMissionLinksItsEntitiesToTheMapsHoldersAndItsOwn) {
  Read(R"({map {Entity "tank" 0x10} {Entity "crate" 0x11} {Entity "tank" 0x12}})", "map", 1);
  Read(R"({mission
    {Entity "soldier" 0x8001} {Entity "tank" 0x8002} {Entity "crate" 0x8003} {Entity "soldier" 0x8004}
    {Entity "crate" 0x8005}
    {Link 0x8001 {0x10 "cargo"}} {Link 0x8003 {0x8002 "deck"}} {Link 0x8005 {0x12 "cargo"}}
    {Tags "b" 0x8004} {Tags "a" 0x11} {Tags "c" 0x8005}})",
       "mission", 2);
  scene_->Init();
  ASSERT_EQ(Parent(0x8001), Scene::FindEntity(0x10));
  ASSERT_EQ(Parent(0x8003), Scene::FindEntity(0x8002));
  ASSERT_EQ(Parent(0x8005), Scene::FindEntity(0x12));
  const std::string mission = Mission();
  size_t at = mission.rfind("{Entity ");
  ASSERT_NE(at, std::string::npos) << mission;
  for (const char* block : {"{Link 0x8001 {0x10 \"cargo\"}}", "{Link 0x8003 {0x8002 \"deck\"}}",
                            "{Link 0x8005 {0x12 \"cargo\"}}", "{Tags \"a\" 0x11}", "{Tags \"b\" 0x8004}",
                            "{Tags \"c\" 0x8005}"}) {
    const size_t found = mission.find(block, at);
    ASSERT_NE(found, std::string::npos) << block << "\n" << mission;
    at = found;
  }
  DropScene();
}

}  // namespace
