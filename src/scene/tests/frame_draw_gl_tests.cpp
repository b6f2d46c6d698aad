// A whole scene frame on the OpenGL back end (SDL's offscreen driver) with
// the sample game folder's shaders: the level fixture's land (its map mesh
// drawn by the big poly view, a hill on 80 x 80 units) and one box entity
// loaded by the editor's scene manager, drawn by eScene::Draw into the main
// context and read back, also with the sun's shadow map on and as a saved
// game's screenshot. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "bone/skeleton.h"
#include "core/console.h"
#include "core/eventable.h"
#include "core/game_time.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "platform/d3dx/jpeg_codec.h"
#include "render/context.h"
#include "render/fog_material.h"
#include "render/fog_overlay.h"
#include "render/haze.h"
#include "render/image/target_manager.h"
#include "render/layer.h"
#include "render/layer_registry.h"
#include "render/render_device.h"
#include "render/screen_formats.h"
#include "render/shadow/shadow_map.h"
#include "render/sprite/sprite.h"
#include "render/sprite/sprite_mesh.h"
#include "render/tests/gl_render_fixture.h"
#include "scene/camera/clip_regions.h"
#include "scene/files/level_location.h"
#include "scene/files/save_info.h"
#include "scene/files/scene_manager.h"
#include "scene/files/screenshot_view.h"
#include "scene/play/fog_of_war.h"
#include "scene/play_flag.h"
#include "scene/players.h"
#include "scene/scene_object.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/d3d9/gl_device_test.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/temp_folder.h"
#include "view/big_mesh/big_mesh.h"
#include "view/big_mesh/big_poly_view.h"
#include "view/mesh/poly_mesh.h"
#include "view/poly_view.h"
#include "view/tests/ply_writer.h"

namespace {

// A cube of the half side around the origin, lit on both sides: four
// vertices with the face's normal per face, two triangles per face.
std::string FrameCubeFile(float half) {
  ViewTests::ePlyWriter w;
  w.Bounds(-half, -half, -half, half, half, half).Mesh(0x012, 0, 12, 0x5).Vert(24, 24, 0);
  for (int axis = 0; axis < 3; ++axis) {
    for (const float side : {1.0f, -1.0f}) {
      const int u = (axis + 1) % 3;
      const int v = (axis + 2) % 3;
      for (const float a : {-1.0f, 1.0f}) {
        for (const float b : {-1.0f, 1.0f}) {
          float p[3];
          float n[3] = {0, 0, 0};
          p[axis] = side * half;
          p[u] = a * half;
          p[v] = b * half;
          n[axis] = side;
          w.Position(p[0], p[1], p[2]).F32(n[0]).F32(n[1]).F32(n[2]);
        }
      }
    }
  }
  w.Tag("INDX").U32(36);
  for (uint32_t face = 0; face < 6; ++face) {
    for (const uint32_t corner : {0u, 1u, 2u, 2u, 1u, 3u}) w.U16(face * 4 + corner);
  }
  return w.Bytes();
}

// The level: the fixture's land and one box standing on its hilltop.
constexpr char kFrameMap[] = R"({map
	{Land {Position 0 0}
		{xform}
		{TexMod}
	}
	{Entity "box" 0x10
		{Position 40 40}
		{xform}
		{TexMod}
	}
})";

