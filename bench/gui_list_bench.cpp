// A list box of 100, 3,000 and 10,000 rows ("row 0000" on), 400 pixels wide
// with 37 rows of 16 in view, on the recorded screen of the sample game
// folder (gui_bench_screen.h): one GUI frame after a scroll by one row
// (down and up by turns), or a still frame; beside Dear ImGui drawing the
// same rows as selectables of 16 pixels through its list clipper, in a
// window of the same size scrolled by one row each frame, building its draw
// lists. Both frames end where the GUI's frame hands over to rendering: our
// operations queued at the dialog layer, ImGui's draw data.
//
// What they show is compared: after each benchmark's frames the list is put
// with row 1,234 (or the middle row) at the top, a frame is drawn, and the
// texts of the rows in view are kept, ours by the rows attached and their
// places, ImGui's by the items its clipper submitted that it reports
// visible. The two sides of a row count must show the same texts in the
// same order, or the benchmark fails and the run with it.
//
// The figure is the CPU time per frame. On a loaded machine count the
// instructions instead: each side's frame is a function of its own, so
//   valgrind --tool=callgrind --toggle-collect='*MeasuredListFrame*' ...
//   valgrind --tool=callgrind --toggle-collect='*MeasuredImGuiFrame*' ...
// with --benchmark_filter naming one benchmark and a fixed
// --benchmark_min_time give each side's instructions per frame.
//
//   taskset -c 2 build/bench/gui_list_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/eventable.h"
#include "gui/gui_frame.h"
#include "gui/skins.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/scroller.h"
#include "gui_bench_screen.h"
#include "io/key_tree.h"
#include "io/resource_name.h"
#include "side_by_side.h"
#include "startup/core_init.h"

#ifdef KESTRAND_HAVE_IMGUI
#include <imgui.h>
#endif

namespace {

constexpr int kRowHeight = 16;
constexpr int kRowsInView = 37;
constexpr int kWidth = 400;

std::string RowText(int i) {
  char text[32];
  std::snprintf(text, sizeof text, "row %04d", i);
  return text;
}

// Where the comparison puts the list's top.
int CheckedTop(int rows) { return std::min(1234, std::max(rows - kRowsInView, 0) / 2); }

Bench::eRecordedScreen& Screen() {
  static Bench::eRecordedScreen screen;
  static const bool skinned = [] {
    eRegistry::LoadFile(eResourceName(eRegistry::kFileName));
    eEvent loaded;
    loaded.id = Core::kEventRegistryLoaded;
    eEvent::Send(loaded);
    GUI::SetDefaultSkin();
    return true;
  }();
  (void)skinned;
  return screen;
}

// The texts each side showed at the checked top, by row count (0: ours, 1:
// ImGui's).
std::map<int, std::pair<std::vector<std::string>, std::vector<std::string>>>& Shown() {
  static std::map<int, std::pair<std::vector<std::string>, std::vector<std::string>>> shown;
  return shown;
}

// Keeps the side's texts and compares them with the other side's when that
// one has run: empty when they agree or only one ran.
std::string Compare(int rows, int side, std::vector<std::string> texts) {
  auto& both = Shown()[rows];
  (side == 0 ? both.first : both.second) = std::move(texts);
  if (both.first.empty() || both.second.empty() || both.first == both.second) {
    return both.first.empty() && both.second.empty() ? "no row shown" : "";
  }
  std::string message = "the list and ImGui show different rows:";
  for (const auto* texts : {&both.first, &both.second}) {
    message += " [";
    message += std::to_string(texts->size()) + " rows";
    if (!texts->empty()) message += ", " + texts->front() + " .. " + texts->back();
    message += "]";
  }
  return message;
}

// --- Ours -----------------------------------------------------------------------------------------

class eListRig {
 public:
  explicit eListRig(int rows) : screen_(Screen()) {
    list_ = GUI::CreateListbox(screen_.desktop, {kWidth, kRowsInView * kRowHeight}, kRowHeight, {10, 10});
    for (int i = 0; i < rows; ++i) list_->AddItem(RowText(i), -1);
    Frame();
  }
  ~eListRig() { list_->Destroy(); }
  eListRig(const eListRig&) = delete;
  eListRig& operator=(const eListRig&) = delete;

  size_t Frame() {
    GUI::Draw(screen_.context);
    return screen_.EndFrame().sprites;
  }
  void Scroll(int steps) { list_->OnWheel(steps); }

  // The texts of the rows in view, top first.
  std::vector<std::string> ShownAt(int top) {
    list_->scrollBar->SetValue(top);
    (void)Frame();
    std::vector<std::pair<int, std::string>> rows;
    for (const eDialog* child : list_->GetChildren()) {
      if (child == list_->scrollBar) continue;
      rows.emplace_back(child->GetLocation().y, child->GetCaption());
    }
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> texts;
    for (auto& row : rows) texts.push_back(std::move(row.second));
    return texts;
  }

