// The slicer: bones cut off into pieces with their volumes, the pieces'
// speed, the record of cuts in a saved game and the cuts made again when it
// is read back.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "entity/extenders/slicer.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_colliders.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/services.h"
#include "entity/spawn.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/body_simulator.h"
#include "geometry/trace_volume.h"
#include "render/sprite/sprite.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"
#include "view/sprite_view.h"

namespace {

using Entity::eSlicer;

// The scene is bound by hand here because the tests need entities that live on and can be found by
// id, as a saved game refers to them.
class Slicer : public EntityTests::DescriptionTest {
 protected:
  void SetUp() override {
    DescriptionTest::SetUp();
    // The gun hangs under the turret, so cutting the turret takes both bones and both volumes. The
    // wheel has no volume of its own.
    Write("entity/tank.def", R"({game_entity {Simulation {Able}}
      {Skeleton {Bone "hull" {Bone "turret" {Position 0 0 30} {Bone "gun" {Position 40 0 0}}} {Bone "wheel"}}}
      {Volume "hull" {Bone "hull"} {Box 40 40 20}}
      {Volume "turret" {Bone "turret"} {Sphere 10}}
      {Volume "gun" {Bone "gun"} {Sphere 2}}})");
    // These are the pieces a cut can make. The turret has a "basis" bone to hang the cut bone
    // under, the lump has none, and the prop is a plain entity, which cannot carry cuts.
    Write("entity/turret.def", R"({game_entity {Simulation {Able}} {Skeleton {Bone "basis"}}})");
    Write("entity/lump.def", R"({game_entity {Skeleton {Bone "lump"}}})");
    Write("entity/prop.def", R"({entity {Skeleton {Bone "prop"}}})");
    Describe();
    // The scene keeps what it registers, and finds it by id.
    Entity::eSceneCalls& scene = Entity::SceneCalls();
    scene.registerEntity.Bind([this](eEntity* entity, bool) {
      kept_.emplace_back(entity);
      // An id is the entity's place in kept_ plus one. The test that reads a saved game back
      // relies on this when it replaces entries.
      entity->SetId(static_cast<uint16_t>(kept_.size()));
    });
    scene.findEntity.Bind([this](uint16_t id) -> eEntity* {
      for (const tRef<eEntity>& entity : kept_) {
        if (entity->GetId() == id) return entity.Get();
      }
      return nullptr;
    });
    Entity::InteractionCalls().raiseWith.Bind(
        [this](eGameEntity* entity, eGameEntity* other, const eTag& event, const eTag& name) {
          // One line per event: the entity's id, the event, the other entity's id and the name.
          raised_.push_back(std::to_string(entity->GetId()) + " " + event.GetText() + " " +
                            std::to_string(other->GetId()) + " " + name.GetText());
        });
    // The collider table is global. It gets a single name here and is emptied again in TearDown.
    IoTests::eTextReader colliders(R"({"default"})");
    eGameEntityColliders::Read(*colliders);
  }
  void TearDown() override {
    // The entities are released first, while the colliders and descriptions they were made with
    // are still there.
    kept_.clear();
    eGameEntityColliders::Clear();
    DescriptionTest::TearDown();
  }

  // The cast gives null for anything but a game entity. The scene holds a reference of its own, so
  // a tank outlives the one returned here.
  tRef<eGameEntity> Tank() {
    tRef<eEntity> tank = Entity::eSpawn().SetName("tank").SetPosition(Vec3(100, 0, 0)).Spawn();
    return tRef<eGameEntity>(dynamic_cast<eGameEntity*>(tank.Get()));
  }
  static bool Has(eEntity& entity, const char* bone) { return entity.GetSkeleton()->FindBone(eTag(bone)) != nullptr; }
  // Gives "volume@bone" for each volume in the order of the set, so one string shows both which
  // volumes moved and which bone each holds on to.
  static std::string Volumes(eGameEntity& entity) {
    std::string names;
    for (const Entity::eVolume* volume : entity.GetVolumeSet().Volumes()) {
      names += (names.empty() ? "" : " ") + volume->GetName().GetText() + "@" + volume->GetGeneric().bone.GetText();
    }
    return names;
  }
  static std::string SceneBlock(eGameEntity& entity) {
    return IoTests::Written([&](eSDLWriter& writer) { eSlicer::WriteSceneBlock(writer, entity); });
  }
  static void ReadSceneBlock(const std::string& text) {
    // A scene block has no braces around it. The added pair lets the check for the closing brace
    // show that the whole text was read, neither less nor more.
    IoTests::eTextReader reader("{" + text + "}");
    (*reader).ExpectBlockStart();
    eSlicer::ReadSceneBlock(*reader);
    (*reader).ExpectBlockEnd();
    reader->Close();
  }

  std::vector<tRef<eEntity>> kept_;
  std::vector<std::string> raised_;
  EntityTests::eGameServices services_;
};

