// Opening the trigger mode's bar ("se_trigger_manager": its tree over the
// mission's triggers and, under "[waypoint]/", the waypoints with commands)
// on missions of 5,000 and 10,000 triggers, each with a quarter as many
// waypoints with commands (and as many again without), beside the plain
// peer: the same property editor over a plain named vector holding the same
// row names, which is the tree's work without the bar's own lists.
//
// An opening is the bar created and laid out with its tree filled, as the
// mission editor does when the designer presses the trigger mode's key; it
// is closed again outside the timing. Before timing, each side's rows are
// compared with the names the mission lists (triggers in list order, then
// the folder and the waypoints with commands in registration order); a
// difference fails the run. Each benchmark counts its rows.
//
// Goals: opening is linear, at most 2 times as long at 10,000 triggers as at
// 5,000; and at most 3 times the plain editor at 10,000.
//
//   taskset -c 2 build/bench/trigger_manager_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "dda/named_vector.h"
#include "editor/mission/trigger_manager_bar.h"
#include "gui/dda/dda_editor.h"
#include "gui/skins.h"
#include "gui/widgets/tree_view.h"
#include "gui_bench_screen.h"
#include "io/buffer_stream.h"
#include "io/key_tree.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "mission/helper_block.h"
#include "mission/mission_command.h"
#include "mission/objects/triggers.h"
#include "mission/waypoints/waypoints.h"
#include "side_by_side.h"
#include "startup/core_init.h"

namespace {

// A command with nothing to do: what makes a waypoint one with commands.
class eBenchWait : public Helper::eCommand {
 public:
  const char* GetClassName() const override { return "bench_wait"; }
  void DDA_Handle() override {}
  void Process(const Helper::eCommandContext&) override {}
};

Bench::eRecordedScreen& Screen() {
  static Bench::eRecordedScreen screen;
  static const bool skinned = [] {
    eRegistry::LoadFile(eResourceName(eRegistry::kFileName));
    eEvent loaded;
    loaded.id = Core::kEventRegistryLoaded;
    eEvent::Send(loaded);
    GUI::SetDefaultSkin();
    Helper::MissionCommandCalls().createCommand.Bind([](const char* name, int32_t) -> Helper::eCommand* {
      return std::string(name) == "bench_wait" ? new eBenchWait : nullptr;
    });
    return true;
  }();
  (void)skinned;
  return screen;
}

std::string TriggerName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "t%05d", i);
  return name;
}

std::string WaypointName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "w%05d", i);
  return name;
}

// The mission of `triggers` triggers and half as many waypoints, every
// other one with a command. Loaded only when the size changes.
void LoadMission(int triggers) {
  static int loaded = -1;
  if (loaded == triggers) return;
  loaded = triggers;
  Helper::Triggers().Clear();
  Helper::eWaypoints::Instance().Clear();
  std::string text = "{triggers\r\n";
  for (int i = 0; i < triggers; ++i) text += "\t{" + TriggerName(i) + " {actions {bench_wait}}}\r\n";
  text += "}\r\n{waypoints\r\n";
  for (int i = 0; i < triggers / 2; ++i) {
    text += "\t{\"" + WaypointName(i) + "\" {position 0 0 0}";
    if (i % 2 == 0) text += " {commands {bench_wait}}";
    text += "}\r\n";
  }
  text += "}}";
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  Helper::Load(reader);
  reader.Next(eSDLToken::BlockEnd);
  reader.Close();
}

// The rows the tree must show: the triggers, then the folder and the
// waypoints with commands.
std::vector<std::string> ExpectedRows(int triggers) {
  std::vector<std::string> rows;
  for (int i = 0; i < triggers; ++i) rows.push_back(TriggerName(i));
  rows.emplace_back(SceneEditor::eTriggerManagerBar::kWaypointPrefix);
  for (int i = 0; i < triggers / 2; i += 2) rows.push_back(SceneEditor::eTriggerManagerBar::kWaypointPrefix + WaypointName(i));
  return rows;
}

std::vector<std::string> TreeRows(GUI::eDDAEditor& editor) {
  std::vector<std::string> rows;
  eTreeView* tree = editor.GetTree();
  for (int32_t i = 0; tree && i < static_cast<int32_t>(tree->ItemCount()); ++i) {
    rows.push_back(tree->GetRow(i)->path.ToString());
  }
  return rows;
}