int FrameBrightness(uint32_t argb) {
  return static_cast<int>(((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF));
}

class FrameDrawGl : public RenderTests::eGlRenderTest {
 protected:
  static constexpr uint32_t kSize = 128;
  static constexpr uint32_t kBackground = 0xFF000000;
  static constexpr float kBoxHalf = 6.0f;
  static constexpr uint32_t kHaze = 0xFF0000FF;
  static constexpr Vec3 kBoxAt{40, 40, 30};

  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    // The fixture's files, the box and what a level load asks for, beside
    // the sample folder's shaders.
    const std::filesystem::path fixtures = std::filesystem::path(KESTRAND_FIXTURES) / "scene";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fixtures)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      (void)game_.Write("resource/" + std::filesystem::relative(entry.path(), fixtures).generic_string(),
                        content.str());
    }
    (void)game_.Write("resource/set/fxmanager.set", "{fxmanager}\n");
    (void)game_.Write("resource/entity/box.ply", FrameCubeFile(kBoxHalf));
    (void)game_.Write("resource/entity/box.def",
                      R"({game_entity {Skeleton {Bone "body" {VolumeView "/entity/box.ply"}}}})");
    (void)game_.Write("resource/map/frame/map", kFrameMap);
    IO::Repository::Mount(game_ / "resource/", "resource/");
    Entity::Raw::Init();
    eRegistry::eKey("editor/human_model").GetOrCreateNode()->value = "box";
    eRegistry::eKey("editor/view/cover").GetOrCreateNode()->value = "box";
  }
  void TearDown() override {
    if (!direct3d_) return;
    if (Scene::eManager* manager = Scene::GetManager()) manager->Unload();
    Scene::SetManager(nullptr);
    Entity::Raw::eDescs::Clear(true);
    Render::GetHaze() = savedHaze_;
    Render::Shadow::Shutdown();
    Render::Shadow::SetType(savedShadowType_);
    Render::eTargetManager::ReleaseAll();
    Render::ScreenFormats() = savedFormats_;
    Render::InitLights();
    CloseGlDevice();
  }

  // Loads the level and gives its meshes a plain white material, so that
  // what shows is the light and the haze.
  void LoadLevel() {
    auto* editor = static_cast<Scene::eEditorManager*>(Scene::CreateManager("editor", true));
    Scene::eLevelLocation location;
    location.Parse("frame");
    editor->LoadLevel(location);
    ASSERT_NE(Scene::GetCurrent(), nullptr);
    for (const tRef<eGameEntity>& entity : Scene::EntityList()) Whiten(entity.Get());
    Whiten(Scene::Land());
  }
  static void Whiten(eGameEntity* entity) {
    if (!entity || !entity->GetSkeleton()) return;
    Whiten(*entity->GetSkeleton());
  }
  static void Whiten(eBone& bone) {
    for (const ViewEntry& entry : bone.GetViews()) {
      auto* view = dynamic_cast<ePolyView*>(entry.view.Get());
      eMultiMesh* mesh = nullptr;
      if (auto* big = dynamic_cast<eBigPolyView*>(entry.view.Get())) {
        mesh = big->GetBigMesh();
      } else if (view) {
        mesh = view->GetMesh();
      }
      if (!mesh) continue;
      const tRef<Render::eMaterial> white(new RenderTests::eUntexturedMaterial(), kAdoptRef);
      white->SetBlend(Render::eMaterial::BlendNone);
      for (eMultiMesh::eSubMesh& sub : mesh->subMeshes) sub.material = white;
      // The fixture's map mesh has positions only: its ground is made
      // white and facing up, and its pool items copy it again.
      if (auto* big = dynamic_cast<eBigPolyView*>(entry.view.Get())) {
        eBigMesh& ground = *big->GetBigMesh();
        const size_t stride = static_cast<size_t>(ground.stride);
        ASSERT_EQ(ground.fvf, 0x152u);
        for (size_t at = 0; at + stride <= ground.vertexCopy.size(); at += stride) {
          const float up[3] = {0.0f, 0.0f, 1.0f};
          const uint32_t white = 0xFFFFFFFF;
          std::memcpy(&ground.vertexCopy[at + 12], up, sizeof up);
          std::memcpy(&ground.vertexCopy[at + 24], &white, sizeof white);
        }
        for (const tRef<eBigMeshPoolItem>& item : big->GetPool()) item->CopyGeometry(big->GetSyncedFaces());
      }
    }
    for (const tRef<eBone>& child : bone.GetChildren()) Whiten(*child);
  }

  // The box on the hilltop, half of it above the ground; the sun high in
  // the north, so that the box's top is lit and its south face, which the
  // camera in the south sees, only by the ambient light.
  void PlaceBoxAndLook() {
    eGameEntity* box = nullptr;
    for (const tRef<eGameEntity>& entity : Scene::EntityList()) {
      if (entity.Get() != Scene::Land()) box = entity.Get();
    }
    ASSERT_NE(box, nullptr);
    box->SetPlacement(&kBoxAt, nullptr, eEntity::PlacePosition);
    box->NotifyTransform();
    LightScene(0xFFA0A0A0, 0xFF303030, Vec3(0, -0.5f, -1));
    AimCamera(kSize, Vec3(40, -40, 90), Vec3(40, 40, 20));
  }
  // The fixture's hill at (x, y).
  static Vec3 Ground(float x, float y) {
    return Vec3(x, y, 30.0f - 0.01f * ((x - 40) * (x - 40) + (y - 40) * (y - 40)));
  }
  static void SendEvent(int id) {
    eEvent event;
    event.id = id;
    eEvent::Send(event);
  }

  // One frame of the scene into the main context.
  void DrawFrame() {
    Render::eContext context;
    context.Init(true);
    Scene::GetCurrent()->Draw(context);
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.SetRenderState(D3D9::RS_ZENABLE, 1);
    device.SetRenderState(D3D9::RS_ZWRITEENABLE, 1);
    device.SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESSEQUAL);
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, kBackground, 1.0f, 0);
    context.Draw(true);
    context.Destroy();
  }

  TestSupport::eTempFolder game_;
  CoreTests::eFreshLog log_;
  const Render::eHaze savedHaze_ = Render::GetHaze();
  const CoreTests::eSavedVariable fogAmount_{RenderTests::Variable("r_fogAmount")};
  const CoreTests::eSavedVariable shadowSize_{RenderTests::Variable("r_shadowSingleSize")};
  const int32_t savedShadowType_ = Render::Shadow::GetType();
  const Render::eScreenFormats savedFormats_ = Render::ScreenFormats();
};

