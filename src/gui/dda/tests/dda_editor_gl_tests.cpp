// A server box over an object of every kind of row, drawn through GUI::Draw
// on the OpenGL back end in the sample skin and read back: the rows' names,
// the check box's mark, the slider's filler and the red question mark of a
// value the listed objects disagree on. Skipped where no OpenGL context can
// be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "dda/handlers.h"
#include "dda/named_vector.h"
#include "gui/dda/server_box.h"
#include "gui/tests/widgets_gl_fixture.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/scroller.h"
#include "gui/widgets/tree_view.h"

namespace DdaEditorGlTests {

constexpr int kSide = 320;
constexpr uint32_t kRowFace = 0xFF1C2230u;  // the sample skin's list item
constexpr int32_t kNameWidth = 100;

class eThing : public DDA::eServer {
 public:
  const std::string& GetName() const { return name; }
  void SetName(const char* text) { name = text; }
  void DDA_Handle() override { DDA::Parameter<int>("delay", &delay); }
  std::string name;
  int delay = 2;
};

class eThings : public DDA::eNamedVector<eThing> {
 public:
  ~eThings() override { Clear(); }
};

class eEverything : public DDA::eServer {
 public:
  eEverything() {
    for (const char* name : {"a", "b", "c"}) {
      auto* thing = new eThing();
      thing->name = name;
      things.AppendItem(thing);
    }
  }
  void DDA_Handle() override {
    DDA::Parameter<int>("count", &count);
    DDA::Parameter<std::string>("name", &name);
    DDA::eParamHints slider;
    slider.SetEditor(DDA::eParamHints::EditorSlider);
    DDA::Parameter<float>("volume", &volume, &slider);
    DDA::eParamHints check;
    check.SetEditor(DDA::eParamHints::EditorCheck);
    DDA::Parameter<bool>("loud", &loud, &check);
    // Two objects listed as one that disagree on their gain.
    DDA::Parameter<float>("gain", &gain);
    DDA::Parameter<float>("gain", &otherGain);
    if (DDA::BeginGroup("items")) {
      things.DDA_Handle();
      DDA::EndGroup();
    }
  }
  int count = 3;
  std::string name = "alpha";
  float volume = 0.75f;
  bool loud = true;
  float gain = 1.0f;
  float otherGain = 2.0f;
  eThings things;
};

class DdaEditorGl : public GuiTests::eWidgetsGlTest {
 protected:
  DdaEditorGl() { side_ = kSide; }

  uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) const {
    return pixels[static_cast<size_t>(y) * kSide + static_cast<size_t>(x)];
  }
  // Pixels of the rectangle (screen coordinates) for which the test holds.
  template <class F>
  int Count(const std::vector<uint32_t>& pixels, const Rect& rect, F test) const {
    int count = 0;
    for (int y = rect.top; y < rect.bottom; ++y) {
      for (int x = rect.left; x < rect.right; ++x) count += test(At(pixels, x, y)) ? 1 : 0;
    }
    return count;
  }
  static Rect OnScreen(eDialog* dialog) {
    const tPoint2<int> at = dialog->ToScreen({0, 0});
    return Rect(at.x, at.y, at.x + dialog->GetSize().x, at.y + dialog->GetSize().y);
  }
};