void Compare(const std::vector<std::string>& rows, int triggers, const char* side) {
  const std::vector<std::string> expected = ExpectedRows(triggers);
  if (rows == expected) return;
  size_t first = 0;
  while (first < rows.size() && first < expected.size() && rows[first] == expected[first]) ++first;
  std::fprintf(stderr, "%s at %d triggers: %zu rows, expected %zu; row %zu is '%s', expected '%s'\n", side, triggers,
               rows.size(), expected.size(), first, first < rows.size() ? rows[first].c_str() : "",
               first < expected.size() ? expected[first].c_str() : "");
  std::exit(1);
}

SceneEditor::eTriggerManagerBar* OpenBar(Bench::eRecordedScreen& screen) {
  auto* bar = new SceneEditor::eTriggerManagerBar();
  bar->Resize(260, 700);
  bar->SetParent(screen.desktop);
  bar->Create();
  return bar;
}

// --- The plain peer ------------------------------------------------------------

class ePlainRow : public DDA::eServer {
 public:
  const std::string& GetName() const { return name; }
  void SetName(const char* text) { name = text; }
  void DDA_Handle() override {}
  std::string name;
};

// Rows that can be turned off, as the triggers' are, so that each carries
// the same turn picture.
class ePlainRows : public DDA::eNamedVector<ePlainRow> {
 public:
  ePlainRows() { SetCapabilities(CapNamed | CapAdd | CapRename | CapDelete | CapEnable | CapConfirmDelete); }
  ~ePlainRows() override { Clear(); }
  void SetItemEnabled(DDA::eServer* item, bool enabled) override { (void)item, (void)enabled; }
  bool IsItemEnabled(DDA::eServer* item) override { return item != nullptr; }
};

// The same names in the same order, each row a plain named item.
void FillPlain(ePlainRows& rows, int triggers) {
  rows.Clear();
  for (const std::string& name : ExpectedRows(triggers)) {
    if (name == SceneEditor::eTriggerManagerBar::kWaypointPrefix) continue;
    auto* row = new ePlainRow();
    row->name = name;
    rows.AppendItem(row);
  }
}

GUI::eDDAEditor* OpenPlain(Bench::eRecordedScreen& screen, ePlainRows& rows) {
  auto* editor = new GUI::eDDAEditor();
  editor->GetDesc().options &= static_cast<uint8_t>(~GUI::eDDAEditor::eDesc::kWholeNames);
  editor->GetDesc().abilities = static_cast<uint8_t>(
      (editor->GetDesc().abilities & ~GUI::eDDAEditor::eDesc::kValueColumn) | GUI::eDDAEditor::eDesc::kItemCommands);
  editor->Create();
  editor->SetParent(screen.desktop);
  editor->Resize(252, 230);
  editor->SetServer(&rows);
  return editor;
}

// --- The benchmarks ------------------------------------------------------------

void BM_OpenTriggerManager(benchmark::State& state) {
  Bench::eRecordedScreen& screen = Screen();
  const int triggers = static_cast<int>(state.range(0));
  LoadMission(triggers);
  size_t rows = 0;
  for (auto _ : state) {
    SceneEditor::eTriggerManagerBar* bar = OpenBar(screen);
    state.PauseTiming();
    rows = bar->GetTree()->GetTree()->ItemCount();
    bar->Destroy();
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_OpenTriggerManager)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PlainEditor(benchmark::State& state) {
  Bench::eRecordedScreen& screen = Screen();
  const int triggers = static_cast<int>(state.range(0));
  ePlainRows plain;
  FillPlain(plain, triggers);
  size_t rows = 0;
  for (auto _ : state) {
    GUI::eDDAEditor* editor = OpenPlain(screen, plain);
    state.PauseTiming();
    rows = editor->GetTree()->ItemCount();
    editor->Destroy();
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_PlainEditor)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

void Check() {
  Bench::eRecordedScreen& screen = Screen();
  for (const int triggers : {5000, 10000}) {
    LoadMission(triggers);
    SceneEditor::eTriggerManagerBar* bar = OpenBar(screen);
    Compare(TreeRows(*bar->GetTree()), triggers, "the trigger manager");
    bar->Destroy();
    ePlainRows plain;
    FillPlain(plain, triggers);
    GUI::eDDAEditor* editor = OpenPlain(screen, plain);
    Compare(TreeRows(*editor), triggers, "the plain editor");
    editor->Destroy();
  }
}

}  // namespace

int main(int argc, char** argv) {
  Check();
  return Bench::RunSideBySide(argc, argv,
                              {{"opening at 10,000 / at 5,000 triggers", "BM_OpenTriggerManager/10000",
                                "BM_OpenTriggerManager/5000", 2.0},
                               {"opening at 10,000 / plain editor", "BM_OpenTriggerManager/10000",
                                "BM_PlainEditor/10000", 3.0}});
}