TEST_F(FrameDrawGl, TheGroundAndTheBoxShowWhereTheCameraPutsThemLitFromTheSun) {
  if (!Opened()) return;
  LoadLevel();
  PlaceBoxAndLook();
  DrawFrame();

  // Ground beside the hill's foot and on its slope.
  for (const Vec3& ground : {Ground(20, 30), Ground(60, 30)}) {
    EXPECT_GT(FrameBrightness(PixelOf(ground, kSize)), 0x60) << ground.x << "," << ground.y;
  }
  const uint32_t top = PixelOf(Vec3(kBoxAt.x, kBoxAt.y, kBoxAt.z + kBoxHalf), kSize);
  const uint32_t south = PixelOf(Vec3(kBoxAt.x, kBoxAt.y - kBoxHalf, kBoxAt.z + kBoxHalf * 0.5f), kSize);
  EXPECT_GT(FrameBrightness(top), FrameBrightness(south) + 60) << std::hex << top << " " << south;
  // The sky above the far edge of the map: nothing.
  EXPECT_EQ(D3D9Tests::BackBufferPixel(*device_, kSize / 2, 1), kBackground);
  EXPECT_EQ(Scene::GetCurrent()->GetFrameNumber(), 1);
}

// The frame brings the view pyramid up to date before it looks into it,
// also while game time stands still, as in the editor: an entity hidden and
// shown again is drawn again, and one moved away from where it was spawned
// is drawn where it went, not looked for where it was.
TEST_F(FrameDrawGl, AnEntityShownAgainIsDrawnAndAMovedOneIsDrawnWhereItWent) {
  if (!Opened()) return;
  LoadLevel();
  PlaceBoxAndLook();
  eGameEntity* box = nullptr;
  for (const tRef<eGameEntity>& entity : Scene::EntityList()) {
    if (entity.Get() != Scene::Land()) box = entity.Get();
  }
  ASSERT_NE(box, nullptr);
  // On the hill the box shows as its sunlit top over its darker south face;
  // without it both points show the ground.
  const auto boxShows = [&] {
    const uint32_t top = PixelOf(Vec3(kBoxAt.x, kBoxAt.y, kBoxAt.z + kBoxHalf), kSize);
    const uint32_t south = PixelOf(Vec3(kBoxAt.x, kBoxAt.y - kBoxHalf, kBoxAt.z + kBoxHalf * 0.5f), kSize);
    return FrameBrightness(top) > FrameBrightness(south) + 60;
  };
  const auto shows = [&](const Vec3& point) { return FrameBrightness(PixelOf(point, kSize)) > 0x60; };
  const int32_t time = Core::GetTime();
  DrawFrame();
  ASSERT_TRUE(boxShows());

  box->SetInactive(true);
  DrawFrame();
  EXPECT_FALSE(boxShows()) << "hidden";
  box->SetInactive(false);
  DrawFrame();
  EXPECT_TRUE(boxShows()) << "shown again";

  // Off the land's mesh, where nothing else stands, and seen from close by:
  // the place it was spawned on lies behind the camera.
  const Vec3 to(-90, -90, 0);
  box->MoveTo(&to, nullptr);
  const Vec3 away = box->GetPosition();
  AimCamera(kSize, Vec3(away.x, away.y - 40, away.z + 20), away);
  const Vec3 awayTop(away.x, away.y, away.z + kBoxHalf);
  DrawFrame();
  EXPECT_TRUE(shows(awayTop)) << "moved";
  EXPECT_FALSE(shows(Vec3(away.x + 3 * kBoxHalf, away.y, away.z)));
  // Game time stood still all along.
  EXPECT_EQ(Core::GetTime(), time);
}

