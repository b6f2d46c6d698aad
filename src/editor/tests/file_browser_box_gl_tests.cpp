// An open file picker of three files drawn through GUI::Draw on the OpenGL
// back end in the sample skin and read back: the row of the value written
// into it is selected (the focused selection's face), the others keep the
// list's face. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dda/server.h"
#include "dda/value.h"
#include "editor/browser/file_browser_box.h"
#include "gui/tests/widgets_gl_fixture.h"
#include "gui/widgets/tree_view.h"
#include "testsupport/io/memory_storage.h"

namespace FileBrowserBoxGlTests {

// The sample skin's tree rows.
constexpr uint32_t kRowFace = 0xFF1C2230u;
constexpr uint32_t kFocusedFace = 0xFF4A70B0u;
constexpr uint32_t kSelectedFace = 0xFF3C5A8Cu;

class FileBrowserGl : public GuiTests::eWidgetsGlTest {
 protected:
  FileBrowserGl() { side_ = 512; }
  void PutFiles() override {
    for (const char* name : {"a.x", "b.x", "c.x"}) IoTests::PutMemoryFile(std::string("resource/pictest/") + name, "x");
  }
  static void Write(eDialog& box, const char* property, const std::string& text, const std::type_info* type) {
    DDA::eValue value;
    value.PackStr(text.c_str(), type);
    EXPECT_TRUE(DDA::Set(box, DDA::ePath(property), value, nullptr)) << property;
  }
};

TEST_F(FileBrowserGl, TheChosenFilesRowIsDrawnSelected) {
  if (!Opened()) return;
  auto* box = dynamic_cast<SceneEditor::eFileBrowserBox*>(GUI::CreateDialogOnDesktop("file_browser"));
  ASSERT_NE(box, nullptr);
  Write(*box, "root_folder", "/pictest/", &typeid(eResourceName));
  Write(*box, "exts", ".x", &typeid(std::string));
  Write(*box, "value", "/pictest/b.x", &typeid(eResourceName));
  box->OnTimer(SceneEditor::eFileBrowserBox::kRebuildTimer);  // the scheduled fill
  eTreeView* tree = box->tree;
  ASSERT_EQ(tree->ItemCount(), 3);
  ASSERT_EQ(tree->selection, 1);

  const std::vector<uint32_t> pixels = DrawAndRead();
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * side_ + static_cast<size_t>(x)]; };
  // Right of the names, in the middle of each 18-pixel row.
  const tPoint2<int> origin = tree->ToScreen({0, 0});
  const int x = origin.x + tree->itemWidth - 8;
  ASSERT_GT(tree->itemWidth, 40);
  ASSERT_LT(origin.y + 3 * 18, side_);
  const uint32_t selected = GUI::GetKeyboardFocus() == tree ? kFocusedFace : kSelectedFace;
  EXPECT_EQ(GUI::GetKeyboardFocus(), tree) << "a file that must exist is chosen in the tree";
  const uint32_t expected[] = {kRowFace, selected, kRowFace};
  for (int row = 0; row < 3; ++row) {
    const int y = origin.y + row * 18 + 9;
    EXPECT_EQ(at(x, y), expected[row]) << "row " << row << std::hex << ": " << at(x, y);
  }
  // The selected row's name is drawn on its face: some pixel of it differs.
  int text = 0;
  for (int dx = 0; dx < 40; ++dx) text += at(origin.x + 2 + dx, origin.y + 18 + 9) != selected;
  EXPECT_GT(text, 0) << "b.x's glyphs";
}

}  // namespace FileBrowserBoxGlTests
