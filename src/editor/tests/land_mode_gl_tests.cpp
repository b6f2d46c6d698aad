// The terrain mode over the sample game folder's level "valley" (its map
// alone, as `-edit valley` opens it), drawn as the program draws a
// frame on the OpenGL back end (SDL's offscreen driver) and read back: the
// height bar's heightmap overlay lies on the ground, a grass stroke adds
// tufts inside the brush and takes none away outside it, and the brush
// ring follows the mouse, also after a stroke. Skipped where no OpenGL
// context can be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/eventable.h"
#include "device/render_services.h"
#include "device/window_system.h"
#include "editor/control/pick_point.h"
#include "editor/control/scene_control.h"
#include "editor/control/scene_view.h"
#include "editor/land/grass_tool.h"
#include "editor/land/grass_tool_bar.h"
#include "editor/land/height_tool_bar.h"
#include "editor/land/land_context.h"
#include "editor/land/land_editor.h"
#include "entity/files/descriptions.h"
#include "gui/desktop.h"
#include "gui/device_state.h"
#include "gui/dialog_factory.h"
#include "gui/dispatch_stack.h"
#include "gui/event_queue.h"
#include "gui/hit_mask.h"
#include "gui/input_root.h"
#include "gui/skins.h"
#include "gui/widgets/checkbox.h"
#include "io/key_tree.h"
#include "platform/window/virtual_window_system.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/haze.h"
#include "render/lights.h"
#include "render/material/material.h"
#include "render/sprite/sprite_mesh.h"
#include "render/tests/gl_render_fixture.h"
#include "render/video_options.h"
#include "render/video_settings.h"
#include "scene/tests/level_opening.h"
#include "scene/grass/grass.h"
#include "scene/scene_object.h"
#include "scene/terrain/heightmap.h"
#include "startup/command_line.h"
#include "startup/core_init.h"
#include "startup/services.h"
#include "testsupport/core/log_capture.h"