 private:
  Bench::eRecordedScreen& screen_;
  eListbox* list_ = nullptr;
};

// One frame of the list, in a function of its own for a profiler.
[[gnu::noinline]] size_t MeasuredListFrame(eListRig& rig, int steps) {
  rig.Scroll(steps);
  return rig.Frame();
}

void BM_ListScroll(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  eListRig rig(rows);
  int steps = 1;
  size_t queued = 0;
  for (auto _ : state) {
    queued = MeasuredListFrame(rig, steps);
    steps = -steps;
  }
  state.counters["rows"] = rows;
  state.counters["sprites"] = static_cast<double>(queued);
  const std::string difference = Compare(rows, 0, rig.ShownAt(CheckedTop(rows)));
  if (!difference.empty()) state.SkipWithError(difference.c_str());
}
BENCHMARK(BM_ListScroll)->Arg(100)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_ListStill(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  eListRig rig(rows);
  rig.Scroll(1);
  for (auto _ : state) benchmark::DoNotOptimize(MeasuredListFrame(rig, 0));
  state.counters["rows"] = rows;
}
BENCHMARK(BM_ListStill)->Arg(3000)->Unit(benchmark::kMicrosecond);

// --- Dear ImGui ------------------------------------------------------------------------------------

#ifdef KESTRAND_HAVE_IMGUI

class eImGuiRig {
 public:
  explicit eImGuiRig(int rows) {
    for (int i = 0; i < rows; ++i) labels_.push_back(RowText(i));
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1024.0f, 768.0f);
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    unsigned char* atlas = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&atlas, &width, &height);
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowPadding = ImVec2(0.0f, 0.0f);
    style.ItemSpacing = ImVec2(0.0f, 0.0f);
    style.WindowBorderSize = 0.0f;
    (void)Frame(0);
  }
  ~eImGuiRig() { ImGui::DestroyContext(context_); }
  eImGuiRig(const eImGuiRig&) = delete;
  eImGuiRig& operator=(const eImGuiRig&) = delete;

  // A frame with the list scrolled by the steps (shown from the next frame
  // on, as ImGui applies a scroll); the vertices built.
  int Frame(int steps, std::vector<std::string>* shown = nullptr) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(10.0f, 10.0f));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(kWidth), static_cast<float>(kRowsInView * kRowHeight)));
    ImGui::Begin("list", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(labels_.size()), static_cast<float>(kRowHeight));
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        ImGui::Selectable(labels_[static_cast<size_t>(i)].c_str(), i == 3, 0,
                          ImVec2(0.0f, static_cast<float>(kRowHeight)));
        if (shown && ImGui::IsItemVisible()) shown->push_back(labels_[static_cast<size_t>(i)]);
      }
    }
    const int limit = std::max(static_cast<int>(labels_.size()) - kRowsInView, 0);
    top_ = std::clamp(top_ + steps, 0, limit);
    ImGui::SetScrollY(static_cast<float>(top_ * kRowHeight));
    ImGui::End();
    ImGui::Render();
    return ImGui::GetDrawData()->TotalVtxCount;
  }

  std::vector<std::string> ShownAt(int top) {
    top_ = top;
    (void)Frame(0);
    std::vector<std::string> shown;
    (void)Frame(0, &shown);
    return shown;
  }

 private:
  ImGuiContext* context_ = nullptr;
  std::vector<std::string> labels_;
  int top_ = 0;
};

[[gnu::noinline]] int MeasuredImGuiFrame(eImGuiRig& rig, int steps) { return rig.Frame(steps); }

void BM_ImGuiScroll(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  eImGuiRig rig(rows);
  int steps = 1;
  int vertices = 0;
  for (auto _ : state) {
    vertices = MeasuredImGuiFrame(rig, steps);
    steps = -steps;
  }
  state.counters["rows"] = rows;
  state.counters["vertices"] = vertices;
  const std::string difference = Compare(rows, 1, rig.ShownAt(CheckedTop(rows)));
  if (!difference.empty()) state.SkipWithError(difference.c_str());
}
BENCHMARK(BM_ImGuiScroll)->Arg(100)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond);

#endif

}  // namespace

int main(int argc, char** argv) {
  std::vector<Bench::eRow> rows = {
      {"scroll frame, 10,000 / 100 rows", "BM_ListScroll/10000", "BM_ListScroll/100", 1.5},
      {"scroll frame, 3,000 / 100 rows", "BM_ListScroll/3000", "BM_ListScroll/100", 1.5},
  };
#ifdef KESTRAND_HAVE_IMGUI
  rows.push_back({"scroll by one row, 3,000 rows: ours / ImGui", "BM_ListScroll/3000", "BM_ImGuiScroll/3000", 3.0});
  rows.push_back({"scroll by one row, 10,000 rows: ours / ImGui", "BM_ListScroll/10000", "BM_ImGuiScroll/10000", 3.0});
  rows.push_back({"still frame, 3,000 rows: ours / ImGui scrolling", "BM_ListStill/3000", "BM_ImGuiScroll/3000", 0});
#endif
  return Bench::RunSideBySide(argc, argv, std::move(rows));
}
