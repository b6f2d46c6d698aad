// The cover entries that the scene, its files, the placer, the mission
// logic, the orders and the editor's cover manager declare, reached through
// their own service groups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/services.h"
#include "core/service.h"
#include "editor/mission/cover_record.h"
#include "editor/services.h"
#include "entity/placement/placement_services.h"
#include "mission/unit_services.h"
#include "cover/cover_scene.h"
#include "cover/cover_spot.h"
#include "scene/files/scene_file.h"
#include "scene/services.h"
#include "testsupport/io/text_data.h"

namespace {

TEST(CoverBindings, TheStandInReportNamesNoCoverEntryBuiltHere) {
  std::string report;
  for (const Core::eServiceGroup* group : Core::ReportedGroups()) report += Core::DescribeStandIns(*group) + "\n";
  for (const char* name : {"Cover::InitDatabase", "Cover::ReleaseDatabase", "Cover::BuildBase", "Cover::ClearBase",
                           "Cover::eBase::Read", "Cover::eBase::Write", "Cover::FindType",
                           "Cover::GetSceneCoverNames", "Cover::FillEditorList", "Cover::StoreEditorList",
                           "Cover::KindName"}) {
    EXPECT_EQ(report.find(name), std::string::npos) << name << " in\n" << report;
  }
}

TEST(CoverBindings, TheEntriesReachTheKindsTheSceneCoversAndTheReservations) {
  EXPECT_STREQ(SceneEditor::Services::Covers().kindName(3), "look_2way");
  EXPECT_STREQ(SceneEditor::Services::Covers().kindName(13), "???");
  EXPECT_EQ(Entity::CoverCalls().findCoverType("LOOK_2WAY"), 3);
  EXPECT_EQ(Entity::CoverCalls().findCoverType("nothing"), 0);

  // The scene file's block, read and written through the scene's entries.
  IoTests::eTextReader reader(R"({Covers {Sector {Name "b"} {Type "hide_stand"} {Position 5 6}} {Sector {Position 1 1}}})");
  reader->ExpectBlockStart();
  (void)reader->GetIdent();
  Scene::SceneFileCalls().readCovers(*reader);
  reader->ExpectBlockEnd();
  reader->Close();
  ASSERT_EQ(Cover::GetSceneCovers().size(), 2u);
  const std::string written = IoTests::Written([](eSDLWriter& writer) { Scene::SceneFileCalls().writeCovers(writer); });
  EXPECT_NE(written.find("hide_stand"), std::string::npos) << written;
  // The mission logic lists the named ones.
  const std::vector<eTag> names = Helper::CoverCalls().coverNames();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], eTag("B"));

  // The editor's store keeps what is worth storing; its fill lists them.
  Cover::eRecord bare;
  bare.flags = Cover::eRecord::kAutomatic;
  bare.entity = 3;
  Cover::eRecord named = bare;
  named.name = eTag("door");
  SceneEditor::Services::Covers().storeEditorList({bare, named, Cover::GetSceneCovers()[0]});
  ASSERT_EQ(Cover::GetSceneCovers().size(), 2u);
  EXPECT_EQ(Cover::GetSceneCovers()[0].name, eTag("door"));
  std::vector<Cover::eRecord> list;
  SceneEditor::Services::Covers().fillEditorList(list);
  // No scene: no edge covers; the placed cover stays, the automatic one's
  // entity is gone.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, eTag("b"));

  // The scene sets up and clears the covers and the reservations.
  Scene::PerceptionCalls().clearCoverBase();
  EXPECT_TRUE(Cover::GetSceneCovers().empty());
  Cover::InitReservations(Vec2(0, 0), Vec2(100, 100));
  Cover::eSpot spot;
  spot.Init(Vec2(50, 50), Cover::KindOpenLie);
  spot.Reserve(7);
  EXPECT_TRUE(Actor::CoverCalls().isSpotOccupied(Vec3(50, 50, 0), nullptr));
  spot.Release();
  EXPECT_FALSE(Actor::CoverCalls().isSpotOccupied(Vec3(50, 50, 0), nullptr));
  Scene::PerceptionCalls().releaseCoverDatabase();
  EXPECT_FALSE(Cover::IsTaken(Vec2(50, 50)));
}

}  // namespace