TEST_F(FrameDrawGl, FarGroundFadesTowardTheHazeAndInPlayTheFogOfWarDarkensUnseenGround) {
  if (!Opened()) return;
  LoadLevel();
  PlaceBoxAndLook();
  Render::eHaze& haze = Render::GetHaze();
  haze.enabled = true;
  haze.colour = kHaze;
  haze.baseStart = haze.start = 100.0f;
  haze.baseEnd = haze.end = haze.cameraEnd = 150.0f;
  // From high in the south every part of the hill is in sight; the haze
  // keeps its distances while the camera is no farther than its region
  // allows.
  Scene::Clippers().Common().distance.min = 1000.0f;
  Scene::Clippers().GetParams(Scene::GetCurrentPlayer().Get()).distance.min = 1000.0f;
  AimCamera(kSize, Vec3(40, -20, 120), Vec3(40, 40, 0));
  DrawFrame();
  // The haze colour is blue: near ground keeps most of its grey, far
  // ground turns blue.
  const uint32_t nearGround = PixelOf(Ground(40, 5), kSize);
  const uint32_t farGround = PixelOf(Ground(40, 72), kSize);
  const auto blueShare = [](uint32_t argb) {
    return static_cast<float>(argb & 0xFF) / static_cast<float>(std::max(1, FrameBrightness(argb)));
  };
  EXPECT_GT(blueShare(farGround), blueShare(nearGround) + 0.1f) << std::hex << nearGround << " " << farGround;

  // In play, with the fog of war on and no unit seeing anything, the ground
  // darkens by r_fogAmount.
  haze.enabled = false;
  DrawFrame();
  const int clear = FrameBrightness(PixelOf(Ground(30, 20), kSize));
  Render::Fog::CreateOverlay();
  Render::Fog::eFogMaterial::DeviceNotify(true);
  Scene::GetManager()->StartPlay();
  Scene::FogOfWar::Push(1);
  RenderTests::Variable("r_fogAmount").SetFloat(0.5f);
  DrawFrame();
  const int fogged = FrameBrightness(PixelOf(Ground(30, 20), kSize));
  Scene::FogOfWar::Pop();
  Render::Fog::eFogMaterial::DeviceNotify(false);
  Render::Fog::ReleaseOverlay();
  EXPECT_NEAR(fogged, clear * 0.5f, 12.0f) << clear << " " << fogged;
}

