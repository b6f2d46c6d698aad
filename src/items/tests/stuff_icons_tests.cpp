// The stuff icons' cache over a recording device: one sprite per stuff and
// variant, the sizes by variant, the game's random sequence untouched by
// icon requests, the warnings of a stuff without a description, and the
// cache emptied by the console command and by event 1010. The pictures
// themselves are checked on the OpenGL back end (stuff_icons_gl_tests.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include "core/console.h"
#include "core/random.h"
#include "gui/drag_drop.h"
#include "io/active_template.h"
#include "gui/services.h"
#include "items/grid_box.h"
#include "items/item.h"
#include "items/services.h"
#include "items/stuff_icons.h"
#include "items/tests/items_test_support.h"
#include "platform/d3d9/recording_direct3d.h"
#include "render/image/target.h"
#include "render/render_device.h"
#include "render/screen_formats.h"
#include "render/screen_surfaces.h"
#include "render/surface.h"
#include "testsupport/core/log_capture.h"

namespace {

using Stuff::eViewManager;

// The stuffs: a 2 x 3 crate drawn from the description "crate" (which has
// the preview "stuff" only), a plain one whose description has no preview,
// and a 1 x 1 ghost whose entity does not exist.
class StuffIcons : public ItemsTests::StuffTest {
 protected:
  void SetUp() override {
    StuffTest::SetUp();
    D3D9::eRecordingScript script = D3D9::eRecordingScript::Default();
    script.videoMemory = 16u << 20;
    direct3d_ = tRef<D3D9::eRecordingDirect3D>(new D3D9::eRecordingDirect3D(std::move(script)), kAdoptRef);
    D3D9::ePresentParameters parameters;
    parameters.backBufferWidth = 64;
    parameters.backBufferHeight = 64;
    parameters.backBufferFormat = D3D9::FMT_X8R8G8B8;
    parameters.windowed = 1;
    parameters.enableAutoDepthStencil = 1;
    parameters.autoDepthStencilFormat = D3D9::FMT_D24X8;
    ASSERT_EQ(
        direct3d_->CreateDevice(0, D3D9::DEVTYPE_HAL, 1, D3D9::CREATE_HARDWARE_VERTEXPROCESSING, parameters, device_),
        D3D9::OK);
    Render::CreateDevice(device_.Get());
    tRef<D3D9::eSurface9> backBuffer;
    tRef<D3D9::eSurface9> depth;
    ASSERT_EQ(device_->GetBackBuffer(0, 0, D3D9::BACKBUFFER_TYPE_MONO, backBuffer), D3D9::OK);
    ASSERT_EQ(device_->GetDepthStencilSurface(depth), D3D9::OK);
    Render::AcquireScreenSurfaces(backBuffer.Get(), depth.Get());
    // The render targets, as after a video mode was applied.
    Render::ScreenFormats().depthStencilFormat = D3D9::FMT_D24X8;
    eEvent applied;
    applied.id = 104;
    eEvent::Send(applied);

    Write("entity/crate.def", R"({game_entity {Extender "preview" {"stuff" {camera {origin 0 -12 8}}}}})");
    Write("entity/plain.def", "{game_entity}");
    LoadTree({{"crate", R"({item {Entity "crate"} {Inventory {Size 2 3}}})"},
              {"plain", R"({item {Entity "plain"} {Inventory {Size 1 1}}})"},
              {"ghost", R"({item {Entity "ghost"} {Inventory {Size 1 1}}})"}});
    Inventory::InterfaceCalls().cellSize.Bind([] { return tPoint2<int>(40, 40); });
  }
  void TearDown() override {
    eViewManager::Get().Clear();
    Inventory::InterfaceCalls().cellSize.Unbind();
    Render::eTargetManager::ReleaseAll();
    Render::ScreenFormats() = savedFormats_;
    Render::ReleaseScreenSurfaces();
    Render::DeleteDevice();
    Core::g_CurrentRandom = &Core::g_InterfaceRandom;
    StuffTest::TearDown();
  }

