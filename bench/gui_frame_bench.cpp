// One GUI frame of 1,000 filled panels with a text each, queued at the
// dialog layer through GUI::Draw (unbuffered: a clear rectangle and a text
// label each; buffered: each panel's cached surface), beside a hand loop
// that queues the same clear rectangles and label sprites directly. Both
// run on the recording Direct3D device (nothing is rasterised: the cost
// measured is the GUI's walk, clipping and queuing), with the sample game
// folder's font. The counters give the operations queued per frame, which
// must not change between runs. Where Dear ImGui is installed, its draw
// lists for 1,000 labelled buttons on the same grid are built beside them
// (vertices and indices counted); that peer does more per item (it builds
// the geometry where we queue an operation), so it bounds the cost from
// above rather than equals it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "device/window_system.h"
#include "gui/desktop.h"
#include "gui/device_state.h"
#include "gui/dialog_factory.h"
#include "gui/draw_context.h"
#include "gui/gui_frame.h"
#include "gui/input_root.h"
#include "io/repository.h"
#include "math/mat34.h"
#include "platform/d3d9/recording_direct3d.h"
#include "platform/window/virtual_window_system.h"
#include "render/clear_rect.h"
#include "render/common_mesh.h"
#include "render/context.h"
#include "render/layer.h"
#include "render/layer_registry.h"
#include "render/render_device.h"
#include "render/screen_surfaces.h"
#include "render/sprite/sprite.h"
#include "render/sprite/sprite_mesh.h"
#include "render/text/font.h"
#include "render/text/text_labels.h"

#ifdef KESTRAND_HAVE_IMGUI
#include <imgui.h>
#endif

namespace {

constexpr int kPanels = 1000;
constexpr uint32_t kFace = 0xFF304050u;

class eTextPanel : public eDialog {
 public:
  void DrawContent(GUI::eDrawContext& context) override { context.DrawText(GetCaption(), ""); }
};

// The recording device, the font, the main context and a desktop of
// panels (40 x 25 of 24 x 16 pixels on a 1024 x 768 screen).
class eGuiBench {
 public:
  eGuiBench() {
    std::filesystem::current_path(KESTRAND_SAMPLE_DATA);
    IO::Repository::Clear();
    IO::Repository::Mount("resource/", "resource/");
    Device::SetWindowSystem(std::make_unique<Platform::Window::eVirtualWindowSystem>());
    D3D9::eRecordingScript script = D3D9::eRecordingScript::Default();
    script.videoMemory = 64u << 20;
    direct3d_ = tRef<D3D9::eRecordingDirect3D>(new D3D9::eRecordingDirect3D(std::move(script)), kAdoptRef);
    D3D9::ePresentParameters parameters;
    parameters.backBufferWidth = 1024;
    parameters.backBufferHeight = 768;
    parameters.backBufferFormat = D3D9::FMT_X8R8G8B8;
    parameters.windowed = 1;
    parameters.enableAutoDepthStencil = 1;
    parameters.autoDepthStencilFormat = D3D9::FMT_D24X8;
    (void)direct3d_->CreateDevice(0, D3D9::DEVTYPE_HAL, 1, D3D9::CREATE_HARDWARE_VERTEXPROCESSING, parameters, device_);
    Render::CreateDevice(device_.Get());
    tRef<D3D9::eSurface9> backBuffer;
    tRef<D3D9::eSurface9> depth;
    (void)device_->GetBackBuffer(0, 0, D3D9::BACKBUFFER_TYPE_MONO, backBuffer);
    (void)device_->GetDepthStencilSurface(depth);
    Render::AcquireScreenSurfaces(backBuffer.Get(), depth.Get());
    Render::LoadFonts();
    // Every sprite of a frame is a quad of the shared mesh, which the render
    // start-up makes; without it sprites are dropped unseen.
    Render::CreateCommonSpriteMesh();
    reads_.screenSize = [] { return tPoint2<int>(1024, 768); };
    reads_.mousePosition = [] { return tPoint2<int>(0, 0); };
    reads_.mainWindowActive = [] { return false; };  // no cursor work
    GUI::SetDeviceReadsForTests(&reads_);
    context_.Init(false);
    desktop_ = static_cast<GUI::eDesktop*>(GUI::CreateDialog("desktop", nullptr));
    GUI::SetDesktop(desktop_);
    for (int i = 0; i < kPanels; ++i) {
      auto* panel = new eTextPanel();
      panel->Create();
      panel->SetParent(desktop_);
      panel->Resize(24, 16);
      panel->SetLocation({(i % 40) * 25, (i / 40) * 17});
      panel->SetText("p" + std::to_string(i));
      panel->flags |= eDialog::kFill;
      panels_.push_back(panel);
    }
  }
  ~eGuiBench() {
    desktop_->Destroy();
    GUI::SetDesktop(nullptr);
    context_.Destroy();
    Render::ShutdownText();
    Render::ReleaseCommonSpriteMesh();
    GUI::SetDeviceReadsForTests(nullptr);
    Render::ReleaseScreenSurfaces();
    Render::DeleteDevice();
    IO::Repository::Clear();
    Device::SetWindowSystem(nullptr);
  }

