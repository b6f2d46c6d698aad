// The entity mode over the sample level as the program opens it: the
// command line's "-edit valley:patrol" from the sample game folder, opened
// as the start flow opens it, drawn by the frame on the OpenGL
// back end and read back. The camera looks north over the two huts (0x10 at
// (600, 610), 0x11 at (700, 720)) from close by; the mouse is a desktop
// pixel of the 256 x 256 picture.
//
// What is checked: the catalogue lists the shipped descriptions and a click
// with one chosen places it; a click on a hut selects it and a left drag
// draws its band; a hut moved by any of the mode's ways, by its properties
// or by an undo is drawn where it went in the very next frame (game time
// standing still) and nowhere else, also after it has rested and its mesh
// has gone back into the mesh groups; a hidden hut is gone and shown again
// is back. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/game_time.h"
#include "dda/path.h"
#include "dda/server.h"
#include "dda/value.h"
#include "device/input_event.h"
#include "device/render_services.h"
#include "editor/browser/entity_tree.h"
#include "editor/complex_editor_bar.h"
#include "editor/control/pick_point.h"
#include "editor/entities/entity_manager.h"
#include "editor/history.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "gui/device_state.h"
#include "io/key_tree.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/haze.h"
#include "render/lights.h"
#include "render/tests/gl_render_fixture.h"
#include "render/video_settings.h"
#include "render/context.h"
#include "bone/skeleton.h"
#include "scene/editing_layer.h"
#include "scene/tests/level_opening.h"
#include "scene/id_registries.h"
#include "scene/scene_object.h"
#include "scene/terrain/territory.h"
#include "startup/command_line.h"
#include "startup/services.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"
#include "view/mesh/multi_mesh.h"
#include "view/poly_view.h"

namespace EditorTests {
namespace {

using SceneEditor::eEntityManager;
namespace History = SceneEditor::History;

// The map editor's shell as far as the mode asks it: the document shown is
// the map (the pick takes map entities), and its edits are the map's.
class eMapShown : public SceneEditor::eComplexEditorBar {
 public:
  int32_t GetDocumentKind() const override { return 1; }
  void ShowModeBar(bool) override {}
};

class SampleLevelEntityModeGl : public RenderTests::eGlRenderTest {
 protected:
  static constexpr uint32_t kSize = 256;

  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    Render::InitMainContext();
    // The folder's key tree and the cameras as the start-up makes them,
    // then the level as the start flow opens it for the command line.
    eRegistry::LoadFile(eRegistry::kFileName);
    for (eCamera* camera : Cameras()) camera->Assign(eCamera());
    Startup::Rendering().initCameras();
    Device::Services::Render().setViewportSize(kSize, kSize);
    // The hit volumes' materials, which the mission's data brings: a volume
    // naming one the table lacks keeps its entity from spawning.
    Startup::Entities().loadMaterials();
    SceneTests::OpenLevelForEditing("valley:patrol");
    ASSERT_NE(Scene::GetCurrent(), nullptr) << log_.Content();
    reads_.mousePosition = [this] { return mouse_; };
    reads_.keyModifiers = [this] { return modifiers_; };
    GUI::SetDeviceReadsForTests(&reads_);
    eCamera::Perspective().SetLookAt(Vec3(640, 330, 280), Vec3(640, 680, 0), 0.0f, false);
    mode_ = SceneEditor::EntityManager();
    ASSERT_NE(mode_, nullptr);
    shell_.Show(true);
    Scene::SetEditingLayer(1);
    History::Clear(6);
  }
  void TearDown() override {
    if (!direct3d_) return;
    eSceneControl::Remove(eTag(eEntityManager::kModeName));
    shell_.Show(false);
    Scene::SetEditingLayer(0);
    GUI::SetDeviceReadsForTests(nullptr);
    History::Clear(6);
    SceneTests::CloseLevel();
    // What the level loaded goes with the rest of the game data.
    Entity::Raw::eDescs::Clear(true);
    Startup::Entities().clearMaterials();
    Startup::Editor().clearCatalogue();
    Startup::Rendering().clearTextureAliases();
    Startup::Scene().clearEnvironment();
    Startup::Scene().clearGrass();
    Startup::Interaction().clear();
    Startup::Rendering().clearTextureMap();
    Render::VideoSettings() = savedSettings_;
    Render::GetMainContext().Destroy();
    Render::GetHaze() = savedHaze_;
    Render::InitLights();
    eRegistry::GetRoot().Clear();
    for (size_t i = 0; i < 4; ++i) Cameras()[i]->Assign(savedCameras_[i]);
    CloseGlDevice();
  }
  static std::array<eCamera*, 4> Cameras() {
    return {&eCamera::Preview(), &eCamera::Parallel(), &eCamera::Perspective(), &eCamera::ShadowMap()};
  }

