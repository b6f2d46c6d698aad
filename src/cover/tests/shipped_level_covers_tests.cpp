// The sample level's covers as the program opens the level for editing
// (the command line's "-edit valley:patrol" from the sample game folder):
// the mission's Covers block holds the designer's one named cover beside
// the west hut, the huts give edge covers of their own, and saving the
// mission writes the file back as it is shipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cover/cover_request.h"
#include "cover/cover_scene.h"
#include "cover/cover_spot.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "io/sdl_writer.h"
#include "render/camera.h"
#include "render/haze.h"
#include "render/lights.h"
#include "render/video_settings.h"
#include "render/tests/render_fixture.h"
#include "scene/files/scene_file.h"
#include "scene/files/scene_manager.h"
#include "scene/id_registries.h"
#include "scene/scene_record.h"
#include "scene/scene_object.h"
#include "scene/tests/level_opening.h"
#include "startup/services.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/io/text_data.h"

namespace ShippedLevelCoversTests {
namespace {

class ShippedLevelCovers : public RenderTests::eRenderTest {
 protected:
  void SetUp() override {
    RenderTests::eRenderTest::SetUp();
    if (HasFatalFailure()) return;
    IO::Repository::Clear();
    ASSERT_TRUE(workingFolder_.Enter(KESTRAND_SAMPLE_DATA));
    IO::MountResources("", -1);
    eRegistry::LoadFile(eRegistry::kFileName);
    Startup::Entities().loadMaterials();
    SceneTests::OpenLevelForEditing("valley:patrol");
    ASSERT_NE(Scene::GetCurrent(), nullptr) << log_.Content();
  }
  void TearDown() override {
    SceneTests::CloseLevel();
    Entity::Raw::eDescs::Clear(true);
    Startup::Entities().clearMaterials();
    Startup::Editor().clearCatalogue();
    Startup::Rendering().clearTextureAliases();
    Startup::Scene().clearEnvironment();
    Startup::Scene().clearGrass();
    Startup::Interaction().clear();
    Startup::Rendering().clearTextureMap();
    eRegistry::GetRoot().Clear();
    IO::Repository::Clear();
    // What the level's environment and the start's aim set goes back, for
    // the drawing tests after these.
    Render::VideoSettings() = savedSettings_;
    Render::GetHaze() = savedHaze_;
    Render::InitLights();
    for (size_t i = 0; i < 4; ++i) Cameras()[i]->Assign(savedCameras_[i]);
    RenderTests::eRenderTest::TearDown();
  }
  static std::array<eCamera*, 4> Cameras() {
    return {&eCamera::Preview(), &eCamera::Parallel(), &eCamera::Perspective(), &eCamera::ShadowMap()};
  }

  static std::string Shipped(const char* name) {
    std::ifstream in(std::string(KESTRAND_SAMPLE_DATA) + "/resource/" + name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }

  // The flags of a mission's save in the editor.
  static constexpr uint32_t kMissionSaveFlags = 15;

  const Render::eHaze savedHaze_ = Render::GetHaze();
  const Render::eVideoSettings savedSettings_ = Render::VideoSettings();
  const std::array<eCamera, 4> savedCameras_ = {eCamera::Preview(), eCamera::Parallel(), eCamera::Perspective(),
                                                eCamera::ShadowMap()};
  CoreTests::eFreshLog log_;
  IoTests::eWorkingFolder workingFolder_;
};

TEST_F(ShippedLevelCovers, TheMissionHoldsTheNamedCoverBesideTheWestHut) {
  const std::vector<Cover::eRecord>& covers = Cover::GetSceneCovers();
  ASSERT_EQ(covers.size(), 1u);
  const Cover::eRecord* cover = Cover::FindSceneCover(eTag("behind_the_west_hut"));
  ASSERT_NE(cover, nullptr);
  EXPECT_FALSE(cover->IsAutomatic());
  EXPECT_FALSE(cover->IsOff());
  EXPECT_EQ(cover->GetKind(), Cover::GetKindByName("hide_stand"));
  EXPECT_NEAR(cover->x, 560.0f, 1e-3f);
  EXPECT_NEAR(cover->y, 610.0f, 1e-3f);
  for (const char* warning : {"warning", "Warning"}) {
    EXPECT_EQ(log_.Content().find(warning), std::string::npos) << log_.Content();
  }
}

TEST_F(ShippedLevelCovers, EachHutGivesEdgeCoversAlongItsFourWalls) {
  for (const uint16_t id : {uint16_t{0x10}, uint16_t{0x11}}) {
    const auto* hut = dynamic_cast<const eGameEntity*>(Scene::FindEntity(id));
    ASSERT_NE(hut, nullptr) << id;
    Cover::eEntityRequest request(nullptr, hut);
    ASSERT_TRUE(request.AddEntityCovers()) << id;
    // Five spots along each 40-unit face and seven along each 60-unit one,
    // in two rows, all outside the 60 x 40 walls.
    EXPECT_EQ(request.results.size(), 24u) << id;
    const Vec3 at = Scene::FindEntity(id)->GetPosition();
    for (const Cover::eSpot& spot : request.results) {
      const float outside = std::max(std::fabs(spot.position.x - at.x) - 30.0f, std::fabs(spot.position.y - at.y) - 20.0f);
      EXPECT_GE(outside, 6.99f) << id << " at " << spot.position.x << ", " << spot.position.y;
      EXPECT_NE(spot.kind, Cover::KindNone);
    }
  }
}

// The mission's Covers block: from its line to the line that closes it.
std::string CoversBlockOf(const std::string& text) {
  const size_t start = text.find("\t{Covers ");
  if (start == std::string::npos) return {};
  const size_t end = text.find("\r\n\t}\r\n", start);
  return end == std::string::npos ? text.substr(start) : text.substr(start, end + 5 - start);
}

TEST_F(ShippedLevelCovers, SavingTheMissionWritesItsCoversBlockBackAsShipped) {
  Scene::Record().saveFlags = kMissionSaveFlags;
  const std::string written = IoTests::Written(
      [](eSDLWriter& writer) { Scene::WriteSceneFile(writer, "mission", *Scene::GetCurrent(), &eScene::WriteMission); });
  Scene::Record().saveFlags = 0;
  const std::string shipped = CoversBlockOf(Shipped("map/valley/patrol.mi"));
  ASSERT_NE(shipped.find("behind_the_west_hut"), std::string::npos);
  EXPECT_EQ(CoversBlockOf(written), shipped);
}

// The level's cover, written into the shipped mission after the level's
// builder (in the actors' tests, below the cover library, where the block is
// not kept) has written the level:
//   build/src/cover/cover_tests --gtest_also_run_disabled_tests
//     --gtest_filter=ShippedLevelCovers.DISABLED_WriteTheLevelsCoverAgain (one line)
TEST_F(ShippedLevelCovers, DISABLED_WriteTheLevelsCoverAgain) {
  Cover::eRecord cover;
  cover.name = eTag("behind_the_west_hut");
  cover.SetKind(Cover::GetKindByName("hide_stand"));
  cover.x = 560.0f;
  cover.y = 610.0f;
  Cover::SetOrientation(cover, Vec2(1.0f, 0.0f));
  Cover::SetSceneCovers({cover});
  Scene::GetManager()->SaveMission("");
}

}  // namespace
}  // namespace ShippedLevelCoversTests