TEST_F(DdaEditorGl, AServerBoxDrawsNamesTheCheckMarkTheSliderFillerAndARedQuestionMark) {
  if (!Opened()) return;
  eEverything thing;
  auto* box = new GUI::eDDAServerBox();
  box->desc.nameWidth = kNameWidth;
  box->desc.width = 240;
  box->desc.height = 230;
  box->Create();
  box->SetServer(&thing);
  (void)DrawAndRead();  // attaches the rows in view
  eTreeView* tree = box->editor->GetTree();
  ASSERT_EQ(tree->GetCount(), 12);
  auto row = [&](const char* path) { return tree->FindRow(DDA::ePath(path)); };

  const std::vector<uint32_t> first = DrawAndRead();
  const Rect name = OnScreen(row("name"));
  const Rect loud = OnScreen(row("loud"));
  const Rect gain = OnScreen(row("gain"));
  const Rect count = OnScreen(row("count"));
  auto ink = [](uint32_t pixel) { return pixel != kRowFace; };
  auto red = [](uint32_t pixel) {
    return ((pixel >> 16) & 0xFF) >= 0xC0 && ((pixel >> 8) & 0xFF) < 0x60 && (pixel & 0xFF) < 0x60;
  };

  // The names in the left column: "name" at the start of its row, nothing
  // further right in the column.
  EXPECT_GT(Count(first, Rect(name.left, name.top, name.left + 40, name.bottom), ink), 10);
  EXPECT_EQ(Count(first, Rect(name.left + 50, name.top, name.left + kNameWidth - 8, name.bottom), ink), 0);
  EXPECT_GT(Count(first,
                  Rect(OnScreen(row("items/b/delay")).left, OnScreen(row("items/b/delay")).top,
                       OnScreen(row("items/b/delay")).left + kNameWidth - 2, OnScreen(row("items/b/delay")).bottom),
                  ink),
            10)
      << "the vector's items have rows of their own";

  // The red question mark where the objects disagree, and none elsewhere.
  EXPECT_GT(Count(first, Rect(gain.left + kNameWidth, gain.top, gain.right, gain.bottom), red), 3);
  EXPECT_EQ(Count(first, Rect(count.left + kNameWidth, count.top, count.right, count.bottom), red), 0);

  // The slider's filler and the check mark: drawn again with the slider at
  // 0 and the box unchecked, the filled part and the box change, the far
  // end of the track does not.
  auto* slider = dynamic_cast<eSlider*>(row("volume")->FindByPath("background/slider"));
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->value, 75);
  const Rect track = OnScreen(slider);
  const int filled = track.left + (track.right - track.left) * 3 / 10;
  const int empty = track.left + (track.right - track.left) * 19 / 20;
  const int middle = (track.top + track.bottom) / 2;
  const Rect check = Rect(loud.left + kNameWidth, loud.top, loud.left + kNameWidth + 20, loud.bottom);
  std::vector<uint32_t> before(first.begin(), first.end());

  thing.volume = 0.0f;
  thing.loud = false;
  box->editor->Rebuild(true);
  (void)DrawAndRead();
  const std::vector<uint32_t> second = DrawAndRead();
  EXPECT_NE(At(before, filled, middle), At(second, filled, middle)) << "the filler left of the thumb";
  EXPECT_EQ(At(before, empty, middle), At(second, empty, middle)) << "the track right of it";
  int changed = 0;
  for (int y = check.top; y < check.bottom; ++y) {
    for (int x = check.left; x < check.right; ++x) changed += At(before, x, y) != At(second, x, y);
  }
  EXPECT_GT(changed, 5) << "the check mark";
  EXPECT_GT(Count(first, check, ink), 10) << "the box is drawn";
}

// A value and an item name from data, each holding what markup would read
// as a tag.
class eRules : public DDA::eServer {
 public:
  eRules() {
    auto* thing = new eThing();
    thing->name = "a<b>c";
    things.AppendItem(thing);
  }
  void DDA_Handle() override {
    DDA::Parameter<int>("count", &count);
    DDA::Parameter<std::string>("rule", &rule);
    if (DDA::BeginGroup("items")) {
      things.DDA_Handle();
      DDA::EndGroup();
    }
  }
  int count = 1;
  std::string rule = "3 < 5 > 1";
  eThings things;
};

