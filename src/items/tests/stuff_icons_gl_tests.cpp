// Stuff icons drawn on the OpenGL back end (SDL's offscreen driver) with the
// sample game folder's shaders: a green box lit from one side (its faces in
// two shades) rendered at twice the icon's size into the icons' target and
// scaled down by 2 with the box filter. Read back, every icon pixel is the
// average of its 2 x 2 block of the target, and transparent where the box
// is not. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bone/skeleton.h"
#include "core/console.h"
#include "entity/entity.h"
#include "entity/files/descriptions.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "items/services.h"
#include "items/stuff.h"
#include "items/stuff_icons.h"
#include "render/image/target.h"
#include "render/image/target_manager.h"
#include "render/material/material.h"
#include "render/screen_formats.h"
#include "render/surface.h"
#include "render/tests/gl_render_fixture.h"
#include "render/tests/image_files.h"
#include "testsupport/io/memory_storage.h"
#include "view/poly_view.h"
#include "view/tests/mesh_test_support.h"
#include "view/tests/ply_fixtures.h"

namespace {

using Stuff::eViewManager;

// One inventory cell of 16 x 16: the 2 x 2 box's icon is 32 x 32, drawn
// from 64 x 64 pixels of the target.
constexpr tPoint2<int> kCell{16, 16};
constexpr int kIconSide = 32;

class StuffIconsGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(64, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    std::string pixels;
    for (int i = 0; i < 4; ++i) RenderTests::PutLong(pixels, 0xFF00FF00u);
    IoTests::PutMemoryFile("resource/texture/test/paint.tga", RenderTests::MakeTga(2, 2, 2, 32, 0x28, pixels));
    IoTests::PutMemoryFile("resource/set/stuff/dummy_checker", "{item}");
    IoTests::PutMemoryFile("resource/set/stuff/box", R"({item {Entity "box"} {Inventory {Size 2 2}}})");
    // A camera above one corner, the sun from the side: the top and the
    // near side face differ in shade.
    IoTests::PutMemoryFile("resource/entity/box.def", R"({game_entity
        {Skeleton {Bone "b"}}
        {Extender "preview"
          {"stuff" {camera {origin 0 -6 5} {lookat 0 0 0} {fov 40}} {lights {"sun" {direction 0.2 1 -0.6}}}}
        }
      })");
    Entity::Raw::Init();
    Stuff::Init();
    box_ = Stuff::Get("box");
    ASSERT_NE(box_, nullptr);
    eEntity* prototype = Entity::Raw::GetPrototype("box");
    ASSERT_NE(prototype, nullptr);
    tRef<ePolyMesh> mesh = ViewTests::LoadPolyMesh(ViewTests::LitCube().Bytes());
    mesh->subMeshes[0].material = Render::CreateSimpleMaterial("/texture/test/paint");
    mesh->subMeshes[0].material->SetBlend(Render::eMaterial::BlendNone);
    tRef<ePolyView> view(new ePolyView(), kAdoptRef);
    view->SetMesh(tRef<eMultiMesh>(mesh.Get()));
    prototype->GetSkeleton()->AttachView(view.Get(), 0, true);
    prototype->NotifyTransform();

    // The icons' target, as after a video mode was applied.
    Render::ScreenFormats().depthStencilFormat = D3D9::FMT_D24X8;
    eEvent applied;
    applied.id = 104;
    eEvent::Send(applied);
    Inventory::InterfaceCalls().cellSize.Bind([] { return kCell; });
  }
  void TearDown() override {
    if (!direct3d_) return;
    eViewManager::Get().Clear();
    Inventory::InterfaceCalls().cellSize.Unbind();
    Core::FindVariable("dbg_stuffView")->SetInt(0);
    Stuff::Deinit();
    Entity::Raw::eDescs::Clear(true);
    Render::eTargetManager::ReleaseAll();
    Render::ScreenFormats() = savedFormats_;
    CloseGlDevice();
  }

  // The side x side pixels at the surface's top left, row by row (ARGB).
  std::vector<uint32_t> Read(D3D9::eSurface9* surface, int side) {
    std::vector<uint32_t> pixels(static_cast<size_t>(side) * side);
    D3D9::eSurfaceDesc desc;
    surface->GetDesc(desc);
    tRef<D3D9::eSurface9> copy;
    D3D9::eSurface9* from = surface;
    if (desc.pool != D3D9::POOL_MANAGED && desc.pool != D3D9::POOL_SYSTEMMEM) {
      EXPECT_EQ(device_->CreateOffscreenPlainSurface(desc.width, desc.height, desc.format, D3D9::POOL_SYSTEMMEM, copy),
                D3D9::OK);
      if (!copy) return pixels;
      EXPECT_EQ(device_->GetRenderTargetData(surface, copy.Get()), D3D9::OK);
      from = copy.Get();
    }
    D3D9::eLockedRect locked;
    EXPECT_EQ(from->LockRect(locked, nullptr, D3D9::LOCK_READONLY), D3D9::OK);
    for (int y = 0; y < side; ++y) {
      std::memcpy(&pixels[static_cast<size_t>(y) * side], static_cast<const uint8_t*>(locked.bits) + y * locked.pitch,
                  static_cast<size_t>(side) * 4);
    }
    from->UnlockRect();
    return pixels;
  }
  std::vector<uint32_t> IconPixels(eSprite& icon) { return Read(icon.GetSurface()->GetSurface(), kIconSide); }
  static int Channel(uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); }

  const Render::eScreenFormats savedFormats_ = Render::ScreenFormats();
  const eStuff* box_ = nullptr;
};