namespace LandModeGlTests {

namespace {

using SceneEditor::eLandEditor;

constexpr uint32_t kSize = 256;

int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

bool Differ(uint32_t a, uint32_t b) {
  for (const int shift : {0, 8, 16}) {
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > 8) return true;
  }
  return false;
}

class LandModeGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    Render::InitMainContext();
    Render::CreateCommonSpriteMesh();
    // The folder's key tree, its skin and the cameras as the start-up makes
    // them, then the screen mode's size.
    eRegistry::LoadFile(eRegistry::kFileName);
    eEvent loaded;
    loaded.id = Core::kEventRegistryLoaded;
    eEvent::Send(loaded);
    GUI::SetDefaultSkin();
    for (eCamera* camera : Cameras()) camera->Assign(eCamera());
    Startup::Rendering().initCameras();
    Device::Services::Render().setViewportSize(kSize, kSize);
    Render::ApplyGrassOption();
    Device::SetWindowSystem(std::make_unique<Platform::Window::eVirtualWindowSystem>());
    reads_.screenSize = [] { return tPoint2<int>(kSize, kSize); };
    reads_.mousePosition = [this] { return mouse_; };
    reads_.mainWindowActive = [] { return false; };
    reads_.keyModifiers = [] { return 0u; };
    reads_.mouseButtons = [] { return 0u; };
    GUI::SetDeviceReadsForTests(&reads_);
    desktop_ = static_cast<GUI::eDesktop*>(GUI::CreateDialog("desktop", nullptr));
    GUI::SetDesktop(desktop_);
    desktop_->Resize(kSize, kSize);
    // The hit volumes' materials, which the mission's data brings: a volume
    // naming one the table lacks keeps its entity from spawning.
    Startup::Entities().loadMaterials();
    SceneTests::OpenLevelForEditing("valley");
    ASSERT_NE(Scene::GetCurrent(), nullptr) << log_.Content();
    // The scene view fills the screen, as the editor page's does.
    view_ = std::make_unique<eSceneView>();
    view_->SetSize(static_cast<int32_t>(kSize), static_cast<int32_t>(kSize));
    // The editor opens in another mode and draws the level before the
    // designer turns to the terrain mode.
    (void)Frame();
    eSceneControl::SetCurrent(eLandEditor::kModeName);
    editor_ = dynamic_cast<eLandEditor*>(eSceneControl::Current());
    ASSERT_NE(editor_, nullptr);
    ASSERT_TRUE(SceneEditor::LandContext().IsBound());
  }
  void TearDown() override {
    if (!direct3d_) return;
    eSceneControl::SetCurrent(eTag());
    eSceneControl::Remove(eTag(eLandEditor::kModeName));
    view_.reset();
    GUI::ClearDispatchStack();
    GUI::DestroyDeferredDialogs();
    if (desktop_) desktop_->Destroy();
    GUI::SetDesktop(nullptr);
    GUI::ClearEvents();
    GUI::ClearHitMasks();
    SceneTests::CloseLevel();
    SceneEditor::LandContext().Clear();
    GUI::SetDeviceReadsForTests(nullptr);
    Device::SetWindowSystem(nullptr);
    Entity::Raw::eDescs::Clear(true);
    Startup::Entities().clearMaterials();
    // What the level loaded goes with the rest of the game data, the common
    // textures while their device is open.
    Startup::Rendering().clearTextureAliases();
    Startup::Scene().clearEnvironment();
    Startup::Scene().clearGrass();
    // A test that showed the grass bar leaves the grass drawn for editing.
    Scene::Grass::SetEditingView(false);
    Startup::Interaction().clear();
    Startup::Rendering().clearTextureMap();
    Render::VideoSettings() = savedSettings_;
    Render::GetMainContext().Destroy();
    Render::ReleaseCommonSpriteMesh();
    Render::GetHaze() = savedHaze_;
    Render::InitLights();
    eRegistry::GetRoot().Clear();
    for (size_t i = 0; i < 4; ++i) Cameras()[i]->Assign(savedCameras_[i]);
    CloseGlDevice();
  }
  static std::array<eCamera*, 4> Cameras() {
    return {&eCamera::Preview(), &eCamera::Parallel(), &eCamera::Perspective(), &eCamera::ShadowMap()};
  }
  // One frame as the program draws it: the scene, then the current mode's
  // drawing (the brush ring).
  std::vector<uint32_t> Frame() {
    Scene::GetCurrent()->Draw(Render::GetMainContext());
    if (editor_) editor_->OnFrame(Render::GetMainContext());
    Render::DrawFrame();
    return D3D9Tests::BackBufferPixels(*device_, kSize, kSize);
  }
  static uint32_t At(const std::vector<uint32_t>& frame, const tPoint2<int>& p) {
    return frame[static_cast<size_t>(p.y) * kSize + static_cast<size_t>(p.x)] | 0xFF000000u;
  }
  static bool OnScreen(const tPoint2<int>& p) {
    return p.x >= 2 && p.y >= 2 && p.x < static_cast<int>(kSize) - 2 && p.y < static_cast<int>(kSize) - 2;
  }
  // The map's own ground at a point (its heightmap, not the territory's).
  Vec3 OnGround(float x, float y) const {
    Vec3 at(x, y, 0.0f);
    at.z = editor_->GetLandHeight(at);
    return at;
  }
  // Looks down at the ground point from the south, from `distance` units.
  static void LookAt(const Vec3& target, float distance) {
    eCamera::Perspective().SetLookAt(Vec3(target.x, target.y - 0.5f * distance, target.z + 0.87f * distance), target,
                                     0.0f, false);
  }

  CoreTests::eFreshLog log_;
  // What the start-up says while the level loads.
  const CoreTests::eWarnings warnings_;
  const Render::eHaze savedHaze_ = Render::GetHaze();
  const Render::eVideoSettings savedSettings_ = Render::VideoSettings();
  const std::array<eCamera, 4> savedCameras_ = {eCamera::Preview(), eCamera::Parallel(), eCamera::Perspective(),
                                                eCamera::ShadowMap()};
  GUI::eDeviceReads reads_;
  tPoint2<int> mouse_{static_cast<int>(kSize) / 2, static_cast<int>(kSize) / 2};
  GUI::eDesktop* desktop_ = nullptr;
  std::unique_ptr<eSceneView> view_;
  eLandEditor* editor_ = nullptr;
};