TEST_F(DdaEditorGl, AValueAndAnItemNameHoldingLessThanSignsShowAsTheyStand) {
  if (!Opened()) return;
  eRules rules;
  auto* box = new GUI::eDDAServerBox();
  box->desc.nameWidth = kNameWidth;
  box->desc.width = 240;
  box->desc.height = 230;
  box->Create();
  box->SetServer(&rules);
  (void)DrawAndRead();
  eTreeView* tree = box->editor->GetTree();
  eDialog* ruleRow = tree->FindRow(DDA::ePath("rule"));
  eDialog* itemRow = tree->FindRow(DDA::ePath("items/a<b>c"));
  ASSERT_NE(ruleRow, nullptr);
  ASSERT_NE(itemRow, nullptr);
  eDialog* view = ruleRow->FindByPath("background/view");
  ASSERT_NE(view, nullptr);
  const std::vector<uint32_t> pixels = DrawAndRead();
  // The columns the value's and the row name's glyphs ink, against those of
  // the characters drawn as they stand on the row's face. (The view's
  // buffer blends the glyphs' edges on its own, so pixels are compared by
  // where ink is, not by their exact colour.)
  auto inked = [](uint32_t pixel) {
    int most = 0;
    for (int shift : {0, 8, 16}) {
      most = std::max(most, std::abs(static_cast<int>((pixel >> shift) & 0xFF) -
                                     static_cast<int>((kRowFace >> shift) & 0xFF)));
    }
    return most > 0x60;
  };
  auto compare = [&](const std::string& text, const std::string& style, const Rect& where, const char* what) {
    const tPoint2<int> size(where.right - where.left, where.bottom - where.top);
    const std::vector<uint32_t> reference = CaptionOnFace(text, style, size, kRowFace, true);
    const std::vector<uint32_t> misread = CaptionOnFace(text, style, size, kRowFace, false);
    int columns = 0;
    int wrong = 0;
    int differs = 0;
    for (int x = 0; x < size.x; ++x) {
      bool expected = false;
      bool shown = false;
      bool markup = false;
      for (int y = 0; y < size.y; ++y) {
        expected |= inked(reference[static_cast<size_t>(y) * size.x + static_cast<size_t>(x)]);
        markup |= inked(misread[static_cast<size_t>(y) * size.x + static_cast<size_t>(x)]);
        shown |= inked(At(pixels, where.left + x, where.top + y));
      }
      columns += expected;
      differs += expected != markup;
      wrong += shown != expected;
    }
    EXPECT_GT(columns, 10) << what;
    EXPECT_GT(differs, 10) << what << ": read as markup it would look otherwise";
    EXPECT_LE(wrong, 2) << what << ": a faint edge may fall either side";
  };
  const Rect shown = OnScreen(view);
  compare(rules.rule, view->GetSkinParameter(2)->text, Rect(shown.left, shown.top, shown.left + 60, shown.bottom),
          "the value");
  // The item's name where its indentation puts the pen (the label's leading
  // "<x(n)>"), after the list's text offset of 2.
  const std::string label = itemRow->GetCaption();
  ASSERT_EQ(label.rfind("<x(", 0), 0u) << label;
  const int pen = std::stoi(label.substr(3)) + 2;
  const Rect name = OnScreen(itemRow);
  compare("a<b>c", itemRow->GetSkinParameter(2)->text,
          Rect(name.left + pen, name.top, name.left + kNameWidth - 10, name.bottom), "the item's name");
}

TEST_F(DdaEditorGl, RowsAndColumnsArePartedByTheSkinsLinesNotTheMissingPicture) {
  if (!Opened()) return;
  constexpr uint32_t kSeparator = 0xFF38425Au;  // the sample skin's tree "separator"
  constexpr uint32_t kSplitter = 0xFF5A6478u;   // and its "splitter_vertical"
  constexpr uint32_t kChecker = 0xFFFF00FFu;    // the missing picture's magenta
  eEverything thing;
  auto* box = new GUI::eDDAServerBox();
  box->desc.nameWidth = kNameWidth;
  box->desc.width = 240;
  box->desc.height = 230;
  box->Create();
  box->SetServer(&thing);
  (void)DrawAndRead();
  eTreeView* tree = box->editor->GetTree();
  ASSERT_TRUE(tree->options & eListbox::kSeparators) << "the editor's rows have separators";
  const std::vector<uint32_t> pixels = DrawAndRead();
  // Under each row a line across it; the splitter's line crosses it once.
  for (const char* path : {"count", "name", "volume"}) {
    const Rect row = OnScreen(tree->FindRow(DDA::ePath(path)));
    int wrong = 0;
    int crossings = 0;
    for (int x = row.left; x < row.left + tree->itemWidth; ++x) {
      const uint32_t pixel = At(pixels, x, row.bottom);
      crossings += pixel == kSplitter;
      if (pixel != kSeparator && pixel != kSplitter && ++wrong <= 3) {
        ADD_FAILURE() << "below " << path << " at x " << x << ": " << std::hex << pixel;
      }
    }
    EXPECT_EQ(wrong, 0) << path;
    EXPECT_LE(crossings, 1) << path;
  }
  // The splitter's line runs down between the columns, and nothing anywhere
  // shows the missing picture.
  const Rect whole = OnScreen(box);
  EXPECT_GT(Count(pixels, whole, [](uint32_t pixel) { return pixel == kSplitter; }), 100);
  EXPECT_EQ(Count(pixels, whole, [](uint32_t pixel) { return pixel == kChecker; }), 0);
}

}  // namespace DdaEditorGlTests