  void SetBuffered(bool buffered) {
    for (eDialog* panel : panels_) panel->SetBuffered(buffered);
  }
  // What the frame queued at the dialog layer: clear rectangles and sprites.
  struct eQueued {
    size_t clears = 0;
    size_t sprites = 0;
  };
  // Counts and drops the frame's operations, as the render step would after
  // drawing them.
  eQueued EndFrame() {
    eQueued queued;
    for (const auto& operation : context_.FindLayer(Render::LAYER_DIALOG)->GetOperations()) {
      if (operation->GetKind() == Render::eOperation::KindClearRect) ++queued.clears;
      if (operation->GetKind() == Render::eOperation::KindPrimitive) ++queued.sprites;
    }
    context_.ClearLayers();
    Render::GetCommonMesh()->Reset();
    Render::CollectTextLabels();
    return queued;
  }
  static void Report(benchmark::State& state, const eQueued& queued) {
    state.counters["clears"] = static_cast<double>(queued.clears);
    state.counters["sprites"] = static_cast<double>(queued.sprites);
    state.counters["panels"] = kPanels;
  }

  Render::eContext context_;
  GUI::eDesktop* desktop_ = nullptr;
  std::vector<eDialog*> panels_;

 private:
  GUI::eDeviceReads reads_;
  tRef<D3D9::eRecordingDirect3D> direct3d_;
  tRef<D3D9::eDevice9> device_;
};

eGuiBench& Bench() {
  static eGuiBench bench;
  return bench;
}

void BM_GuiDraw(benchmark::State& state) {
  eGuiBench& bench = Bench();
  bench.SetBuffered(state.range(0) != 0);
  eGuiBench::eQueued queued;
  for (auto _ : state) {
    GUI::Draw(bench.context_);
    queued = bench.EndFrame();
  }
  eGuiBench::Report(state, queued);
}
BENCHMARK(BM_GuiDraw)->ArgName("buffered")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same clear rectangles and label sprites, queued by hand.
void BM_HandLoop(benchmark::State& state) {
  eGuiBench& bench = Bench();
  Render::eLayer* layer = bench.context_.FindLayer(Render::LAYER_DIALOG);
  eGuiBench::eQueued queued;
  for (auto _ : state) {
    for (eDialog* panel : bench.panels_) {
      const tPoint2<int>& at = panel->GetLocation();
      auto clear = std::make_unique<Render::eClearRect>();
      clear->rect = Rect(at.x, at.y, at.x + 24, at.y + 16);
      clear->colour = kFace;
      layer->Add(std::move(clear));
      Render::SelectTextLabel(panel, 0);
      Render::SetTextLabelText(panel->GetCaption());
      Render::DrawTextLabelAt(
          [&bench](eSprite& sprite, const tPoint2<int>& point) {
            Mat34 matrix = Mat34::Identity;
            matrix.T = Vec3(static_cast<float>(point.x), static_cast<float>(point.y), 0.0f);
            sprite.Draw(bench.context_, Render::LAYER_DIALOG, matrix, nullptr);
          },
          at, 0);
    }
    queued = bench.EndFrame();
  }
  eGuiBench::Report(state, queued);
}
BENCHMARK(BM_HandLoop)->Unit(benchmark::kMicrosecond);

#ifdef KESTRAND_HAVE_IMGUI

// 1,000 buttons of 24 x 16 labelled "p0" to "p999" on the panels' grid, in
// one window over the whole screen without decorations or background, with
// the built-in font: one frame's draw lists.
void BM_ImGuiButtons(benchmark::State& state) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(1024.0f, 768.0f);
  io.DeltaTime = 1.0f / 60.0f;
  io.IniFilename = nullptr;
  unsigned char* atlas = nullptr;
  int width = 0;
  int height = 0;
  io.Fonts->GetTexDataAsRGBA32(&atlas, &width, &height);
  std::vector<std::string> labels;
  for (int i = 0; i < kPanels; ++i) labels.push_back("p" + std::to_string(i));
  int vertices = 0;
  int indices = 0;
  for (auto _ : state) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("panels", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    for (int i = 0; i < kPanels; ++i) {
      ImGui::SetCursorPos(ImVec2(static_cast<float>((i % 40) * 25), static_cast<float>((i / 40) * 17)));
      ImGui::Button(labels[static_cast<size_t>(i)].c_str(), ImVec2(24.0f, 16.0f));
    }
    ImGui::End();
    ImGui::Render();
    const ImDrawData* drawn = ImGui::GetDrawData();
    vertices = drawn->TotalVtxCount;
    indices = drawn->TotalIdxCount;
  }
  ImGui::DestroyContext(context);
  state.counters["vertices"] = vertices;
  state.counters["indices"] = indices;
  state.counters["panels"] = kPanels;
}
BENCHMARK(BM_ImGuiButtons)->Unit(benchmark::kMicrosecond);

#endif

}  // namespace

BENCHMARK_MAIN();