// Checked, the height bar's "heightmap" box lays the heightmap's grid over
// the ground: the frame changes where the grid's nodes lie on the map's
// ground and stays as it was in the middle of its cells.
TEST_F(LandModeGl, TheHeightmapOverlayLiesOnTheGround) {
  if (!Opened()) return;
  auto* bar = dynamic_cast<SceneEditor::eLE_HeightToolBar*>(GUI::CreateDialog("se_le_height", desktop_));
  ASSERT_NE(bar, nullptr);
  editor_->RaiseUpdate(1 << eLandEditor::kToolHeight, eLandEditor::kCodeBarShown);
  const Vec3 middle = OnGround(645.0f, 645.0f);
  LookAt(middle, 300.0f);
  const std::vector<uint32_t> bare = Frame();
  bar->overlay->state = eCheckbox::kChecked;
  bar->overlay->OnStateChanged();
  const std::vector<uint32_t> overlaid = Frame();

  // The ground's heightmap: 10-unit cells from the origin.
  const eHeightmap* ground = SceneEditor::LandContext().GetHeightmap();
  ASSERT_NE(ground, nullptr);
  const float cell = static_cast<float>(ground->GetLevel(0).cellSize);
  int nodes = 0, nodesDrawn = 0, centres = 0, centresKept = 0;
  for (float y = middle.y - 60.0f; y <= middle.y + 60.0f; y += cell) {
    for (float x = middle.x - 60.0f; x <= middle.x + 60.0f; x += cell) {
      const float nx = std::floor(x / cell) * cell - ground->offset.x;
      const float ny = std::floor(y / cell) * cell - ground->offset.y;
      Vec3 node = OnGround(nx, ny);
      node.z += 1.5f;
      const tPoint2<int> p = Scene::WorldToPixel(node);
      const tPoint2<int> c = Scene::WorldToPixel(OnGround(nx + cell / 2, ny + cell / 2));
      if (!OnScreen(p) || !OnScreen(c)) continue;
      ++nodes;
      bool drawn = false;
      for (int dy = -1; dy <= 1 && !drawn; ++dy) {
        for (int dx = -1; dx <= 1 && !drawn; ++dx) {
          const tPoint2<int> q(p.x + dx, p.y + dy);
          drawn = Differ(At(bare, q), At(overlaid, q));
        }
      }
      nodesDrawn += drawn ? 1 : 0;
      ++centres;
      centresKept += Differ(At(bare, c), At(overlaid, c)) ? 0 : 1;
    }
  }
  ASSERT_GT(nodes, 50);
  EXPECT_GT(nodesDrawn, nodes * 9 / 10) << nodesDrawn << " of " << nodes << " nodes";
  EXPECT_GT(centresKept, centres * 8 / 10) << centresKept << " of " << centres << " cell middles";
}