TEST_F(StuffIconsGl, TheIconIsTheBoxAverageOfTheTargetAndTransparentBesideTheModel) {
  if (!Opened()) return;
  eSprite* icon = Stuff::GetIcon(box_, 0);
  ASSERT_NE(icon, nullptr);
  ASSERT_NE(icon->GetSurface(), nullptr);
  Render::eTarget* target = eViewManager::Get().GetTarget();
  ASSERT_NE(target, nullptr);
  const std::vector<uint32_t> big = Read(target->GetSurface()->GetSurface(), 2 * kIconSide);
  const std::vector<uint32_t> small = IconPixels(*icon);

  int worst = 0;
  int drawn = 0;
  int transparent = 0;
  int shades = 0;
  uint32_t firstShade = 0;
  for (int y = 0; y < kIconSide; ++y) {
    for (int x = 0; x < kIconSide; ++x) {
      const uint32_t got = small[static_cast<size_t>(y) * kIconSide + x];
      bool anyModel = false;
      for (int shift = 0; shift < 32; shift += 8) {
        int sum = 0;
        for (int dy = 0; dy < 2; ++dy) {
          for (int dx = 0; dx < 2; ++dx) {
            const uint32_t source = big[static_cast<size_t>(2 * y + dy) * (2 * kIconSide) + 2 * x + dx];
            sum += Channel(source, shift);
            anyModel = anyModel || (source >> 24) != 0;
          }
        }
        worst = std::max(worst, std::abs(Channel(got, shift) - (sum + 2) / 4));
      }
      if (!anyModel) {
        transparent += got == 0;
        if (got != 0 && transparent + drawn < 5) ADD_FAILURE() << "beside the model " << x << "," << y << std::hex << got;
      } else if (got == 0xFF000000u || (got >> 24) == 0xFF) {
        ++drawn;
        // Count the distinct full-alpha shades of green well inside the model.
        if (firstShade == 0) firstShade = got;
        shades += Channel(got, 8) + 8 < Channel(firstShade, 8) || Channel(got, 8) > Channel(firstShade, 8) + 8;
      }
    }
  }
  EXPECT_LE(worst, 1) << "each icon pixel is the average of its 2 x 2 block";
  EXPECT_GT(drawn, 50) << "the model shows";
  EXPECT_GT(transparent, 50) << "and beside it nothing";
  EXPECT_GT(shades, 10) << "two shades: the copy is checked across an edge";
}

TEST_F(StuffIconsGl, TheDebugSwitchLeavesTheIconAsItIs) {
  if (!Opened()) return;
  const std::vector<uint32_t> plain = IconPixels(*Stuff::GetIcon(box_, 0));
  eViewManager::Get().Clear();
  Core::FindVariable("dbg_stuffView")->SetInt(1);
  eSprite* debugged = Stuff::GetIcon(box_, 0);
  EXPECT_EQ(IconPixels(*debugged), plain) << "the box copy, not the last debug copy";
  for (const char* name : {"stuff_org", "stuff_filtered_1box", "stuff_filtered_2triangle", "stuff_filtered_3linear",
                           "stuff_filtered_4point"}) {
    const std::string path = IO::Repository::GetDiskPath(eResourceName(std::string("@screenshots/") + name + ".bmp"));
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    std::filesystem::remove(path);
  }
}

}  // namespace
