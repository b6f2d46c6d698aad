#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "io/repository.h"
#include "math/frustum.h"
#include "mission/helper_block.h"
#include "mission/objects/zones.h"
#include "mission/tests/helper_block_text.h"
#include "mission/waypoints/waypoints.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/material/material.h"
#include "render/tests/text_fixture.h"
#include "render/text/text_labels.h"
#include "scene/terrain/territory.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"
#include "view/line_mesh.h"

namespace {

using Helper::eRemapableId;

// The editor's drawing on the recording device, with the text fixture's
// font for the names and a territory without terrain (heights 0).
class EditorDrawing : public RenderTests::eTextTest {
 protected:
  void SetUp() override {
    RenderTests::eTextTest::SetUp();
    // The sprites of the names draw with the sample folder's shaders; none
    // is compiled into the cache.
    RenderTests::Variable("r_cacheGeneratedShaders").SetBool(false);
    IO::Repository::MountFolder(std::string(std::getenv("KESTRAND_SOURCE_DIR")) + "/data/resource/shader/",
                                "resource/shader/");
    Render::InitText();
    Scene::CreateTerritory();
    lines_ = tRef<eLineMesh>(new eLineMesh(2000, -1), kAdoptRef);
    context_.Init(true);
  }
  void TearDown() override {
    lines_ = nullptr;
    Helper::eZones::Instance().Clear();
    Helper::eWaypoints::Instance().Clear();
    Scene::ReleaseTerritory();
    Render::ShutdownText();
    Render::eMaterial::DeviceNotify(false);
    RenderTests::eTextTest::TearDown();
  }
  static void Load(const std::string& text) { MissionTests::LoadHelperBlock(text); }
  int ZoneLines(const char* name) {
    lines_->Unlock();
    const int before = lines_->GetLineCount();
    Helper::eZones::Instance().Find(eRemapableId(name))->DrawEditor(context_, *lines_);
    return lines_->GetLineCount() - before;
  }

  const CoreTests::eSavedVariable caching_{RenderTests::Variable("r_cacheGeneratedShaders")};
  tRef<eLineMesh> lines_;
  Render::eContext context_;
};

TEST_F(EditorDrawing, ZoneOutlinesHaveTheirSegmentsAndEveryZoneItsName) {
  Load(R"({zone "circle" {Name "small"} {Radius 10}} {zone "circle" {Name "large"} {Radius 1000}}
          {zone "circle" {Name "mid"} {Radius 160}}
          {zone "poly" {Name "square"} {Point 0 0} {Point 0 80} {Point 80 80} {Point 80 0}}
          {zone "poly" {Name "dot"} {Point 5 5}})");
  EXPECT_EQ(ZoneLines("small"), 15) << "at least 15";
  EXPECT_EQ(ZoneLines("large"), 157) << "trunc(1000 x 2 pi / 40)";
  EXPECT_EQ(ZoneLines("mid"), 25);
  // Four sides of a corner's square per point, and a dot every 40 units.
  EXPECT_EQ(ZoneLines("square"), 4 * 4 + 4 * 2);
  EXPECT_EQ(ZoneLines("dot"), 4);
  EXPECT_EQ(Render::GetTextLabelCount(), 5u);
}

TEST_F(EditorDrawing, SelectedWaypointsInViewDrawTheirNamesOffsetsAndArrows) {
  Load(R"({waypoints {"a" {position 0 0 0} {offsetz 40} {transition "b"}} {"b" {position 100 0 0} {transition "a"}}
                     {"c" {position 0 100 0} {offsetz 0.4} {transition "a"}} {"far" {position 0 0 0} {transition "c"}}})");
  Helper::eWaypoints& waypoints = Helper::eWaypoints::Instance();
  std::vector<Helper::eWaypoint*> selected{Helper::eWaypoint::Find(eRemapableId("a")),
                                           Helper::eWaypoint::Find(eRemapableId("c"))};
  waypoints.MarkSelected(selected);

  // A view that holds everything.
  eCamera camera;
  camera.SetDistance(5000.0f);
  lines_->Unlock();
  waypoints.DrawInto(context_, *lines_, camera.GetFrustum());
  // a's offset line (c's 0.4 is not shown); the arrows a->b, b->a, c->a and
  // far->c (which touches c): a line each, and two barbs of 30 / 2 when
  // the target was drawn (b was not: its picking radius is still 0).
  const int first = lines_->GetLineCount();
  EXPECT_EQ(first, 1 + 1 + 3 + 3 + 3);
  EXPECT_EQ(Render::GetTextLabelCount(), 2u);
}

}  // namespace
