// A server box over an object of every kind of row, drawn through GUI::Draw
// on the OpenGL back end in the sample skin and read back: the rows' names,
// the check box's mark, the slider's filler and the red question mark of a
// value the listed objects disagree on. Skipped where no OpenGL context can
// be made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dda/handlers.h"
#include "dda/named_vector.h"
#include "gui/dda/server_box.h"
#include "gui/tests/widgets_gl_fixture.h"
#include "gui/widgets/scroller.h"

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

}  // namespace DdaEditorGlTests
