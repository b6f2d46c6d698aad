// The property editor over an object with 1,000 properties and a vector of
// 1,000 items (3,001 rows: the properties, the vector's folder, a folder and
// a leaf per item): one refresh (GUI::eDDAEditor::Refresh: the rows built
// from the listed entries, each row's value part placed, the names fitted)
// and the frame that shows it, beside the bare listing of the same object
// into a DDA::eListing, which the editor's refresh starts from. Both count
// the entries they produce. After every refresh (outside the timing) what
// the editor shows is compared with the bare listing: its entries must be
// the listing's, path for path and text for text, and the row of each entry
// must carry the entry's name and show its text in its value part. The
// counter "mismatches" counts the iterations where any of that differs; a
// mismatch fails the benchmark and the run. The goal is at most 3 times the
// listing per refresh and frame.
//
// The frame is drawn through GUI::Draw on the recorded screen of the sample
// game folder (gui_bench_screen.h), as the program draws one after a
// refresh: the list's buffer, the separator lines tiled from the skin's
// one-pixel picture, the rows. It is part of the timed figure, since a user
// waits for both; its CPU time alone is shown as the counter "frame_ns".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "dda/handlers.h"
#include "dda/named_vector.h"
#include "dda/request.h"
#include "gui/dda/dda_editor.h"
#include "gui/gui_frame.h"
#include "gui/skins.h"
#include "gui/widgets/tree_view.h"
#include "gui_bench_screen.h"
#include "io/key_tree.h"
#include "io/resource_name.h"
#include "side_by_side.h"
#include "startup/core_init.h"

namespace {

constexpr int kProperties = 1000;
constexpr int kItems = 1000;

class eItem : public DDA::eServer {
 public:
  const std::string& GetName() const { return name; }
  void SetName(const char* text) { name = text; }
  void DDA_Handle() override { DDA::Parameter<int>("delay", &delay); }
  std::string name;
  int delay = 0;
};

class eItems : public DDA::eNamedVector<eItem> {
 public:
  ~eItems() override { Clear(); }
};

class eBig : public DDA::eServer {
 public:
  eBig() : values(kProperties), names(kProperties) {
    char name[32];
    for (int i = 0; i < kProperties; ++i) {
      std::snprintf(name, sizeof name, "property%04d", i);
      names[static_cast<size_t>(i)] = name;
      values[static_cast<size_t>(i)] = i;
    }
    for (int i = 0; i < kItems; ++i) {
      std::snprintf(name, sizeof name, "item%04d", i);
      auto* item = new eItem();
      item->name = name;
      item->delay = i;
      items.AppendItem(item);
    }
  }
  void DDA_Handle() override {
    for (size_t i = 0; i < values.size(); ++i) DDA::Parameter<int>(names[i].c_str(), &values[i]);
    if (DDA::BeginGroup("items")) {
      items.DDA_Handle();
      DDA::EndGroup();
    }
  }
  std::vector<int> values;
  std::vector<std::string> names;
  eItems items;
};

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

size_t Listed(eBig& big, DDA::eListing* kept = nullptr) {
  DDA::eListing listing;
  DDA::eRequest request;
  request.mode = DDA::eRequest::List | DDA::eRequest::WantText;
  request.listing = &listing;
  big.DDA_Handle();
  const size_t size = listing.size();
  if (kept) kept->swap(listing);
  return size;
}

// What differs first between what the editor shows and the listing; empty
// when nothing does.
std::string Difference(GUI::eDDAEditor& editor, const DDA::eListing& listing) {
  const auto& entries = editor.GetProperties()->entries;
  if (entries.size() != listing.size()) {
    return "the editor shows " + std::to_string(entries.size()) + " entries, the listing makes " +
           std::to_string(listing.size());
  }
  for (size_t i = 0; i < listing.size(); ++i) {
    const DDA::eListEntry& listed = listing[i];
    const DDA::eListEntry& shown = entries[i].entry;
    const std::string path = listed.path.ToString();
    if (shown.path.ToString() != path || std::string(shown.text.c_str()) != listed.text.c_str()) {
      return "entry " + std::to_string(i) + " is " + shown.path.ToString() + " = " + shown.text.c_str() + ", listed " +
             path + " = " + listed.text.c_str();
    }
    const eTreeViewItem* row = editor.GetProperties()->RowOfEntry(static_cast<int32_t>(i));
    if (!row) return "entry " + path + " has no row";
    const std::string name =
        listed.path.IsEmpty() ? std::string() : std::string(listed.path[listed.path.Size() - 1].Name());
    if (row->GetCaption().find(name) == std::string::npos) {
      return "the row of " + path + " reads '" + row->GetCaption() + "'";
    }
    const eDialog* view = const_cast<eTreeViewItem*>(row)->FindByPath("background/view");
    if (view && view->GetCaption() != listed.text.c_str()) {
      return "the row of " + path + " shows '" + view->GetCaption() + "', listed '" + listed.text.c_str() + "'";
    }
  }
  return {};
}

// The CPU time of this thread so far.
std::chrono::nanoseconds ThreadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void BM_EditorRefreshAndFrame(benchmark::State& state) {
  Bench::eRecordedScreen& screen = Screen();
  eBig big;
  DDA::eListing listing;
  (void)Listed(big, &listing);
  auto* editor = new GUI::eDDAEditor();
  editor->Create();
  editor->SetParent(screen.desktop);
  editor->SetLocation({10, 10});
  editor->Resize(400, 600);
  editor->SetServer(&big);
  int64_t mismatches = 0;
  std::string difference;
  std::chrono::nanoseconds frames{0};
  for (auto _ : state) {
    editor->Refresh(nullptr);
    const std::chrono::nanoseconds before = ThreadCpuTime();
    GUI::Draw(screen.context);
    (void)screen.EndFrame();
    frames += ThreadCpuTime() - before;
    state.PauseTiming();
    if (std::string found = Difference(*editor, listing); !found.empty()) {
      ++mismatches;
      difference = std::move(found);
    }
    state.ResumeTiming();
  }
  state.counters["frame_ns"] =
      benchmark::Counter(static_cast<double>(frames.count()), benchmark::Counter::kAvgIterations);
  state.counters["entries"] = static_cast<double>(editor->GetProperties()->entries.size());
  state.counters["rows"] = editor->GetTree()->ItemCount();
  state.counters["mismatches"] = static_cast<double>(mismatches);
  editor->Destroy();
  if (mismatches != 0) state.SkipWithError(difference.c_str());
}
BENCHMARK(BM_EditorRefreshAndFrame)->Unit(benchmark::kMicrosecond);

void BM_BareListing(benchmark::State& state) {
  eBig big;
  size_t entries = 0;
  for (auto _ : state) {
    entries = Listed(big);
    benchmark::DoNotOptimize(entries);
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_BareListing)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The figure is the CPU time per iteration: a refresh and its frame, or a
  // listing.
  return Bench::RunSideBySide(
      argc, argv,
      {{"1,000 properties and 1,000 items: refresh and frame", "BM_EditorRefreshAndFrame", "BM_BareListing", 3.0}});
}
