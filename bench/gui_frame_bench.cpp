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

#include <memory>
#include <string>
#include <vector>

#include "gui/draw_context.h"
#include "gui/gui_frame.h"
#include "gui_bench_screen.h"
#include "math/mat34.h"
#include "render/clear_rect.h"
#include "render/context.h"
#include "render/layer.h"
#include "render/layer_registry.h"
#include "render/sprite/sprite.h"
#include "render/sprite/sprite_mesh.h"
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

// A desktop of panels (40 x 25 of 24 x 16 pixels) on the recorded screen.
class eGuiBench {
 public:
  eGuiBench() {
    for (int i = 0; i < kPanels; ++i) {
      auto* panel = new eTextPanel();
      panel->Create();
      panel->SetParent(screen_.desktop);
      panel->Resize(24, 16);
      panel->SetLocation({(i % 40) * 25, (i / 40) * 17});
      panel->SetText("p" + std::to_string(i));
      panel->flags |= eDialog::kFill;
      panels_.push_back(panel);
    }
  }

  void SetBuffered(bool buffered) {
    for (eDialog* panel : panels_) panel->SetBuffered(buffered);
  }
  using eQueued = Bench::eRecordedScreen::eQueued;
  eQueued EndFrame() { return screen_.EndFrame(); }
  static void Report(benchmark::State& state, const eQueued& queued) {
    state.counters["clears"] = static_cast<double>(queued.clears);
    state.counters["sprites"] = static_cast<double>(queued.sprites);
    state.counters["panels"] = kPanels;
  }

  Bench::eRecordedScreen screen_;
  Render::eContext& context_ = screen_.context;
  std::vector<eDialog*> panels_;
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