  // One frame as the program draws it in the editor: the scene, then the
  // mode's drawing over it.
  std::vector<uint32_t> Frame() {
    Render::eContext& context = Render::GetMainContext();
    Scene::GetCurrent()->Draw(context);
    mode_->OnFrame(context);
    Render::DrawFrame();
    return D3D9Tests::BackBufferPixels(*device_, kSize, kSize);
  }

  static int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }
  // A hut's plank wall: brown, its red well over its green (the meadow is
  // green, the roofs grey, the trees dark green).
  static bool Planks(uint32_t pixel) { return Channel(pixel, 16) > Channel(pixel, 8) + 30; }
  // The middle of the south wall (the one the camera sees) of a hut
  // standing at the point.
  static Vec3 WallOf(const Vec3& at) { return Vec3(at.x, at.y - 24.0f, at.z + 12.0f); }
  static bool WallShows(const std::vector<uint32_t>& frame, const Vec3& at) {
    return NearWorldPoint(frame, kSize, WallOf(at), &Planks);
  }
  static tPoint2<int> PixelOf(const Vec3& point) { return Scene::WorldToPixel(point); }
  static Vec3 GroundAt(float x, float y) { return Vec3(x, y, Scene::GetTerrainHeight(Vec3(x, y, 0.0f))); }

  void MoveMouse(const tPoint2<int>& pixel) {
    mouse_ = pixel;
    mode_->OnMouseMove(mouse_);
  }
  bool Down(int32_t key, uint32_t modifiers = 0) {
    modifiers_ = modifiers;
    Device::Input::eInputEvent event;
    event.key = key;
    event.modifiers = modifiers;
    const bool handled = mode_->OnInputDown(event);
    return handled;
  }
  void Up(int32_t key) {
    Device::Input::eInputEvent event;
    event.key = key;
    event.modifiers = modifiers_;
    (void)mode_->OnInputUp(event);
    modifiers_ = 0;
  }
  void Click(const tPoint2<int>& pixel, uint32_t modifiers = 0) {
    mouse_ = pixel;
    (void)Down(eEntityManager::kLeftButton, modifiers);
    Up(eEntityManager::kLeftButton);
  }
  std::vector<int> SelectedIds() {
    std::vector<int> ids;
    for (eEntity* entity : mode_->Selection().GetEntities()) ids.push_back(entity->GetId());
    return ids;
  }
  static std::vector<std::string> HistoryNames() {
    std::vector<std::string> names;
    for (size_t i = 0; i < History::GetCount(); ++i) names.emplace_back(History::GetOperation(i)->GetName());
    return names;
  }
  static eGameEntity* Hut() { return Scene::FindEntity(0x10); }
  // Whether the hut's meshes are drawn through the mesh groups now.
  static bool Grouped(eGameEntity& entity) {
    std::vector<eView*> views;
    entity.GetSkeleton()->CollectAllViews(views);
    bool any = false;
    for (eView* view : views) {
      auto* poly = dynamic_cast<ePolyView*>(view);
      if (!poly || !poly->GetMesh()) continue;
      if (!(poly->GetMesh()->meshFlags & eMultiMesh::FlagGrouped)) return false;
      any = true;
    }
    return any;
  }

  CoreTests::eFreshLog log_;
  const Render::eHaze savedHaze_ = Render::GetHaze();
  const Render::eVideoSettings savedSettings_ = Render::VideoSettings();
  const std::array<eCamera, 4> savedCameras_ = {eCamera::Preview(), eCamera::Parallel(), eCamera::Perspective(),
                                                eCamera::ShadowMap()};
  GUI::eDeviceReads reads_;
  tPoint2<int> mouse_{0, 0};
  uint32_t modifiers_ = 0;
  eEntityManager* mode_ = nullptr;
  eMapShown shell_;
};

