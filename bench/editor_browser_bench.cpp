// The file picker listing a tree of 10,000 files in 100 folders, beside a
// plain listing of the same names from the repository in memory.
//
// The tree: folders "f00" to "f99" below a temporary folder, each holding
// "n000.x" to "n099.x", mounted into the repository as "/browserbench/".
// One fill round of the picker ("file_browser", root "/browserbench/",
// extension ".x") rebuilds its tree for the root (100 folder rows) and then
// for each folder in turn (its parent row and 100 file rows), as a user
// opening every folder would see them. The plain side reads what the picker
// reads, the repository's table in memory: the keys below the root for its
// folders, the keys below each folder for its ".x" files, each list kept in
// a vector of strings and sorted with std::sort.
//
// Before timing, both sides list once and must agree row for row (a
// difference fails the run). Each reports the rows it listed (`rows`); the
// figure is the time of a whole round. The picker's rows are dialogs, made
// for each folder shown and destroyed when another is (about 40 % of its
// round), and its walk turns every key into a resource name and a tree path
// (another 40 %): about 8 times the plain listing, in time and in
// instructions; the goal is 12.
//   taskset -c 2 build/bench/editor_browser_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/eventable.h"
#include "dda/server.h"
#include "dda/value.h"
#include "editor/browser/file_browser_box.h"
#include "gui/dialog_factory.h"
#include "gui/event_queue.h"
#include "gui/skins.h"
#include "gui/widgets/tree_view.h"
#include "gui_bench_screen.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "side_by_side.h"
#include "startup/core_init.h"

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;