// A left-button stroke of the grass tool plants tufts in cells whose
// middle lies inside the brush's circle and in no other cell; drawn, the
// frame gains tufts inside the ring's reach on the screen and is the same
// outside it, where the grass around the stroke stands as before.
TEST_F(LandModeGl, AGrassStrokeAddsTuftsInsideTheRingAndRemovesNoneOutside) {
  if (!Opened()) return;
  // The bar shown, as choosing the tool shows it: the grass is drawn for
  // editing and its first pattern, the meadow, is the brush's.
  auto* bar = dynamic_cast<SceneEditor::eLE_GrassToolBar*>(GUI::CreateDialog("se_le_grass", desktop_));
  ASSERT_NE(bar, nullptr);
  editor_->SelectTool(eLandEditor::kToolGrass);
  editor_->RaiseUpdate(1 << eLandEditor::kToolGrass, eLandEditor::kCodeBarShown);
  auto& tool = *static_cast<SceneEditor::eLE_GrassTool*>(editor_->GetCurrentTool());
  ASSERT_EQ(tool.pattern, 0);
  const float r = tool.radius;
  Scene::Grass::eManager* grass = tool.GetGrass();
  ASSERT_NE(grass, nullptr);
  const float s = grass->GetCellSize();

  // The stroke's place: where most grass stands just outside the brush and
  // little inside it.
  const auto grassWithin = [grass](const Vec2& c, float from, float to) {
    int count = 0;
    for (int32_t y = grass->GetGrid().y0; y < grass->GetGrid().y1; ++y) {
      for (int32_t x = grass->GetGrid().x0; x < grass->GetGrid().x1; ++x) {
        const Vec3 m = grass->GetCellCentre(x, y);
        const float d = std::hypot(m.x - c.x, m.y - c.y);
        if (d >= from && d < to && (grass->GetCell(x, y) & Scene::Grass::kHasGrass)) ++count;
      }
    }
    return count;
  };
  Vec2 place(0, 0);
  int best = -1;
  for (float y = 200; y <= 1080; y += 40) {
    for (float x = 200; x <= 1080; x += 40) {
      const int around = grassWithin(Vec2(x, y), r + 20, r + 120) - 4 * grassWithin(Vec2(x, y), 0, r);
      if (around > best) {
        best = around;
        place = Vec2(x, y);
      }
    }
  }
  ASSERT_GT(grassWithin(place, r + 20, r + 120), 20);
  const Vec3 target = OnGround(place.x, place.y);
  LookAt(target, 800.0f);
  const Scene::Grass::eCellRect grid = grass->GetGrid();
  std::vector<uint32_t> cellsBefore;
  for (int32_t y = grid.y0; y < grid.y1; ++y) {
    for (int32_t x = grid.x0; x < grid.x1; ++x) cellsBefore.push_back(grass->GetCell(x, y));
  }

  // The frames leave the ring out (the mouse is off the view); the stroke
  // is a click with the mouse over the place.
  mouse_ = tPoint2<int>(-10, -10);
  const std::vector<uint32_t> before = Frame();
  mouse_ = Scene::WorldToPixel(target);
  eSceneControl::eInputEvent press;
  press.key = eLandEditor::kLeftButton;
  press.flags = eSceneControl::eInputEvent::kPress;
  editor_->OnInputDown(press);
  const Vec3 centre = editor_->GetLastStepPoint();
  press.flags = eSceneControl::eInputEvent::kRelease;
  editor_->OnInputUp(press);
  EXPECT_LT(std::hypot(centre.x - target.x, centre.y - target.y), s) << "the ground under the mouse";
  mouse_ = tPoint2<int>(-10, -10);
  const std::vector<uint32_t> after = Frame();

  // The cells: planted only where the cell's middle lies inside the circle.
  std::vector<std::pair<int32_t, int32_t>> planted;
  for (int32_t y = grid.y0; y < grid.y1; ++y) {
    for (int32_t x = grid.x0; x < grid.x1; ++x) {
      const size_t i =
          static_cast<size_t>(x - grid.x0) + static_cast<size_t>(y - grid.y0) * static_cast<size_t>(grid.x1 - grid.x0);
      if (grass->GetCell(x, y) == cellsBefore[i]) continue;
      const Vec3 m = grass->GetCellCentre(x, y);
      EXPECT_LT(std::hypot(m.x - centre.x, m.y - centre.y), r) << "cell " << x << ", " << y;
      EXPECT_TRUE(grass->GetCell(x, y) & Scene::Grass::kHasGrass) << "cell " << x << ", " << y;
      if (!(cellsBefore[i] & Scene::Grass::kHasGrass)) planted.emplace_back(x, y);
    }
  }
  ASSERT_GT(planted.size(), 5u);

  // The ring's reach on the screen: the circle grown by a tuft's half width
  // (4 units) from the ground to a tuft's height (12 units) above it, and a
  // pixel more.
  Rect reach(kSize, kSize, -1, -1);
  for (int i = 0; i < 64; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / 64.0f;
    const Vec3 rim = OnGround(centre.x + (r + 6.0f) * std::cos(a), centre.y + (r + 6.0f) * std::sin(a));
    for (const float up : {-1.0f, 14.0f}) {
      const tPoint2<int> p = Scene::WorldToPixel(Vec3(rim.x, rim.y, rim.z + up));
      reach = Rect(std::min(reach.left, p.x - 2), std::min(reach.top, p.y - 2), std::max(reach.right, p.x + 3),
                   std::max(reach.bottom, p.y + 3));
    }
  }
  int outside = 0, changedOutside = 0;
  for (int y = 0; y < static_cast<int>(kSize); ++y) {
    for (int x = 0; x < static_cast<int>(kSize); ++x) {
      if (x >= reach.left && x < reach.right && y >= reach.top && y < reach.bottom) continue;
      ++outside;
      changedOutside += Differ(At(before, {x, y}), At(after, {x, y})) ? 1 : 0;
    }
  }
  ASSERT_GT(outside, static_cast<int>(kSize * kSize / 3)) << "the ring's reach leaves most of the frame";
  EXPECT_EQ(changedOutside, 0) << "of " << outside << " pixels outside the ring's reach";
  // Inside: the new tufts show where they stand.
  size_t shown = 0;
  for (const auto& [x, y] : planted) {
    const Vec3 m = grass->GetCellCentre(x, y);
    const Vec3 ground = OnGround(m.x, m.y);
    const tPoint2<int> p = Scene::WorldToPixel(Vec3(ground.x, ground.y, ground.z + 6.0f));
    if (!OnScreen(p)) continue;
    bool differs = false;
    for (int dy = -2; dy <= 2 && !differs; ++dy) {
      for (int dx = -2; dx <= 2 && !differs; ++dx)
        differs = Differ(At(before, {p.x + dx, p.y + dy}), At(after, {p.x + dx, p.y + dy}));
    }
    shown += differs ? 1 : 0;
  }
  EXPECT_GT(shown, planted.size() * 7 / 10) << shown << " of " << planted.size() << " new tufts";
}