// The catalogue the entity browsers fill their trees from is there for the
// level of the command line, and a click in the scene with a description
// chosen (as the browser's choice does) places one: a spawn in the undo
// history, the map changed, the tree drawn where it was placed.
TEST_F(SampleLevelEntityModeGl, TheCatalogueListsTheShippedDescriptionsAndAClickPlacesTheChosenOne) {
  if (!Opened()) return;
  const auto& entries = SceneEditor::EntityTree().entries;
  for (const char* name : {"hut", "tree"}) {
    EXPECT_EQ(entries.count(SceneEditor::eEntityTree::tPath{"sample", name}), 1u) << name;
  }

  const Vec3 meadow = GroundAt(580, 520);
  const std::vector<uint32_t> before = Frame();
  const size_t count = Scene::GetCurrent()->GetEntities().size();
  mode_->Choose("tree", eTag());
  ASSERT_TRUE(mode_->IsHolding()) << log_.Content();
  Click(PixelOf(meadow));
  ASSERT_EQ(Scene::GetCurrent()->GetEntities().size(), count + 1);
  const eGameEntity* placed = Scene::GetCurrent()->GetEntities().back().Get();
  EXPECT_EQ(placed->GetDescName(), "tree");
  EXPECT_NEAR(placed->GetPosition().x, meadow.x, 2.0f);
  EXPECT_NEAR(placed->GetPosition().y, meadow.y, 2.0f);
  EXPECT_EQ(HistoryNames(), std::vector<std::string>{"Spawn"});
  EXPECT_FALSE(History::IsClean(History::kKindMap));
  // The tree where there was meadow, halfway up its crown.
  mode_->CancelHold();
  const std::vector<uint32_t> after = Frame();
  const tPoint2<int> crown = PixelOf(Vec3(meadow.x, meadow.y, meadow.z + 40.0f));
  ASSERT_TRUE(crown.x >= 0 && crown.y >= 0 && crown.x < static_cast<int>(kSize) && crown.y < static_cast<int>(kSize));
  const size_t at = static_cast<size_t>(crown.y) * kSize + static_cast<size_t>(crown.x);
  const int change = std::abs(Channel(after[at], 16) - Channel(before[at], 16)) +
                     std::abs(Channel(after[at], 8) - Channel(before[at], 8)) +
                     std::abs(Channel(after[at], 0) - Channel(before[at], 0));
  EXPECT_GT(change, 40) << std::hex << before[at] << " " << after[at];
}

// A plain click on a hut (its wall, well above the point it stands on)
// selects it, Shift adds the other, a click on the meadow selects nothing.
TEST_F(SampleLevelEntityModeGl, AClickOnAHutSelectsIt) {
  if (!Opened()) return;
  const Vec3 first = Scene::FindEntity(0x10)->GetPosition();
  const Vec3 second = Scene::FindEntity(0x11)->GetPosition();
  struct eCase {
    const char* what;
    Vec3 at;
    uint32_t modifiers;
    std::vector<int> selected;
  };
  const eCase cases[] = {
      {"the first hut's wall", WallOf(first), 0, {0x10}},
      {"the second hut's roof with Shift", Vec3(second.x, second.y, second.z + 40.0f), eEntityManager::kModShift,
       {0x10, 0x11}},
      {"the meadow", GroundAt(560, 520), 0, {}},
      {"the first hut's roof", Vec3(first.x, first.y, first.z + 40.0f), 0, {0x10}},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.what);
    Click(PixelOf(c.at), c.modifiers);
    EXPECT_EQ(SelectedIds(), c.selected);
  }
}

// A left drag past the threshold draws the band over the scene while the
// button is held: a white frame through the corners the mouse spans, the
// scene inside it.
TEST_F(SampleLevelEntityModeGl, ALeftDragDrawsItsBandWhileTheButtonIsHeld) {
  if (!Opened()) return;
  const tPoint2<int> from{40, 150};
  const tPoint2<int> to{200, 230};
  mouse_ = from;
  (void)Down(eEntityManager::kLeftButton);
  MoveMouse({80, 170});
  MoveMouse(to);
  ASSERT_EQ(mode_->GetDragState(), 2);
  const Rect band = mode_->GetDragRect();
  const std::vector<uint32_t> frame = Frame();
  const auto at = [&](int x, int y) { return frame[static_cast<size_t>(y) * kSize + static_cast<size_t>(x)]; };
  const int midX = (band.left + band.right) / 2;
  const int midY = (band.top + band.bottom) / 2;
  for (const tPoint2<int>& edge : {tPoint2<int>{midX, band.top}, tPoint2<int>{midX, band.bottom - 1},
                                   tPoint2<int>{band.left, midY}, tPoint2<int>{band.right - 1, midY}}) {
    EXPECT_EQ(at(edge.x, edge.y) | 0xFF000000u, 0xFFFFFFFFu) << edge.x << "," << edge.y;
  }
  EXPECT_NE(at(midX, midY) | 0xFF000000u, 0xFFFFFFFFu) << "a frame only";
  Up(eEntityManager::kLeftButton);
  const std::vector<uint32_t> released = Frame();
  EXPECT_NE(released[static_cast<size_t>(band.top) * kSize + static_cast<size_t>(midX)] | 0xFF000000u, 0xFFFFFFFFu)
      << "gone with the button";
}