TEST_F(FrameDrawGl, WhileASavedGameShowsItsScreenshotOnlyThePictureIsQueued) {
  if (!Opened()) return;
  LoadLevel();
  PlaceBoxAndLook();
  // A red picture where the save keeps its screenshot.
  D3DX::eColorImage picture;
  picture.Allocate(32, 16);
  for (uint32_t& pixel : picture.pixels) pixel = 0xFFFF0000;
  std::vector<uint8_t> jpeg;
  std::string error;
  ASSERT_TRUE(D3DX::EncodeJpeg(picture, 95, jpeg, error)) << error;
  (void)game_.Write("resource/map/frame/screenshot.jpg", std::string(jpeg.begin(), jpeg.end()));
  IO::Repository::Mount(game_ / "resource/map/frame/screenshot.jpg", "resource/map/frame/screenshot.jpg");
  Scene::eScreenShotView::SetPathSource([] { return std::string("/map/frame/screenshot"); });
  // The dialog layer's parallel camera: a world unit is a pixel, y
  // downwards; sprites go through the common quad mesh.
  const eCamera savedParallel = eCamera::Parallel();
  eCamera& parallel = eCamera::Parallel();
  parallel.SetFieldOfView(0.0f);
  parallel.SetCentred(true);
  parallel.SetViewAngle(std::numbers::pi_v<float> / 2.0f);
  parallel.SetViewport(Vec2(kSize, kSize));
  Render::CreateCommonSpriteMesh();
  SendEvent(Scene::eScreenShotView::kEventSaveBegins);
  ASSERT_NE(Scene::eScreenShotView::Get().GetSprite(), nullptr);
  Render::eContext context;
  context.Init(true);
  Scene::GetCurrent()->Draw(context);
  std::vector<int32_t> filled;
  for (const auto& layer : context.GetLayers()) {
    if (!layer->GetOperations().empty()) filled.push_back(layer->GetId());
  }
  context.Destroy();
  SendEvent(Scene::eScreenShotView::kEventSaveEnds);
  Scene::eScreenShotView::SetPathSource(nullptr);
  Render::ReleaseCommonSpriteMesh();
  eCamera::Parallel().Assign(savedParallel);
  // The picture alone, on the dialog layer: no model, sky or overlay, and
  // no scene frame counted.
  EXPECT_EQ(filled, (std::vector<int32_t>{Render::LAYER_DIALOG}));
  EXPECT_EQ(Scene::GetCurrent()->GetFrameNumber(), 0);
}

TEST_F(FrameDrawGl, WithAShadowMapTheGroundBesideTheBoxIsDarkerInsideItsShadowThanOutside) {
  if (!Opened()) return;
  RenderTests::Variable("r_shadowSingleSize").SetInt(256);
  Render::Shadow::SetType(2);
  ASSERT_EQ(Render::Shadow::Init(true), 2);
  Render::eMaterial::DeviceNotify(false);  // the receivers' variants follow the map
  LoadLevel();
  PlaceBoxAndLook();
  // The sun low in the east: the box throws its shadow west over the hill.
  LightScene(0xFFA0A0A0, 0xFF303030, Vec3(-1, 0, -1));
  DrawFrame();
  // The ground is white and faces up everywhere, so only the shadow tells
  // the two sides of the box apart; ground farther off is lit as well. The
  // rows lie on the camera's half of the box: beyond y = 41 the ground reads
  // lit although the box stands between it and the sun (the map's fit loses
  // the far side of the shadow, a fault still open).
  for (const float y : {38.0f, 40.0f}) {
    const uint32_t shadowed = PixelOf(Ground(31, y), kSize);
    const uint32_t outside = PixelOf(Ground(49, y), kSize);
    const uint32_t west = PixelOf(Ground(20, y), kSize);
    EXPECT_LT(FrameBrightness(shadowed) + 0x80, FrameBrightness(outside)) << std::hex << shadowed << " " << outside;
    EXPECT_EQ(FrameBrightness(west), FrameBrightness(outside)) << std::hex << west << " " << outside;
  }
}