TEST_F(Slicer, ACutBoneMovesUnderThePiecesBasisWithItsVolumesOnlyOnce) {
  const tRef<eGameEntity> tank = Tank();
  // Has to be taken before the cut, since afterwards the tank no longer has a gun bone to ask.
  const Vec3 gunAt = tank->GetSkeleton()->FindBone(eTag("gun"))->GetWorldMatrix().T;
  const tRef<eGameEntity> piece = eSlicer::Slice(*tank, eTag("turret"), "turret", eTag("torn"));
  ASSERT_TRUE(piece);
  EXPECT_FALSE(Has(*tank, "turret"));
  EXPECT_FALSE(Has(*tank, "gun"));
  EXPECT_TRUE(Has(*tank, "wheel"));
  eBone* turret = piece->GetSkeleton()->FindBone(eTag("turret"));
  ASSERT_NE(turret, nullptr);
  EXPECT_EQ(turret->GetParent()->GetTag().GetText(), "basis");
  // Where the gun stood in the world, it still stands.
  const Vec3 movedGun = piece->GetSkeleton()->FindBone(eTag("gun"))->GetWorldMatrix().T;
  EXPECT_NEAR(movedGun.x, gunAt.x, 1e-3f);
  EXPECT_NEAR(movedGun.y, gunAt.y, 1e-3f);
  EXPECT_NEAR(movedGun.z, gunAt.z, 1e-3f);
  EXPECT_EQ(Volumes(*piece), "turret@turret gun@gun");

  // No description here names a slicer. The cut itself adds one to the tank, holding the cut, and
  // one to the piece, holding the id of the tank.
  const eSlicer* record = dynamic_cast<eSlicer*>(tank->FindExtender(eTag("slicer")));
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->GetCuts().size(), 1u);
  EXPECT_EQ(record->GetCuts()[0].piece.Get(), piece.Get());
  const eSlicer* pieceRecord = dynamic_cast<eSlicer*>(piece->FindExtender(eTag("slicer")));
  ASSERT_NE(pieceRecord, nullptr);
  EXPECT_EQ(pieceRecord->GetSourceId(), tank->GetId());

  // Cutting it again finds nothing and says that it was cut already; a
  // hidden bone is not cut either, silently.
  const CoreTests::eWarnings warnings;
  EXPECT_FALSE(eSlicer::Slice(*tank, eTag("turret"), "turret", eTag()));
  EXPECT_EQ(warnings.Count("bone \"turret\" already cutted from entity"), 1u);
  // Disabling the bone is what hides it. The count of warnings below stays at 1, so this refusal
  // is silent, and no cut is recorded for it.
  tank->GetSkeleton()->FindBone(eTag("wheel"))->SetEnabled(false);
  EXPECT_FALSE(eSlicer::Slice(*tank, eTag("wheel"), "turret", eTag()));
  EXPECT_EQ(warnings.Lines().size(), 1u);
  EXPECT_EQ(record->GetCuts().size(), 1u);
}

TEST_F(Slicer, APieceWithoutBasisKeepsItsLookAndGetsOneSphere) {
  const tRef<eGameEntity> tank = Tank();
  const CoreTests::eWarnings warnings;
  // Without a basis the wheel has nothing to hang under. It still leaves the tank, but the piece
  // does not receive it.
  const tRef<eGameEntity> piece = eSlicer::Slice(*tank, eTag("wheel"), "lump", eTag());
  ASSERT_TRUE(piece);
  EXPECT_FALSE(Has(*tank, "wheel"));
  EXPECT_FALSE(Has(*piece, "wheel"));
  EXPECT_EQ(warnings.Count("bone \"basis\" not present in"), 1u);
  // The cut bone stayed behind: the sphere holds on to the piece's own bone.
  ASSERT_EQ(Volumes(*piece), "body@lump");
  const Entity::eVolume& body = *piece->GetVolumeSet().Volumes()[0];
  ASSERT_TRUE(body.GetGeneric().shape);
  EXPECT_EQ(body.GetGeneric().shape->GetShapeType(), TraceVolume::kSphere);
}

TEST_F(Slicer, APieceCutFromAMovingVehicleTakesItsVelocity) {
  const tRef<eGameEntity> tank = Tank();
  // The tank must be simulated first, as the velocity is set on its simulator's body.
  ASSERT_TRUE(tank->StartSimulation(0, "test"));
  tank->GetSimulator()->GetBody().SetVelocity(Vec3(0.3f, -0.1f, 0));
  const tRef<eGameEntity> piece = eSlicer::Slice(*tank, eTag("turret"), "turret", eTag());
  ASSERT_TRUE(piece);
  // Checked before the speeds, because the piece must be simulated itself for its velocity to
  // count.
  ASSERT_TRUE(piece->HasFlag(eGameEntity::FlagSimulated));
  EXPECT_FLOAT_EQ(piece->GetVelocity().x, 0.3f);
  EXPECT_FLOAT_EQ(piece->GetVelocity().y, -0.1f);
}

