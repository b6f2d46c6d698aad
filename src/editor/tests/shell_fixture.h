// The shells' tests: a GUI desktop (virtual window and input), a game folder
// on disk with the maps "test" (mission "m1") and "other", loaded through the
// editor's scene manager, and doubles registered under the names the shells
// create by name: the sub-bars of both shells (each bound to a mode of its
// own in the scene-mode registry, "shell_test_mode_<index>"); the mission
// windows "mission_state" and "mission_properties" are the real ones. The
// picker double is
// registered as "shell_test_browser" (the real pickers own "map_browser" and
// "file_browser" in this binary), and MakeShell points the shell at it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/error.h"
#include "core/eventable.h"
#include "dda/handlers.h"
#include "editor/complex_editor_bar.h"
#include "editor/control/scene_control.h"
#include "editor/history.h"
#include "editor/scene_control_bar.h"
#include "editor/tests/dialog_boxes.h"
#include "entity/files/descriptions.h"
#include "gui/dialog_factory.h"
#include "gui/tests/widget_test_support.h"
#include "gui/widgets/dialog_box.h"
#include "gui/widgets/standard_boxes.h"
#include "gui/widgets/static_text.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "scene/editing_layer.h"
#include "scene/environment/environment_presets.h"
#include "scene/files/scene_manager.h"
#include "scene/grass/grass.h"
#include "scene/play_flag.h"