// The brush ring stands around the ground under the mouse, and follows the
// mouse after a stroke: a frame shows the shipped ring pictures (yellow) on
// the circle of the brush's radius around the new place and none on the
// circle around the stroke's.
TEST_F(LandModeGl, TheBrushRingFollowsTheMouseAfterAStroke) {
  if (!Opened()) return;
  const float r = editor_->GetCurrentTool()->radius;
  const Vec3 middle = OnGround(640.0f, 640.0f);
  LookAt(middle, 1100.0f);
  const Vec3 first = OnGround(middle.x - 130.0f, middle.y - 40.0f);
  const Vec3 second = OnGround(middle.x + 130.0f, middle.y + 60.0f);
  const auto yellowNear = [](const std::vector<uint32_t>& frame, const Vec3& at) {
    const tPoint2<int> p = Scene::WorldToPixel(at);
    for (int dy = -3; dy <= 3; ++dy) {
      for (int dx = -3; dx <= 3; ++dx) {
        const tPoint2<int> q(p.x + dx, p.y + dy);
        if (!OnScreen(q)) continue;
        const uint32_t c = At(frame, q);
        if (Channel(c, 16) > 0xC0 && Channel(c, 8) > 0xC0 && Channel(c, 0) < 0x60) return true;
      }
    }
    return false;
  };
  // How many of the ring's pictures around a point the frame shows, the
  // ring as it was drawn (its first picture at the phase before the frame).
  const auto ringShown = [&](const std::vector<uint32_t>& frame, const Vec3& centre, float phase) {
    const int count = static_cast<int>(std::trunc(6.2831853f * r * 0.05f));
    int shown = 0;
    for (int i = 0; i < count; ++i) {
      const float a = phase + static_cast<float>(i) * 6.2831853f / static_cast<float>(count);
      shown += yellowNear(frame, OnGround(centre.x + r * std::cos(a), centre.y + r * std::sin(a))) ? 1 : 0;
    }
    return std::pair(shown, count);
  };

  mouse_ = Scene::WorldToPixel(first);
  float phase = eLandEditor::GetOutlinePhase();
  std::vector<uint32_t> frame = Frame();
  auto [shown, count] = ringShown(frame, first, phase);
  EXPECT_GT(shown, count * 8 / 10) << shown << " of " << count << " around the mouse";

  // A stroke of the height tool there: press, a step, release.
  eSceneControl::eInputEvent press;
  press.key = eLandEditor::kLeftButton;
  press.flags = eSceneControl::eInputEvent::kPress;
  editor_->OnInputDown(press);
  mouse_ = tPoint2<int>(mouse_.x + 2, mouse_.y);
  editor_->OnMouseMove(mouse_);
  press.flags = eSceneControl::eInputEvent::kRelease;
  editor_->OnInputUp(press);
  ASSERT_EQ(editor_->GetDragState(), 0);

  mouse_ = Scene::WorldToPixel(second);
  phase = eLandEditor::GetOutlinePhase();
  frame = Frame();
  std::tie(shown, count) = ringShown(frame, second, phase);
  EXPECT_GT(shown, count * 8 / 10) << shown << " of " << count << " around the mouse's new place";
  std::tie(shown, count) = ringShown(frame, first, phase);
  EXPECT_EQ(shown, 0) << "around the stroke's place";
}

}  // namespace

}  // namespace LandModeGlTests
