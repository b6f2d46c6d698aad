// The preferred sizes of 1,000 text buttons in the sample game folder's
// "default_skin" (each caption measured in the normal text style,
// GUI::MeasureText through the button), and the same captions fitted to 80
// pixels (GUI::FitText), beside the renderer's own measure of the same
// captions in the same style (Render::eRichText's layout and
// eTextCommands::Measure, one layout per caption). All run on the recording
// Direct3D device with the sample folder's font. The counters give the
// captions, the pixels (or, fitted, the characters) their widths add up to
// and how many were cut, which must not change between runs; the goal is
// preferred sizes at most 1.3 times the renderer's own measure. Fitting
// measures once more per character it cuts, so it is shown for its own
// figure.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "device/window_system.h"
#include "gui/desktop.h"
#include "gui/device_state.h"
#include "gui/dialog_factory.h"
#include "gui/input_root.h"
#include "gui/skins.h"
#include "gui/text_functions.h"
#include "gui/widgets/button_looks.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "platform/d3d9/recording_direct3d.h"
#include "platform/window/virtual_window_system.h"
#include "render/render_device.h"
#include "render/screen_surfaces.h"
#include "render/text/font.h"
#include "render/text/rich_text.h"
#include "render/text/text_labels.h"
#include "sample_data.h"
#include "startup/core_init.h"

namespace {

constexpr int kButtons = 1000;
constexpr int kFitWidth = 80;

// Captions of the lengths buttons have: a word or two, now and then a long
// one that has to be cut.
std::string Caption(int i) {
  static const char* const kWords[] = {"Ok", "Cancel", "Apply", "Close", "Save as", "Load map", "Next", "Options"};
  std::string caption = kWords[i % 8];
  if (i % 3 == 0) caption += " " + std::to_string(i);
  if (i % 10 == 0) caption += " and every other mission";
  return caption;
}

class eTextBench {
 public:
  eTextBench() {
    std::filesystem::current_path(Bench::SampleDataFolder());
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
    Render::LoadFonts();
    eRegistry::LoadFile(eResourceName(eRegistry::kFileName));
    eEvent loaded;
    loaded.id = Core::kEventRegistryLoaded;
    eEvent::Send(loaded);
    GUI::SetDefaultSkin();
    reads_.screenSize = [] { return tPoint2<int>(1024, 768); };
    reads_.mousePosition = [] { return tPoint2<int>(0, 0); };
    reads_.mainWindowActive = [] { return false; };
    GUI::SetDeviceReadsForTests(&reads_);
    desktop_ = static_cast<GUI::eDesktop*>(GUI::CreateDialog("desktop", nullptr));
    GUI::SetDesktop(desktop_);
    for (int i = 0; i < kButtons; ++i) {
      buttons.push_back(GUI::CreateTextButton(desktop_, Caption(i), {(i % 10) * 100, (i / 10) * 7}));
    }
    style = GUI::GetSkinString("button/text_style/normal");
  }
  ~eTextBench() {
    desktop_->Destroy();
    GUI::SetDesktop(nullptr);
    GUI::SetDeviceReadsForTests(nullptr);
    Render::ShutdownText();
    Render::DeleteDevice();
    IO::Repository::Clear();
    Device::SetWindowSystem(nullptr);
  }

  std::vector<eTextbutton*> buttons;
  std::string style;

 private:
  GUI::eDeviceReads reads_;
  GUI::eDesktop* desktop_ = nullptr;
  tRef<D3D9::eRecordingDirect3D> direct3d_;
  tRef<D3D9::eDevice9> device_;
};

eTextBench& Bench() {
  static eTextBench bench;
  return bench;
}

void Report(benchmark::State& state, int64_t width, int cut) {
  state.counters["captions"] = kButtons;
  state.counters["width"] = static_cast<double>(width);
  state.counters["cut"] = cut;
}

// Each button's preferred size: its caption measured in its normal style.
void BM_GuiPreferredSizes(benchmark::State& state) {
  eTextBench& bench = Bench();
  int64_t width = 0;
  for (auto _ : state) {
    width = 0;
    for (eTextbutton* button : bench.buttons) width += button->GetPreferredSize().x;
    benchmark::DoNotOptimize(width);
  }
  Report(state, width, 0);
}
BENCHMARK(BM_GuiPreferredSizes)->Unit(benchmark::kMicrosecond);

// Each caption fitted to 80 pixels: one measure when it fits, one more per
// character cut (and one of the ellipsis) when it does not.
void BM_GuiFitText(benchmark::State& state) {
  eTextBench& bench = Bench();
  int64_t width = 0;
  int cut = 0;
  for (auto _ : state) {
    width = 0;
    cut = 0;
    for (eTextbutton* button : bench.buttons) {
      std::string fitted = button->GetCaption();
      GUI::FitText(fitted, kFitWidth, bench.style, 1, nullptr);
      width += static_cast<int64_t>(fitted.size());
      cut += fitted != button->GetCaption();
    }
    benchmark::DoNotOptimize(width);
  }
  Report(state, width, cut);
}
BENCHMARK(BM_GuiFitText)->Unit(benchmark::kMicrosecond);

// The renderer's own measure: one layout of each caption in the same style.
void BM_RichTextMeasure(benchmark::State& state) {
  eTextBench& bench = Bench();
  int64_t width = 0;
  for (auto _ : state) {
    width = 0;
    Render::eRichText layout(bench.style.c_str());
    for (eTextbutton* button : bench.buttons) {
      tPoint2<int> size;
      layout.Layout(button->GetCaption()).Measure(size, false);
      width += size.x + button->horizontalMargin;
    }
    benchmark::DoNotOptimize(width);
  }
  Report(state, width, 0);
}
BENCHMARK(BM_RichTextMeasure)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