  static tPoint2<int> SizeOf(const eSprite* sprite) {
    const Rect& rect = sprite->GetFrame().rect;
    return {rect.right - rect.left, rect.bottom - rect.top};
  }

  const Render::eScreenFormats savedFormats_ = Render::ScreenFormats();
  tRef<D3D9::eRecordingDirect3D> direct3d_;
  tRef<D3D9::eDevice9> device_;
};

TEST_F(StuffIcons, OneSpritePerStuffAndVariantSizedByVariant) {
  const eStuff* crate = S("crate");
  eViewManager& manager = eViewManager::Get();
  ASSERT_NE(manager.GetTarget(), nullptr);
  struct eCase {
    int32_t variant;
    tPoint2<int> size;
  };
  // Variant 0: 2 x 3 cells of 40 x 40, rendered from twice that.
  const eCase cases[] = {{0, {80, 120}}, {1, {115, 43}}, {2, {71, 43}}, {7, {0, 0}}};
  std::vector<eSprite*> sprites;
  for (const eCase& c : cases) {
    eSprite* icon = Stuff::GetIcon(crate, c.variant);
    ASSERT_NE(icon, nullptr) << c.variant;
    EXPECT_EQ(SizeOf(icon), c.size) << c.variant;
    if (c.size.x > 0) {
      const Rect& shown = manager.GetTarget()->GetVisible();
      EXPECT_EQ(shown, Rect(0, 0, 2 * c.size.x, 2 * c.size.y)) << c.variant;
    }
    for (eSprite* other : sprites) EXPECT_NE(icon, other) << c.variant;
    sprites.push_back(icon);
  }
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(Stuff::GetIcon(crate, cases[i].variant), sprites[i]);
  EXPECT_EQ(manager.GetIconCount(), std::size(cases));
  EXPECT_EQ(Stuff::GetIcon(nullptr, 0), nullptr);
}

TEST_F(StuffIcons, AMissingPresetFallsBackToStuffAndAMissingDescriptionLeavesTheIconTransparent) {
  const CoreTests::eWarnings warnings;
  // The crate's description has "stuff" but not "stuff_secondary": drawn
  // with "stuff" without a word; the plain one has no preview at all.
  (void)Stuff::GetIcon(S("crate"), 2);
  EXPECT_EQ(warnings.Count("Can't find entity preview"), 0u);
  (void)Stuff::GetIcon(S("plain"), 1);
  EXPECT_EQ(warnings.Count("Can't find entity preview for entity \"plain\", rendering default view"), 1u);

  eSprite* ghost = Stuff::GetIcon(S("ghost"), 0);
  EXPECT_EQ(warnings.Count("Can't render entity preview \"ghost\" (entity not found)"), 1u);
  ASSERT_NE(ghost->GetSurface(), nullptr);
  D3D9::eSurface9* surface = ghost->GetSurface()->GetSurface();
  D3D9::eLockedRect locked;
  ASSERT_EQ(surface->LockRect(locked, nullptr, D3D9::LOCK_READONLY), D3D9::OK);
  int opaque = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      uint32_t pixel = 0;
      std::memcpy(&pixel, static_cast<const uint8_t*>(locked.bits) + y * locked.pitch + x * 4, 4);
      opaque += pixel != 0;
    }
  }
  surface->UnlockRect();
  EXPECT_EQ(opaque, 0);
  // Made once: the warning is not repeated.
  (void)Stuff::GetIcon(S("ghost"), 0);
  EXPECT_EQ(warnings.Count("entity not found"), 1u);
}

