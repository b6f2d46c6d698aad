// The waypoint mode's tests: a mission world (no terrain, every height 0)
// with the scene camera looking at the origin, the mouse and the keyboard's
// modifiers answered by the test, and the ground under a pixel found on the
// camera's ray at height 0.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/eventable.h"
#include "device/input_event.h"
#include "editor/control/pick_point.h"
#include "editor/mission/waypoint_manager.h"
#include "gui/device_state.h"
#include "mission/tests/mission_actor_fixture.h"
#include "mission/waypoints/waypoint.h"
#include "mission/waypoints/waypoints.h"
#include "render/camera.h"
#include "render/tests/camera_guards.h"

namespace EditorTests {

class eWaypointWorld : public MissionTests::eMissionWorld {
 protected:
  using eManager = SceneEditor::eWaypointManager;

  void SetUp() override {
    MissionTests::eMissionWorld::SetUp();
    eCamera& camera = eCamera::Perspective();
    camera.SetViewport(Vec2(640.0f, 480.0f));
    camera.SetPosition(Vec3(0.0f, 0.0f, 0.0f));
    camera.Update("test");
    reads_.mousePosition = [this] { return mouse_; };
    reads_.keyModifiers = [this] { return modifiers_; };
    GUI::SetDeviceReadsForTests(&reads_);
    Scene::SetPickForTests([](const tPoint2<int>& pixel, Vec3& out) {
      const Vec3 view = Scene::PixelToView(pixel);
      out = eCamera::Perspective().Unproject(Vec2(view.x, view.y), 0.0f);
      return true;
    });
  }
  void TearDown() override {
    Scene::SetPickForTests(nullptr);
    GUI::SetDeviceReadsForTests(nullptr);
    MissionTests::eMissionWorld::TearDown();
  }

  static Helper::eWaypoints& Waypoints() { return Helper::eWaypoints::Instance(); }
  static Vec3 Ground(int x, int y) {
    Vec3 out;
    EXPECT_TRUE(Scene::PickPoint(tPoint2<int>(x, y), out));
    return out;
  }
  // A waypoint at the ground under the pixel.
  static Helper::eWaypoint* At(int x, int y) {
    Helper::eWaypoint* waypoint = Waypoints().Create();
    waypoint->MoveTo(Ground(x, y));
    return waypoint;
  }
  static Helper::eWaypoint* At(const Vec3& position) {
    Helper::eWaypoint* waypoint = Waypoints().Create();
    waypoint->MoveTo(position);
    return waypoint;
  }
  static void LinkTo(Helper::eWaypoint* from, const Helper::eWaypoint* to) {
    Helper::eWaypointLink link;
    link.target = to->GetWaypointName();
    from->AddLink(link);
  }
  static void LinkTo(Helper::eWaypoint* from, const char* name) {
    Helper::eWaypointLink link;
    link.target = Helper::eRemapableId(name);
    from->AddLink(link);
  }
  static std::vector<std::string> Targets(const Helper::eWaypoint* waypoint) {
    std::vector<std::string> out;
    for (const Helper::eWaypointLink& link : waypoint->GetLinks()) out.push_back(link.target.GetText());
    return out;
  }
  static std::string NameOf(const Helper::eWaypoint* waypoint) { return waypoint->GetWaypointName().GetText(); }

  void Move(int x, int y) {
    mouse_ = tPoint2<int>(x, y);
    mode_.OnMouseMove(mouse_);
  }
  bool Down(int32_t key, uint32_t modifiers = 0) {
    modifiers_ = modifiers;
    Device::Input::eInputEvent event;
    event.key = key;
    event.modifiers = modifiers;
    const bool handled = mode_.OnInputDown(event);
    modifiers_ = 0;
    return handled;
  }
  void Up(int32_t key, uint32_t modifiers = 0) {
    Device::Input::eInputEvent event;
    event.key = key;
    event.modifiers = modifiers;
    (void)mode_.OnInputUp(event);
  }
  // A press and release where the mouse is.
  void Click(int32_t key, int x, int y, uint32_t modifiers = 0) {
    mouse_ = tPoint2<int>(x, y);
    (void)Down(key, modifiers);
    Up(key, modifiers);
  }
  std::vector<std::string> SelectedNames() {
    std::vector<std::string> out;
    for (const Helper::eWaypoint* waypoint : mode_.Selection().GetWaypoints()) out.push_back(NameOf(waypoint));
    return out;
  }

  // The set-up sets only some of the scene camera's values, and picks
  // through it.
  const RenderTests::eFreshPerspective camera_;
  GUI::eDeviceReads reads_;
  tPoint2<int> mouse_{320, 240};
  uint32_t modifiers_ = 0;
  eManager mode_;
};

}  // namespace EditorTests