namespace ShellTests {

// A mode that counts its activations.
class eTestMode : public eSceneControl {
 public:
  void Activate(bool active) override { active_ = active; }
  bool active_ = false;
};

template <int N>
eSceneControl* MakeMode() {
  return new eTestMode();
}

inline std::string ModeName(int index) { return "shell_test_mode_" + std::to_string(index); }

// A sub-bar of mode N.
template <int N>
class eTestModeBar : public eSceneControlBar<eTestMode> {
 public:
  eTestModeBar() : eSceneControlBar<eTestMode>(Name()) {}
  static const char* Name() {
    static const std::string name = ModeName(N);
    return name.c_str();
  }
};

template <int N>
eDialog* MakeModeBar() {
  return new eTestModeBar<N>();
}

// The picker double: its reflected properties, and OK with a chosen name.
class eTestBrowser : public eDialogBox {
 public:
  eTestBrowser() : eDialogBox(true) {}
  void DDA_Handle() override {
    DDA::Parameter<eResourceName>("root_folder", &root);
    DDA::Parameter<eResourceName>("value", &value);
    DDA::Parameter<std::string>("exts", &exts);
    DDA::Parameter<bool>("file_must_exists", &mustExist);
    DDA::Parameter<std::string>("title", &title);
  }
  void Choose(const std::string& name) {
    value = name.c_str();
    EndDialog(kOk);
  }
  eResourceName root;
  eResourceName value;
  std::string exts;
  bool mustExist = false;
  std::string title;
};

class ShellTest : public GuiTests::eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    // The widgets' pictures as disk files: a level load drops the memory
    // files nobody holds.
    PutDiskStrip("/interface/cursor/", "resizer", 1, 8, 8, [](int, int, int) { return 0xFF808080u; });
    PutDiskStrip("/interface/test/", "check", 10, 12, 12, [](int f, int, int) { return GuiTests::CheckFramePixel(f); });
    PutDiskStrip("/interface/test/", "close", 5, 10, 10, [](int, int, int) { return 0xFF808080u; });
    // The scroll bars' and sliders' parts (the terrain mode's bars have
    // sliders and combo boxes), as GuiTests::PutScrollerPictures has them.
    for (const char* part :
         {"scrollbar/h_point", "scrollbar/v_point", "scrollbar/h_prev", "scrollbar/v_prev", "scrollbar/h_next",
          "scrollbar/v_next", "scrollbar/h_background", "scrollbar/v_background", "slider/h_point", "slider/v_point",
          "slider/h_background", "slider/v_background", "slider/h_filler", "slider/v_filler", "slider/h_side1",
          "slider/v_side1", "slider/h_side2", "slider/v_side2", "listbox/separator"}) {
      const std::string path(part);
      const size_t slash = path.find('/');
      const bool buttonLike = path.find("point") != std::string::npos || path.find("prev") != std::string::npos ||
                              path.find("next") != std::string::npos;
      PutDiskStrip("/interface/test/" + path.substr(0, slash + 1), path.substr(slash + 1), buttonLike ? 5 : 1, 8, 8,
                   [](int f, int, int) { return 0xFF000000u + static_cast<uint32_t>(f); });
    }
    PutDiskStrip("/interface/test/", "combo_button", 5, 12, 12, [](int, int, int) { return 0xFF808080u; });
    // The colour tool's bar holds a colour picker.
    PutDiskStrip("/interface/editor/", "pickrgb", 1, 32, 32, [](int, int, int) { return 0xFF808080u; });
    PutDiskStrip("/interface/cursor/", "pick", 1, 8, 8, [](int, int, int) { return 0xFF808080u; });
    // The trees of the sub-bars (the trigger mode's lists its triggers) and of
    // the landscape setup's property window, which a new map opens.
    for (const char* name : {"separator", "connector_horizontal", "connector_vertical"}) {
      PutDiskStrip("/interface/test/treeview/", name, 1, 1, 1, [](int, int, int) { return 0xFFFFFFFFu; });
    }
    PutDiskStrip("/interface/skin/editor/", "treeitem_turn", 1, 8, 8, [](int, int, int) { return 0xFF808080u; });
    PutDiskStrip("/interface/test/splitter/", "splitter_vertical", 1, 1, 4, [](int, int, int) { return 0xFF808080u; });
    PutDiskStrip("/interface/test/splitter/", "splitter_horizontal", 1, 4, 1,
                 [](int, int, int) { return 0xFF808080u; });
    PutDiskStrip("/interface/cursor/", "splitter", 1, 8, 8, [](int, int, int) { return 0xFF808080u; });
    Put("entity/service/land/land.def", "{land}\n");
    Put("set/fxmanager.set", "{fxmanager}\n");
    // The world's set-up reads the interaction rules (the editor links them
    // with the items).
    Put("set/interaction_terrain/effects.set", "{effects}\n");
    Put("set/interaction_terrain/terrains.set", "{terrains {\"ground\" {pp \"ground\"}}}\n");
    Put("set/interaction_terrain/textures.set", "{textures}\n");
    Put("set/interaction_entity/entity.set", "{entities {\"generic\"}}\n");
    Put("entity/crate.def", R"({game_entity {Skeleton {Bone "lid"}}})");
    Put("map/test/map", "{map\n  {Entity \"crate\" 0x11}\n}");
    Put("map/test/m1.mi", "{mission\n}");
    Put("map/other/map", "{map\n}");
    // Only the level's folders: the widgets' pictures stay as they were put.
    for (const char* tree : {"map", "entity", "set", "interface"}) {
      const std::string folder = std::string("resource/") + tree + "/";
      IO::Repository::Mount(folder, folder);
    }
    Entity::Raw::Init();
    Scene::Environment::Presets().Load();
    // The preloads every level names.
    eRegistry::eKey("editor/human_model").GetOrCreateNode()->value = "crate";
    eRegistry::eKey("editor/view/cover").GetOrCreateNode()->value = "crate";
    eRegistry::eKey("editor/ground_texture").GetOrCreateNode()->value = "/interface/test/check_00";
    Scene::CreateManager("editor", true);
    try {
      Load("test");
    } catch (const Error::eCustom& error) {
      FAIL() << error.message << " " << error.location;
    }
  }
  void TearDown() override {
    // What the test posted reaches its own shells, as the next quant would
    // have delivered it, and not a later test's.
    eEvent::DispatchDeferred();
    SceneEditor::History::Clear(6);
    Scene::SetEditingLayer(0);
    eSceneControl::SetCurrent(eTag());
    Scene::SetPlayRunning(false);
    // Play switches the camera clipping on.
    if (Core::eConsoleVariable* clip = Core::FindVariable("cam_clip")) clip->SetInt(0);
    if (Scene::eManager* manager = Scene::GetManager()) manager->Unload();
    Scene::SetManager(nullptr);
    Scene::Grass::ClearPatterns();
    Entity::Raw::eDescs::Clear(true);
    Scene::Environment::Presets().Clear();
    eWidgetTest::TearDown();
    // The modes the shells' bars made live on in the registry, each still
    // hearing the scene's events: they go with the shells.
    eSceneControl::ShutdownAll();
  }

  // A game data file on disk, below "resource/".
  std::string Put(const std::string& name, const std::string& content) const {
    return folder_.Write("resource/" + name, content);
  }
  // GuiTests::PutStrip on disk.
  void PutDiskStrip(const std::string& folder, const std::string& name, int frames, int width, int height,
                    const std::function<uint32_t(int frame, int x, int y)>& pixel) const {
    std::string description = "{bitmap";
    for (int f = 0; f < frames; ++f) {
      const std::string file = name + (f < 10 ? "_0" : "_") + std::to_string(f) + ".tga";
      (void)Put(folder.substr(1) + file,
                GuiTests::MakeArgbTga(width, height, [&](int x, int y) { return pixel(f, x, y); }));
      description += " {Frame \"" + file + "\"}";
    }
    (void)Put(folder.substr(1) + name + ".ebm", description + "}");
  }
  std::string Disk(const std::string& name) const { return folder_ / ("resource/" + name); }

  static Scene::eManager& Manager() { return *Scene::GetManager(); }
  // The level loaded; a fresh level is unchanged.
  static void Load(const std::string& level) {
    Scene::eLevelLocation location;
    location.Parse(level);
    Manager().LoadLevel(location);
    SceneEditor::History::Clear(6);
  }

  // The shell made by the registry on the desktop, shown.
  template <class T>
  T* MakeShell(const char* name) {
    auto* shell = dynamic_cast<T*>(GUI::CreateDialog(name, desktop_));
    EXPECT_NE(shell, nullptr);
    if (shell) {
      shell->browserName = "shell_test_browser";
      shell->Show(true);
      shell->UpdateTitle();
    }
    return shell;
  }

  // The open picker double.
  eTestBrowser* Browser() const { return LastBox<eTestBrowser>(); }

  // The desktop's last child of the class, or null.
  template <class T>
  T* LastBox() const {
    return EditorTests::LastBox<T>(*desktop_);
  }
  // The texts of a box's static texts, joined.
  static std::string BoxText(const eDialog* box) { return EditorTests::BoxText(*box); }
  // A change of the kind in the undo history.
  static void Modify(int kind) {
    class eChange : public SceneEditor::History::eOperation {
     public:
      explicit eChange(int k) { kind = static_cast<int8_t>(k); }
      const char* GetName() const override { return "Change"; }
      void Undo() override {}
      void Redo() override {}
      void Commit() override {}
      void PrepareUndo() override {}
    };
    SceneEditor::History::Add(new eChange(kind));
  }
};

}  // namespace ShellTests
