// The fixture of the GUI's pixel tests in the sample game folder's
// "default_skin": an OpenGL device with a square screen, the sample key
// tree read as the start-up reads it, the parallel camera over the screen
// and a desktop; DrawAndRead draws one GUI frame and reads the back buffer.
// A test picks its screen's side and the mouse in its constructor, may do
// without the key tree, and puts its own files in PutFiles. Tests skip where
// no OpenGL context can be made (Opened()).
#pragma once

#include <cstring>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "device/window_system.h"
#include "gui/desktop.h"
#include "gui/device_state.h"
#include "gui/dialog_factory.h"
#include "gui/dispatch_stack.h"
#include "gui/event_queue.h"
#include "gui/gui_frame.h"
#include "gui/hit_mask.h"
#include "gui/input_root.h"
#include "gui/skins.h"
#include "io/key_tree.h"
#include "io/resource_name.h"
#include "platform/window/virtual_window_system.h"
#include "render/camera.h"
#include "render/common_mesh.h"
#include "render/context.h"
#include "render/sprite/sprite.h"
#include "render/sprite/sprite_mesh.h"
#include "render/surface.h"
#include "render/tests/gl_render_fixture.h"
#include "render/text/rich_text.h"
#include "render/text/text_labels.h"
#include "startup/core_init.h"

namespace GuiTests {

inline constexpr int kScreenSide = 128;
inline constexpr uint32_t kNothingDrawn = 0xFF000000u;

class eWidgetsGlTest : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(static_cast<uint32_t>(side_), WithScreenSurfaces);
    if (!Opened()) return;
    PutFiles();
    Render::InitText();
    Render::CreateCommonSpriteMesh();
    Device::SetWindowSystem(std::make_unique<Platform::Window::eVirtualWindowSystem>());
    reads_.screenSize = [this] { return tPoint2<int>(side_, side_); };
    reads_.mousePosition = [this] { return mouse_.value_or(tPoint2<int>(side_ - 1, side_ - 1)); };
    reads_.mainWindowActive = [] { return false; };  // the cursor stays out of it
    GUI::SetDeviceReadsForTests(&reads_);
    if (sampleKeyTree_) {
      // The sample folder's key tree, as the start-up reads it.
      eRegistry::LoadFile(eResourceName(eRegistry::kFileName));
      eEvent loaded;
      loaded.id = Core::kEventRegistryLoaded;
      eEvent::Send(loaded);
      GUI::SetDefaultSkin();
    }
    savedParallel_.Assign(eCamera::Parallel());
    eCamera& parallel = eCamera::Parallel();
    parallel.SetFieldOfView(0.0f);
    parallel.SetCentred(true);
    parallel.SetViewAngle(std::numbers::pi_v<float> / 2.0f);
    parallel.SetViewport(Vec2(side_, side_));
    context_.Init(true);
    desktop_ = static_cast<GUI::eDesktop*>(GUI::CreateDialog("desktop", nullptr));
    GUI::SetDesktop(desktop_);
  }
  void TearDown() override {
    if (!direct3d_) return;
    // Dialogs whose deletion waits for a flush (destroyed inside their own
    // handlers) go while the device their pictures belong to is open.
    GUI::ClearDispatchStack();
    GUI::DestroyDeferredDialogs();
    if (desktop_) desktop_->Destroy();
    GUI::SetDesktop(nullptr);
    GUI::ClearEvents();
    GUI::ClearHitMasks();
    context_.Destroy();
    eCamera::Parallel().Assign(savedParallel_);
    Render::ShutdownText();
    Render::ReleaseCommonSpriteMesh();
    GUI::SetDeviceReadsForTests(nullptr);
    Device::SetWindowSystem(nullptr);
    if (sampleKeyTree_) eRegistry::GetRoot().Clear();
    CloseGlDevice();
  }

  // Files the test's fonts or pictures need, put before the text drawing
  // starts.
  virtual void PutFiles() {}

  std::vector<uint32_t> DrawAndRead() {
    GUI::Draw(context_);
    context_.BeginScene(true);
    context_.Clear();
    Render::GetCommonMesh()->Reset();
    context_.Draw(true);
    Render::CollectTextLabels();
    return D3D9Tests::BackBufferPixels(*device_, static_cast<uint32_t>(side_), static_cast<uint32_t>(side_));
  }

  // The caption laid out by the text drawing alone on a face of the button's
  // size and colour: what the button's inside must show. Raw, the text's
  // characters are drawn as they stand, none read as markup.
  static std::vector<uint32_t> CaptionOnFace(const std::string& text, const std::string& style,
                                             const tPoint2<int>& size, uint32_t face, bool raw = false) {
    tRef<eSprite> target(new eSprite(), kAdoptRef);
    target->CreateTexture(size, Render::SURFACE_KIND_FORCE_32 | Render::SURFACE_MANAGED, eSprite::FlagAlpha);
    target->Fill(face);
    Render::eRichText layout(style.c_str());
    layout.SetRaw(raw);
    layout.Layout(text).Draw({target.Get(), Rect(0, 0, size.x, size.y)});
    Render::eSurface& surface = *target->GetSurface();
    std::vector<uint32_t> texels(static_cast<size_t>(size.x) * size.y);
    EXPECT_EQ(surface.Lock(), D3D9::OK);
    for (int y = 0; y < size.y; ++y) {
      std::memcpy(&texels[static_cast<size_t>(y) * size.x], surface.GetPixels() + y * surface.GetPitch(),
                  static_cast<size_t>(size.x) * 4);
    }
    surface.Unlock();
    for (uint32_t& texel : texels) texel |= 0xFF000000u;
    return texels;
  }

  int side_ = kScreenSide;  // of the square screen
  // Where the mouse stands; unset, at the screen's bottom-right pixel.
  std::optional<tPoint2<int>> mouse_;
  bool sampleKeyTree_ = true;  // false: no key tree and no skin
  GUI::eDeviceReads reads_;
  eCamera savedParallel_;
  Render::eContext context_;
  GUI::eDesktop* desktop_ = nullptr;
};

}  // namespace GuiTests
