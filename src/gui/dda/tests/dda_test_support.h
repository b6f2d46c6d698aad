// What the property editor's tests share: reflected objects to show (plain
// properties of every editor kind, a vector of named items, editor actions)
// and a fixture with the widgets' skin, a desktop, and helpers that make an
// editor, find its rows and run the deferred handling of a change.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dda/dispatcher.h"
#include "dda/generic_vector.h"
#include "dda/handlers.h"
#include "dda/named_vector.h"
#include "dda/param_hints.h"
#include "dda/request.h"
#include "dda/server.h"
#include "gui/dda/dda_editor.h"
#include "gui/dda/item_commands.h"
#include "gui/dda/value_editors.h"
#include "gui/draw_context.h"
#include "gui/tests/widget_test_support.h"
#include "gui/widgets/tree_view.h"
#include "render/sprite/sprite.h"

namespace DdaTestSupport {

// An item of a vector: a name and one property, so that it has a row.
class eItem : public DDA::eServer {
 public:
  const std::string& GetName() const { return name; }
  void SetName(const char* text) { name = text; }
  void DDA_Handle() override { DDA::Parameter<int>("delay", &delay); }
  std::string name;
  int delay = 0;
};

// A named vector; its capabilities and options are the test's.
class eItems : public DDA::eNamedVector<eItem> {
 public:
  ~eItems() override { Clear(); }
  void Set(uint8_t capabilities, uint8_t options) {
    SetCapabilities(capabilities);
    SetOptions(options);
  }
  void ListNewItemNames(DDA::eBrowseItems& names) override {
    for (const std::string& type : types) names.Add(type.c_str());
  }
  const char* GetNameBrowser() override { return browser; }
  std::vector<std::string> types;
  const char* browser = "input";
};

inline void AddItems(eItems& items, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    auto* item = new eItem();
    item->name = name;
    items.AppendItem(item);
  }
}

inline std::vector<std::string> ItemNames(const eItems& items) {
  std::vector<std::string> names;
  for (const eItem* item : items) names.push_back(item->name);
  return names;
}

// A mission-like object: its items in the group "items", whose own row is a
// folder row.
class eHolder : public DDA::eServer {
 public:
  eHolder() { items.Set(DDA::eGenericVector::CapExpanded | DDA::eGenericVector::CapNamed, 0); }
  void DDA_Handle() override {
    if (DDA::BeginGroup("items")) {
      DDA::DeclareGroupItem(true);
      items.DDA_Handle();
      DDA::EndGroup();
    }
  }
  eItems items;
};

// One property of each kind a test needs, declared with the test's hints.
class eSample : public DDA::eServer {
 public:
  void DDA_Handle() override {
    DDA::Parameter<int>("count", &count);
    DDA::Parameter<std::string>("name", &name, &nameHints);
    DDA::Parameter<float>("volume", &volume, &volumeHints);
    DDA::eParamHints switchHints;
    switchHints.SetEditor(DDA::eParamHints::EditorCheck);
    DDA::Parameter<bool>("loud", &loud, &switchHints);
  }
  int count = 3;
  std::string name = "alpha";
  float volume = 0.5f;
  bool loud = false;
  DDA::eParamHints nameHints;
  DDA::eParamHints volumeHints;
};

class eDdaTest : public GuiTests::eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    GuiTests::PutScrollerPictures();
    for (const char* name : {"separator", "connector_horizontal", "connector_vertical"}) {
      GuiTests::PutStrip("/interface/test/treeview/", name, 1, 1, 1, [](int, int, int) { return 0xFFFFFFFFu; });
    }
    auto grey = [](int, int, int) { return 0xFF808080u; };
    GuiTests::PutStrip("/interface/test/splitter/", "splitter_vertical", 1, 1, 4, grey);
    GuiTests::PutStrip("/interface/test/splitter/", "splitter_horizontal", 1, 4, 1, grey);
    GuiTests::PutStrip("/interface/cursor/", "splitter", 1, 8, 8, grey);
    GuiTests::PutStrip("/interface/cursor/", "resizer", 1, 8, 8, grey);
    GuiTests::LoadButtonCaptions();
    GuiTests::PutStrip("/interface/test/", "combo_button", 5, 16, 16, grey);
  }

  // An editor of the description (null: the default) on the desktop,
  // created and sized.
  GUI::eDDAEditor* MakeEditor(GUI::eDDAEditor::eDesc* desc = nullptr, const tPoint2<int>& size = {300, 200}) {
    auto* editor = new GUI::eDDAEditor(desc);
    editor->Create();
    editor->SetParent(desktop_);
    editor->SetLocation({10, 10});
    editor->Resize(size.x, size.y);
    return editor;
  }

  // The row shown for the path ("a/b"; "a/" a folder).
  static eTreeViewItem* Row(GUI::eDDAEditor& editor, const std::string& path) {
    return editor.GetTree()->FindRow(DDA::ePath(path));
  }
  static void Select(GUI::eDDAEditor& editor, const std::string& path) {
    editor.GetTree()->SelectPath(DDA::ePath(path), true);
  }
  static GUI::eDDAProperties::eEntry& Entry(GUI::eDDAEditor& editor, const std::string& path) {
    for (GUI::eDDAProperties::eEntry& entry : editor.GetProperties()->entries) {
      if (entry.entry.path.ToString() == path) return entry;
    }
    ADD_FAILURE() << "no entry " << path;
    static GUI::eDDAProperties::eEntry none;
    return none;
  }
  // The tree's own drawing, which attaches the rows in view (input reaches
  // only attached rows).
  static void Paint(GUI::eDDAEditor& editor) {
    eTreeView* tree = editor.GetTree();
    tRef<eSprite> canvas = RenderTests::eTextTest::Target(tree->GetSize().x, tree->GetSize().y);
    GUI::eDrawContext drawing = GUI::eDrawContext::ForSurface(*canvas);
    tree->DrawContent(drawing);
  }
  // The deferred handling of a value editor's report (timer 1, 0 ms).
  void Settle() { RunMs(10); }
};

}  // namespace DdaTestSupport