std::string Numbered(const char* format, int n) {
  char text[16];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

// The tree on disk, removed at exit.
class eBenchTree {
 public:
  eBenchTree() {
    path = (std::filesystem::temp_directory_path() / ("kestrand_browser_bench_" + std::to_string(::getpid()))).string();
    for (int f = 0; f < kFolders; ++f) {
      const std::filesystem::path folder = std::filesystem::path(path) / Numbered("f%02d", f);
      std::filesystem::create_directories(folder);
      for (int n = 0; n < kFilesPerFolder; ++n) std::ofstream(folder / Numbered("n%03d.x", n)) << "x";
    }
  }
  ~eBenchTree() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  eBenchTree(const eBenchTree&) = delete;
  eBenchTree& operator=(const eBenchTree&) = delete;
  std::string path;
};

const eBenchTree& Tree() {
  static const eBenchTree tree;
  return tree;
}

Bench::eRecordedScreen& Screen() {
  static Bench::eRecordedScreen screen;
  static const bool ready = [] {
    eRegistry::LoadFile(eResourceName(eRegistry::kFileName));
    eEvent loaded;
    loaded.id = Core::kEventRegistryLoaded;
    eEvent::Send(loaded);
    GUI::SetDefaultSkin();
    IO::Repository::MountFolder(Tree().path + "/", "resource/browserbench/");
    return true;
  }();
  (void)ready;
  return screen;
}

void Write(eDialog& box, const char* property, const std::string& text, const std::type_info* type) {
  DDA::eValue value;
  value.PackStr(text.c_str(), type);
  (void)DDA::Set(box, DDA::ePath(property), value, nullptr);
}

using eListing = std::vector<std::vector<std::string>>;

// The picker made and filled once, as an opener leaves it.
SceneEditor::eFileBrowserBox* MakePicker() {
  Screen();
  auto* box = dynamic_cast<SceneEditor::eFileBrowserBox*>(GUI::CreateDialogOnDesktop("file_browser"));
  if (!box) return nullptr;
  Write(*box, "root_folder", "/browserbench/", &typeid(eResourceName));
  Write(*box, "exts", ".x", &typeid(std::string));
  box->OnTimer(SceneEditor::eFileBrowserBox::kRebuildTimer);
  return box;
}

// One round: the root, then every folder; the rows of each (without the
// parent row), when a listing is asked for.
size_t PickerRound(SceneEditor::eFileBrowserBox& box, const std::vector<DDA::ePath>& folders, eListing* listing) {
  eTreeView& tree = *box.tree;
  size_t rows = 0;
  for (const DDA::ePath& folder : folders) {
    tree.currentFolder = folder;
    tree.RebuildBrowse();
    rows += static_cast<size_t>(tree.ItemCount());
    if (!listing) continue;
    std::vector<std::string>& names = listing->emplace_back();
    for (eListboxItem* item : tree.GetItems()) {
      const DDA::ePath& path = static_cast<eTreeViewItem*>(item)->path;
      if (path.Size() == folder.Size()) continue;  // the parent row
      names.emplace_back(path.Back().Name());
      if (path.IsGroup()) names.back() += '/';
    }
  }
  return rows;
}

std::vector<DDA::ePath> PickerFolders() {
  std::vector<DDA::ePath> folders(1);
  for (int f = 0; f < kFolders; ++f) folders.push_back(SceneEditor::eFileBrowserBox::TreePath(Numbered("f%02d/", f)));
  return folders;
}

// The plain side: the repository's table in memory, as the picker reads
// it. For the root, the folders of the keys below it; for each folder, the
// ".x" names right in it; each list gathered in a vector and sorted.
size_t PlainRound(eListing& listing) {
  listing.clear();
  const IO::Repository::eTable& table = IO::Repository::GetTable();
  const std::string root = eResourceName("/browserbench/").GetRepositoryKey();
  const auto walk = [&table](const std::string& prefix, auto&& f) {
    for (auto entry = table.lower_bound(prefix); entry != table.end() && entry->first.starts_with(prefix); ++entry) {
      f(std::string_view(entry->first).substr(prefix.size()));
    }
  };
  std::vector<std::string>& top = listing.emplace_back();
  walk(root, [&top](std::string_view rest) {
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return;
    const std::string_view folder = rest.substr(0, slash + 1);
    if (top.empty() || top.back() != folder) top.emplace_back(folder);
  });
  std::sort(top.begin(), top.end());
  const std::vector<std::string> folders = top;
  size_t rows = top.size();
  for (const std::string& folder : folders) {
    std::vector<std::string>& names = listing.emplace_back();
    walk(root + folder, [&names](std::string_view rest) {
      if (rest.find('/') == std::string_view::npos && rest.ends_with(".x")) names.emplace_back(rest);
    });
    std::sort(names.begin(), names.end());
    rows += names.size() + 1;  // and the parent row the picker shows
  }
  return rows;
}

// Whether both sides list the same rows; checked once.
bool Agree() {
  static const bool agree = [] {
    SceneEditor::eFileBrowserBox* box = MakePicker();
    if (!box) return false;
    eListing ours;
    PickerRound(*box, PickerFolders(), &ours);
    box->EndDialog(eDialogBox::kCancel);
    GUI::DestroyDeferredDialogs();
    eListing plain;
    PlainRound(plain);
    if (ours != plain) {
      size_t at = 0;
      while (at < ours.size() && at < plain.size() && ours[at] == plain[at]) ++at;
      const auto first = [](const eListing& listing, size_t i) {
        return i < listing.size() && !listing[i].empty() ? listing[i].front() + " .. " + listing[i].back()
                                                         : std::string("-");
      };
      std::fprintf(stderr, "the picker and the plain walk list different rows in list %zu: %s (%zu) / %s (%zu)\n", at,
                   first(ours, at).c_str(), at < ours.size() ? ours[at].size() : 0, first(plain, at).c_str(),
                   at < plain.size() ? plain[at].size() : 0);
      return false;
    }
    return ours.size() == kFolders + 1 && ours[1].size() == kFilesPerFolder;
  }();
  return agree;
}

void BM_PickerFill(benchmark::State& state) {
  if (!Agree()) {
    state.SkipWithError("the listings differ");
    return;
  }
  SceneEditor::eFileBrowserBox* box = MakePicker();
  const std::vector<DDA::ePath> folders = PickerFolders();
  size_t rows = 0;
  for (auto _ : state) {
    rows = PickerRound(*box, folders, nullptr);
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
  box->EndDialog(eDialogBox::kCancel);
  GUI::DestroyDeferredDialogs();
}

void BM_PlainListing(benchmark::State& state) {
  if (!Agree()) {
    state.SkipWithError("the listings differ");
    return;
  }
  eListing listing;
  size_t rows = 0;
  for (auto _ : state) {
    rows = PlainRound(listing);
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK(BM_PickerFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListing)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return Bench::RunSideBySide(
      argc, argv, {{"picker fill round / plain listing and sort", "BM_PickerFill", "BM_PlainListing", 12.0}});
}