TEST_F(Slicer, TheSceneBlockRoundTripsAndCutsAgainWhenReadBack) {
  const tRef<eGameEntity> tank = Tank();
  // The name is given with a capital, while the event raised after loading carries it as "torn".
  const tRef<eGameEntity> piece = eSlicer::Slice(*tank, eTag("turret"), "turret", eTag("Torn"));
  ASSERT_TRUE(piece);
  const std::string written = SceneBlock(*tank);
  const std::string pieceWritten = SceneBlock(*piece);
  EXPECT_NE(written.find("\"turret\""), std::string::npos) << written;

  // The saved game read back: a fresh tank under the old id gets the
  // record, and its refresh cuts the bone onto the piece again.
  const uint16_t id = tank->GetId();
  // A create-only spawn is not registered with the scene, so the fresh tank gets its id and its
  // place in kept_ by hand.
  tRef<eEntity> reloaded = Entity::eSpawn().SetName("tank").SetCreateOnly().Spawn();
  reloaded->SetId(id);
  kept_[id - 1] = reloaded;
  auto& fresh = dynamic_cast<eGameEntity&>(*reloaded);
  // This spawn does register, so the new piece first gets an id of its own at the end of kept_. It
  // then takes over the slot and id of the old piece, which the saved cut refers to.
  const tRef<eGameEntity> freshPiece(dynamic_cast<eGameEntity*>(Entity::eSpawn().SetName("turret").Spawn().Get()));
  kept_[piece->GetId() - 1] = tRef<eEntity>(freshPiece.Get());
  freshPiece->SetId(piece->GetId());
  ReadSceneBlock(written);
  // Reading restores the record alone, and it writes out the same text at once. The bone is not
  // cut until the refresh.
  EXPECT_EQ(SceneBlock(fresh), written);
  fresh.SendExtenderEvent(Entity::eExtender::EventRefresh);
  EXPECT_FALSE(Has(fresh, "turret"));
  EXPECT_TRUE(Has(*freshPiece, "turret"));
  // The list holds this one entry, so the original cut raised nothing through this call. Only the
  // repeated one does.
  EXPECT_EQ(raised_,
            std::vector<std::string>{std::to_string(id) + " slice_load " + std::to_string(piece->GetId()) + " torn"});
  // A later refresh leaves the cut made.
  const CoreTests::eWarnings warnings;
  fresh.SendExtenderEvent(Entity::eExtender::EventRefresh);
  EXPECT_TRUE(warnings.Lines().empty());
  EXPECT_EQ(SceneBlock(fresh), written);
  // The piece's own block names where it came from only beside cuts.
  EXPECT_EQ(pieceWritten, std::to_string(piece->GetId()));
}

TEST_F(Slicer, ReadCutsWhosePieceOrBoneIsGone) {
  const tRef<eGameEntity> tank = Tank();
  const std::string id = std::to_string(tank->GetId());
  // No piece of that id: the bone only leaves the owner.
  ReadSceneBlock(id + R"( {"wheel" 999})");
  tank->SendExtenderEvent(Entity::eExtender::EventRefresh);
  EXPECT_FALSE(Has(*tank, "wheel"));

  // The piece is there but the owner lost the bone already.
  const tRef<eGameEntity> piece = Tank();
  const CoreTests::eWarnings warnings;
  // Both cuts name a bone the owner lacks. The wheel was there once and the sail never was, and
  // the warnings keep the two apart.
  ReadSceneBlock(id + R"( {"wheel" )" + std::to_string(piece->GetId()) + R"(} {"sail" )" +
                 std::to_string(piece->GetId()) + "}");
  tank->SendExtenderEvent(Entity::eExtender::EventRefresh);
  EXPECT_EQ(warnings.Count("bone \"wheel\" already cutted from entity"), 1u);
  EXPECT_EQ(warnings.Count("bone \"sail\" not found in entity"), 1u);
  EXPECT_TRUE(Has(*piece, "wheel"));
}

TEST_F(Slicer, ASceneBlockOfAnotherEntityIsSkipped) {
  tRef<eEntity> prop = Entity::eSpawn().SetName("prop").Spawn();
  ASSERT_TRUE(prop);
  const CoreTests::eWarnings warnings;
  // The number and the cut after the id must be read over as well, or the closing brace would not
  // come next in ReadSceneBlock.
  ReadSceneBlock(std::to_string(prop->GetId()) + R"( 4 {"prop" 2 "x"})");
  EXPECT_EQ(warnings.Count("Unsupported entity type for link " + std::to_string(prop->GetId())), 1u);
  // An id without an entity skips silently.
  ReadSceneBlock(R"(777 {"prop"})");
  EXPECT_EQ(warnings.Lines().size(), 1u);
}

}  // namespace