// What the simulation draws from the game generator: five numbers, with or
// without icons made between the second and the third. Making an icon
// draws from whatever generator is current (the cell size's double stands
// for the renderer's draws); the second run's icon request throws.
TEST_F(StuffIcons, IconRequestsLeaveTheGamesRandomSequenceAsItWas) {
  auto draws = [](bool icons, bool throwing) {
    Core::g_GameRandom = eRandom(1234, 0);
    Core::g_CurrentRandom = &Core::g_GameRandom;
    std::vector<uint32_t> sequence;
    for (int i = 0; i < 2; ++i) sequence.push_back(Core::Random());
    if (icons) {
      Inventory::InterfaceCalls().cellSize.Bind([throwing] {
        for (int i = 0; i < 3; ++i) (void)Core::Random();
        if (throwing) throw std::runtime_error("renderer failed");
        return tPoint2<int>(40, 40);
      });
      eViewManager::Get().Clear();
      if (throwing) {
        EXPECT_THROW((void)Stuff::GetIcon(S("crate"), 0), std::runtime_error);
      } else {
        EXPECT_NE(Stuff::GetIcon(S("crate"), 0), nullptr);
      }
      EXPECT_EQ(Core::g_CurrentRandom, &Core::g_GameRandom);
    }
    for (int i = 0; i < 3; ++i) sequence.push_back(Core::Random());
    sequence.push_back(Core::g_GameRandom.GetCount());
    return sequence;
  };
  const std::vector<uint32_t> plain = draws(false, false);
  const uint32_t interfaceDraws = Core::g_InterfaceRandom.GetCount();
  EXPECT_EQ(draws(true, false), plain);
  EXPECT_EQ(Core::g_InterfaceRandom.GetCount(), interfaceDraws + 3) << "the icon drew from the interface generator";
  EXPECT_EQ(draws(true, true), plain);
  EXPECT_EQ(eViewManager::Get().GetIconCount(), 0u) << "a failed icon is not cached";
}

TEST_F(StuffIcons, TheConsoleCommandAndTheScenesTearDownEmptyTheCache) {
  const eStuff* crate = S("crate");
  const Core::eCommand* command = Core::FindCommand("ui_clearStuffViewManager");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->help, "clears stuff sprites cache");

  const auto emptied = [&](const std::function<void()>& clear) {
    const tRef<eSprite> before(Stuff::GetIcon(crate, 0));
    EXPECT_EQ(Stuff::GetIcon(crate, 0), before.Get());
    clear();
    EXPECT_EQ(eViewManager::Get().GetIconCount(), 0u);
    return Stuff::GetIcon(crate, 0) != before.Get();  // rendered anew
  };
  EXPECT_TRUE(emptied([] {
    ActiveTemplate::eContext console;
    ActiveTemplate::Execute(console, "ui_clearStuffViewManager");
    EXPECT_EQ(console.error, "");
  }));
  EXPECT_TRUE(emptied([] {
    eEvent destroyed;
    destroyed.id = eViewManager::kEventWorldDestroyed;
    eEvent::Send(destroyed);
  }));
  // Any other event leaves it.
  eEvent other;
  other.id = 1008;
  eEvent::Send(other);
  EXPECT_EQ(eViewManager::Get().GetIconCount(), 1u);
}

// A drag of an item of a grid box shows the item's icon (variant 0) at the
// cells' size: the GUI's icon and cell size are the items'.
TEST_F(StuffIcons, AnItemDraggedFromABoxShowsItsIconAtTheCellSize) {
  const eStuff* crate = S("crate");
  tRef<eGameEntity> owner = MakeEntity();
  Inventory::eGridBox box;
  box.SetSize(6, 6);
  box.SetWeight(100.0f);
  box.SetOwner(owner.Get());
  // Adopted by the box.
  ASSERT_EQ(box.PutAt(new Inventory::eItem(eStuffObject{crate, 1, nullptr, 0}), Inventory::eCell{1, 2}, 1), nullptr);
  GUI::DragNDrop::eItemLocation at;
  at.kind = GUI::DragNDrop::eItemLocation::kBoxCell;
  at.box = static_cast<Inventory::eBox*>(&box);
  at.cell = {1, 2};
  at.amount = 1;
  EXPECT_EQ(GUI::Services::Items().cellSize(), tPoint2<int>(40, 40));
  eSprite* icon = GUI::Services::Items().icon(at);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon, Stuff::GetIcon(crate, 0));
  EXPECT_EQ(SizeOf(icon), tPoint2<int>(80, 120));
  GUI::DragNDrop::eStuffInfo drag(nullptr, at);
  EXPECT_EQ(drag.CellArea(), SizeOf(icon));
}

}  // namespace