// Every way the hut is moved, it is drawn where it went in the next frame
// and no longer where it was, while game time stands still; after it has
// rested long enough to be drawn through the mesh groups again it is still
// drawn there alone; hidden it is gone, shown again back, also when it was
// moved while hidden.
TEST_F(SampleLevelEntityModeGl, AMovedHutIsDrawnWhereItWentInTheNextFrame) {
  if (!Opened()) return;
  const int32_t time = Core::GetTime();
  std::vector<uint32_t> frame = Frame();
  ASSERT_TRUE(WallShows(frame, Hut()->GetPosition()));
  ASSERT_TRUE(Grouped(*Hut())) << "a map's static model is drawn through the mesh groups";
  const Vec3 clicked = GroundAt(690, 600);

  struct eRoute {
    const char* what;
    std::function<void()> move;
  };
  const eRoute routes[] = {
      {"right click on the meadow",
       [&] {
         mode_->Selection().Clear();
         mode_->Selection().Select(static_cast<eResource*>(Hut()), true);
         mouse_ = PixelOf(clicked);
         (void)Down(eEntityManager::kRightButton);
         Up(eEntityManager::kRightButton);
       }},
      {"right drag",
       [&] {
         mouse_ = PixelOf(Hut()->GetPosition());
         (void)Down(eEntityManager::kRightButton);
         MoveMouse({mouse_.x + 5, mouse_.y});
         MoveMouse(PixelOf(GroundAt(600, 670)));
         Up(eEntityManager::kRightButton);
       }},
      {"the position's x in the properties",
       [&] {
         DDA::eValue x;
         x.Set(Hut()->GetPosition().x + 95.0f);
         ASSERT_TRUE(DDA::Set(*Hut(), DDA::ePath("position/x"), x, nullptr));
       }},
      {"arrow keys",
       [&] {
         for (int i = 0; i < 90; ++i) (void)Down(eEntityManager::kKeyRight);
         Up(eEntityManager::kKeyRight);
       }},
      {"undo of the arrow keys' placement", [&] { History::Undo(); }},
  };
  for (const eRoute& route : routes) {
    SCOPED_TRACE(route.what);
    const Vec3 from = Hut()->GetPosition();
    route.move();
    const Vec3 to = Hut()->GetPosition();
    ASSERT_GT(std::max(std::abs(to.x - from.x), std::abs(to.y - from.y)), 75.0f) << "moved clear of where it stood";
    frame = Frame();
    EXPECT_TRUE(WallShows(frame, to)) << "drawn where it went";
    EXPECT_FALSE(WallShows(frame, from)) << "and not where it was";
  }
  EXPECT_EQ(HistoryNames(), (std::vector<std::string>{"Placement", "Placement", "Placement"}));

  // At rest its mesh goes back into the groups, copied at its new place.
  const Vec3 rest = Hut()->GetPosition();
  {
    const CoreTests::eSavedVariable stable{RenderTests::Variable("r_meshGroupStableFrames")};
    RenderTests::Variable("r_meshGroupStableFrames").SetInt(2);
    for (int i = 0; i < 4; ++i) frame = Frame();
    EXPECT_TRUE(Grouped(*Hut()));
  }
  EXPECT_TRUE(WallShows(frame, rest));
  EXPECT_FALSE(WallShows(frame, clicked));

  Hut()->SetInactive(true);
  frame = Frame();
  EXPECT_FALSE(WallShows(frame, rest)) << "hidden";
  Hut()->SetInactive(false);
  frame = Frame();
  EXPECT_TRUE(WallShows(frame, rest)) << "shown again";

  Hut()->SetInactive(true);
  (void)Frame();
  const Vec3 away = GroundAt(610, 612);
  Hut()->MoveTo(&away, nullptr);
  Hut()->SetInactive(false);
  frame = Frame();
  EXPECT_TRUE(WallShows(frame, Hut()->GetPosition())) << "moved while hidden, shown where it went";
  EXPECT_FALSE(WallShows(frame, rest));
  EXPECT_EQ(Core::GetTime(), time) << "game time stood still all along";
}

}  // namespace
}  // namespace EditorTests
