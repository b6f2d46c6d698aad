// The entity browser and the texture picker filled from large trees, each
// beside a plain repository walk of the same files sorted with std::sort.
//
// Entities: 5,000 descriptions "/entity/fNNN/<name>.def" in 300 folders
// (every seventh named "t3" + its number, the others "k" + its number),
// from a temporary folder mounted as "resource/entity/". One round builds
// the entity catalogue, refills an entity browser's tree from it and finds
// the shortest description name matching the mask "t3*". The plain side
// walks "/entity/" for ".def" files, sorts the base names and takes the
// shortest one beginning with "t3" (the first in byte order among equals).
//
// Textures: 5,000 bitmaps "bNNNN.tga" in one folder mounted as
// "resource/texbench/". One round refills "texture_browser" (root
// "/texbench/", the bitmap extensions) in that folder. The plain side walks
// the folder for the six bitmap extensions, strips the extensions, sorts
// and drops repeated names.
//
// Before timing, each pair lists once and must agree (the names, and the
// match); a difference fails the run. Each side reports the rows or names
// it listed (`rows`); the figure is the time of a round (ms per fill), the
// goal at most three times the plain walk. A refill puts back the rows of
// the previous fill where they still match, so two more rows show a
// browser and a picker opened afresh, every row made, with the same goal.
//
//   taskset -c 2 build/bench/editor_pickers_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "dda/server.h"
#include "dda/value.h"
#include "editor/browser/entity_browser.h"
#include "editor/browser/entity_tree.h"
#include "editor/browser/texture_browser.h"
#include "entity/files/descriptions.h"
#include "gui/dialog_factory.h"
#include "gui/event_queue.h"
#include "gui/input_root.h"
#include "gui/skins.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/tree_view.h"
#include "gui_bench_screen.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "io/repository_iterator.h"
#include "side_by_side.h"
#include "startup/core_init.h"

