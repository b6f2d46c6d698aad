// The pictures a property editor and the standard controls need, as memory
// files (put after a level load, which drops the memory files nobody
// holds): scroll bars, the tree's lines, the splitter, the combo button.
#pragma once

#include "gui/tests/widget_test_support.h"

namespace EditorTests {

inline void PutPropertyEditorPictures() {
  GuiTests::PutScrollerPictures();
  for (const char* name : {"separator", "connector_horizontal", "connector_vertical"}) {
    GuiTests::PutStrip("/interface/test/treeview/", name, 1, 1, 1, [](int, int, int) { return 0xFFFFFFFFu; });
  }
  auto grey = [](int, int, int) { return 0xFF808080u; };
  GuiTests::PutStrip("/interface/test/splitter/", "splitter_vertical", 1, 1, 4, grey);
  GuiTests::PutStrip("/interface/test/splitter/", "splitter_horizontal", 1, 4, 1, grey);
  GuiTests::PutStrip("/interface/cursor/", "splitter", 1, 8, 8, grey);
  GuiTests::PutStrip("/interface/test/", "combo_button", 5, 16, 16, grey);
  GuiTests::LoadButtonCaptions();
}

}  // namespace EditorTests