// The picture a save keeps is the frame the player saw: the JPEG decoded
// and scaled down to the screen's size matches the frame read back, within
// what the compression loses, over the whole picture and in each region.
TEST_F(FrameDrawGl, ASavedGamesScreenshotMatchesTheFrameWithinJpegError) {
  if (!Opened()) return;
  // The video mode's event makes the 1024 x 768 picture target.
  Render::ScreenFormats().depthStencilFormat = D3D9::FMT_D24X8;
  SendEvent(104);
  ASSERT_NE(Scene::GetSavePictureTarget(), nullptr);
  LoadLevel();
  PlaceBoxAndLook();
  DrawFrame();
  std::vector<uint32_t> frame(kSize * kSize);
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) frame[y * kSize + x] = D3D9Tests::BackBufferPixel(*device_, x, y);
  }
  {
    // The save goes to the test's own folder, not the sample folder.
    IoTests::eWorkingFolder saves;
    ASSERT_TRUE(saves.Enter(game_.Path()));
    Scene::GetManager()->SaveGame("//save/quick/");
  }
  const std::string jpeg = TestSupport::ReadFile(game_ / "save/quick/screenshot.jpg");
  uint32_t width = 0;
  uint32_t height = 0;
  std::unique_ptr<uint8_t[]> decoded;
  std::string error;
  ASSERT_TRUE(
      D3DX::DecodeJpeg(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size(), width, height, &decoded, error))
      << error;
  ASSERT_EQ(width, 1024u);
  ASSERT_EQ(height, 768u);
  const auto* picture = reinterpret_cast<const uint32_t*>(decoded.get());
  // The picture's pixels over a screen pixel's area, averaged per channel.
  const auto pictureAt = [&](uint32_t x, uint32_t y, int shift) {
    const uint32_t x0 = x * width / kSize;
    const uint32_t x1 = (x + 1) * width / kSize;
    const uint32_t y0 = y * height / kSize;
    const uint32_t y1 = (y + 1) * height / kSize;
    uint32_t sum = 0;
    for (uint32_t py = y0; py < y1; ++py) {
      for (uint32_t px = x0; px < x1; ++px) sum += (picture[py * width + px] >> shift) & 0xFF;
    }
    return static_cast<int>(sum / ((x1 - x0) * (y1 - y0)));
  };
  // Per channel, over all, and over each eighth by eighth region: a
  // picture flipped, shifted or blank differs by far more than this.
  constexpr uint32_t kRegions = 8;
  constexpr uint32_t kRegion = kSize / kRegions;
  double total = 0.0;
  double worstRegion = 0.0;
  for (uint32_t ry = 0; ry < kRegions; ++ry) {
    for (uint32_t rx = 0; rx < kRegions; ++rx) {
      double region = 0.0;
      for (uint32_t y = ry * kRegion; y < (ry + 1) * kRegion; ++y) {
        for (uint32_t x = rx * kRegion; x < (rx + 1) * kRegion; ++x) {
          for (const int shift : {0, 8, 16}) {
            region += std::abs(pictureAt(x, y, shift) - static_cast<int>((frame[y * kSize + x] >> shift) & 0xFF));
          }
        }
      }
      region /= 3.0 * kRegion * kRegion;
      total += region;
      worstRegion = std::max(worstRegion, region);
    }
  }
  total /= kRegions * kRegions;
  EXPECT_LT(total, 4.0);
  EXPECT_LT(worstRegion, 16.0) << "mean difference " << total;
}

}  // namespace