namespace {

constexpr int kDescriptions = 5000;
constexpr int kEntityFolders = 300;
constexpr int kBitmaps = 5000;
const char* const kBitmapExtensions[] = {".ebm", ".tex", ".bmp", ".tga", ".dds", ".jpg"};

std::string Numbered(const char* format, int n) {
  char text[32];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

std::string DescriptionName(int i) { return (i % 7 == 0 ? "t3" : "k") + Numbered("%04d", i); }

// The trees on disk, removed at exit.
class eBenchTrees {
 public:
  eBenchTrees() {
    path = (std::filesystem::temp_directory_path() / ("kestrand_pickers_bench_" + std::to_string(::getpid()))).string();
    for (int i = 0; i < kDescriptions; ++i) {
      const std::filesystem::path folder =
          std::filesystem::path(path) / "entity" / Numbered("f%03d", i % kEntityFolders);
      std::filesystem::create_directories(folder);
      std::ofstream(folder / (DescriptionName(i) + ".def")) << "{entity}";
    }
    const std::filesystem::path textures = std::filesystem::path(path) / "texbench";
    std::filesystem::create_directories(textures);
    for (int i = 0; i < kBitmaps; ++i) std::ofstream(textures / Numbered("b%04d.tga", i)) << "x";
  }
  ~eBenchTrees() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  eBenchTrees(const eBenchTrees&) = delete;
  eBenchTrees& operator=(const eBenchTrees&) = delete;
  std::string path;
};

const eBenchTrees& Trees() {
  static const eBenchTrees trees;
  return trees;
}

Bench::eRecordedScreen& Screen() {
  static Bench::eRecordedScreen screen;
  static const bool ready = [] {
    eRegistry::LoadFile(eResourceName(eRegistry::kFileName));
    eEvent loaded;
    loaded.id = Core::kEventRegistryLoaded;
    eEvent::Send(loaded);
    GUI::SetDefaultSkin();
    IO::Repository::MountFolder(Trees().path + "/entity/", "resource/entity/");
    IO::Repository::MountFolder(Trees().path + "/texbench/", "resource/texbench/");
    Entity::Raw::Init();
    return true;
  }();
  (void)ready;
  return screen;
}

// --- Entities -------------------------------------------------------------------------------

struct eEntityListing {
  std::vector<std::string> names;  // sorted
  std::string match;
  bool operator==(const eEntityListing&) const = default;
};

SceneEditor::eEntityBrowser* MakeEntityBrowser() {
  Screen();
  auto* browser = new SceneEditor::eEntityBrowser();
  browser->Create();
  browser->SetParent(GUI::GetDesktop());
  browser->SetSize(250, 300);
  return browser;
}

size_t EntityRound(SceneEditor::eEntityBrowser& browser, eEntityListing* listing) {
  SceneEditor::BuildEntityTree();
  browser.Rebuild();
  browser.mask->SetText("t3");
  browser.SendNotify(SceneEditor::eEntityBrowser::kCommandMaskChanged, nullptr);
  const size_t rows = static_cast<size_t>(browser.tree->ItemCount());
  if (listing) {
    listing->names.clear();
    for (eListboxItem* item : browser.tree->GetItems()) {
      const auto* row = static_cast<eTreeViewItem*>(item);
      if (!row->IsFolderLike()) listing->names.emplace_back(row->path.Back().Name());
    }
    std::sort(listing->names.begin(), listing->names.end());
    listing->match = browser.GetValue();
  }
  return rows;
}

size_t PlainEntityRound(eEntityListing& listing) {
  listing.names.clear();
  for (IO::Repository::eIterator it(eResourceName("/entity/"), ".def"); it.IsValid(); it.Next()) {
    listing.names.push_back(it.GetName().GetPart(eResourceName::PartBase));
  }
  std::sort(listing.names.begin(), listing.names.end());
  listing.match.clear();
  for (const std::string& name : listing.names) {
    if (name.starts_with("t3") && (listing.match.empty() || name.size() < listing.match.size())) listing.match = name;
  }
  return listing.names.size();
}

bool EntitiesAgree() {
  static const bool agree = [] {
    SceneEditor::eEntityBrowser* browser = MakeEntityBrowser();
    eEntityListing ours;
    EntityRound(*browser, &ours);
    browser->Destroy();
    eEntityListing plain;
    PlainEntityRound(plain);
    if (ours != plain || plain.names.size() < kDescriptions) {
      std::fprintf(stderr, "the entity browser and the plain walk differ: %zu names, match %s / %zu names, match %s\n",
                   ours.names.size(), ours.match.c_str(), plain.names.size(), plain.match.c_str());
      return false;
    }
    return true;
  }();
  return agree;
}

void BM_EntityBrowserFill(benchmark::State& state) {
  if (!EntitiesAgree()) {
    state.SkipWithError("the listings differ");
    return;
  }
  SceneEditor::eEntityBrowser* browser = MakeEntityBrowser();
  size_t rows = 0;
  for (auto _ : state) {
    rows = EntityRound(*browser, nullptr);
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
  browser->Destroy();
}

// A browser opened afresh has no rows of an earlier fill to put back: every
// row is made; the goal is the fill's.
void BM_EntityBrowserFirstFill(benchmark::State& state) {
  if (!EntitiesAgree()) {
    state.SkipWithError("the listings differ");
    return;
  }
  size_t rows = 0;
  for (auto _ : state) {
    SceneEditor::eEntityBrowser* browser = MakeEntityBrowser();
    rows = EntityRound(*browser, nullptr);
    benchmark::DoNotOptimize(rows);
    browser->Destroy();
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_PlainEntityWalk(benchmark::State& state) {
  if (!EntitiesAgree()) {
    state.SkipWithError("the listings differ");
    return;
  }
  eEntityListing listing;
  size_t rows = 0;
  for (auto _ : state) {
    rows = PlainEntityRound(listing);
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

// --- Textures -------------------------------------------------------------------------------

void Write(eDialog& box, const char* property, const std::string& text, const std::type_info* type) {
  DDA::eValue value;
  value.PackStr(text.c_str(), type);
  (void)DDA::Set(box, DDA::ePath(property), value, nullptr);
}

SceneEditor::eTextureBrowserBox* MakeTexturePicker() {
  Screen();
  auto* box = dynamic_cast<SceneEditor::eTextureBrowserBox*>(GUI::CreateDialogOnDesktop("texture_browser"));
  if (!box) return nullptr;
  Write(*box, "root_folder", "/texbench/", &typeid(eResourceName));
  Write(*box, "exts", ".ebm .tex .bmp .tga .dds .jpg", &typeid(std::string));
  box->OnTimer(SceneEditor::eFileBrowserBox::kRebuildTimer);
  return box;
}

size_t TextureRound(SceneEditor::eTextureBrowserBox& box, std::vector<std::string>* names) {
  box.tree->RebuildBrowse();
  if (names) {
    names->clear();
    for (eListboxItem* item : box.tree->GetItems()) {
      const auto* row = static_cast<eTreeViewItem*>(item);
      if (!row->path.IsEmpty()) names->emplace_back(row->path.Back().Name());
    }
  }
  return static_cast<size_t>(box.tree->ItemCount());
}

size_t PlainTextureRound(std::vector<std::string>& names) {
  names.clear();
  for (const char* ext : kBitmapExtensions) {
    for (IO::Repository::eIterator it(eResourceName("/texbench/"), ext); it.IsValid(); it.Next()) {
      names.push_back(it.GetName().GetPart(eResourceName::PartBase));
    }
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names.size();
}

bool TexturesAgree() {
  static const bool agree = [] {
    SceneEditor::eTextureBrowserBox* box = MakeTexturePicker();
    if (!box) return false;
    std::vector<std::string> ours;
    TextureRound(*box, &ours);
    box->EndDialog(eDialogBox::kCancel);
    GUI::DestroyDeferredDialogs();
    std::vector<std::string> plain;
    PlainTextureRound(plain);
    if (ours != plain || plain.size() != kBitmaps) {
      std::fprintf(stderr, "the texture picker and the plain walk differ: %zu / %zu names\n", ours.size(),
                   plain.size());
      return false;
    }
    return true;
  }();
  return agree;
}

void BM_TextureBrowserFill(benchmark::State& state) {
  if (!TexturesAgree()) {
    state.SkipWithError("the listings differ");
    return;
  }
  SceneEditor::eTextureBrowserBox* box = MakeTexturePicker();
  size_t rows = 0;
  for (auto _ : state) {
    rows = TextureRound(*box, nullptr);
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
  box->EndDialog(eDialogBox::kCancel);
  GUI::DestroyDeferredDialogs();
}

// A picker opened afresh fills every row as it opens; the goal is the
// fill's.
void BM_TextureBrowserFirstFill(benchmark::State& state) {
  if (!TexturesAgree()) {
    state.SkipWithError("the listings differ");
    return;
  }
  size_t rows = 0;
  for (auto _ : state) {
    SceneEditor::eTextureBrowserBox* box = MakeTexturePicker();
    rows = static_cast<size_t>(box->tree->ItemCount());
    benchmark::DoNotOptimize(rows);
    box->EndDialog(eDialogBox::kCancel);
    GUI::DestroyDeferredDialogs();
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_PlainTextureWalk(benchmark::State& state) {
  if (!TexturesAgree()) {
    state.SkipWithError("the listings differ");
    return;
  }
  std::vector<std::string> names;
  size_t rows = 0;
  for (auto _ : state) {
    rows = PlainTextureRound(names);
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK(BM_EntityBrowserFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntityBrowserFirstFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainEntityWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureBrowserFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureBrowserFirstFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTextureWalk)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return Bench::RunSideBySide(
      argc, argv,
      {{"entity tree built, filled and filtered / plain walk and sort", "BM_EntityBrowserFill", "BM_PlainEntityWalk",
        3.0},
       {"texture picker fill / plain walk and sort", "BM_TextureBrowserFill", "BM_PlainTextureWalk", 3.0},
       {"entity browser opened afresh / plain walk and sort", "BM_EntityBrowserFirstFill", "BM_PlainEntityWalk", 3.0},
       {"texture picker opened afresh / plain walk and sort", "BM_TextureBrowserFirstFill", "BM_PlainTextureWalk",
        3.0}});
}
