#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "io/active_template.h"
#include "io/repository.h"
#include "render/tests/text_fixture.h"
#include "render/text/text_labels.h"

namespace {

using RenderTests::eTextTest;

class eTextLabelTest : public eTextTest {
 protected:
  void TearDown() override {
    Render::ShutdownText();
    eTextTest::TearDown();
  }
  int owner_ = 0;
};

TEST_F(eTextLabelTest, ALabelLivesWhileItIsDrawnEveryFrame) {
  EXPECT_TRUE(Render::SelectTextLabel(&owner_, 1));
  Render::SetTextLabelText("");
  EXPECT_TRUE(Render::SelectTextLabel(&owner_, 1));  // the empty text gives no slot
  Render::SetTextLabelText("AB");
  Render::DrawTextLabelAt(nullptr, {0, 0}, 0);
  Render::CollectTextLabels();
  EXPECT_FALSE(Render::SelectTextLabel(&owner_, 1));
  Render::SetTextLabelText("AB");
  Render::DrawTextLabelAt(nullptr, {0, 0}, 0);
  Render::CollectTextLabels();
  EXPECT_EQ(Render::GetTextLabelCount(), 1u);
  // A frame without drawing it releases it; selecting makes it anew.
  Render::CollectTextLabels();
  EXPECT_EQ(Render::GetTextLabelCount(), 0u);
  EXPECT_TRUE(Render::SelectTextLabel(&owner_, 1));
  // One selected and never drawn is gone at the end of its first frame.
  Render::SetTextLabelText("A");
  Render::CollectTextLabels();
  EXPECT_EQ(Render::GetTextLabelCount(), 0u);
}

TEST_F(eTextLabelTest, TheTextIsDrawnIntoItsSlotAndAlignedAtThePoint) {
  Render::SelectTextLabel(&owner_, 7);
  Render::SetTextLabelText("AB");  // 22 x 10
  eSprite* drawn = nullptr;
  tPoint2<int> at;
  auto canvas = [&](eSprite& sprite, const tPoint2<int>& point) {
    drawn = &sprite;
    at = point;
  };
  Render::DrawTextLabelAt(canvas, {100, 100}, Render::LabelCentreX | Render::LabelAbovePoint);  // 0x21
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(at, tPoint2<int>(89, 90));
  EXPECT_EQ(drawn->GetVisible(), Rect(0, 0, 22, 10));
  EXPECT_EQ(Texel(*drawn->GetSurface(), 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Texel(*drawn->GetSurface(), 10, 0), 0u);  // the letter spacing
  Render::SelectTextLabel(&owner_, 7);
  Render::DrawTextLabelAt(canvas, {100, 100}, Render::LabelCentreX | Render::LabelCentreY);
  EXPECT_EQ(at, tPoint2<int>(89, 95));
}

TEST_F(eTextLabelTest, AFullPageOpensAnotherAndBothCanBeStored) {
  for (int id = 0; id < 2; ++id) {
    Render::SelectTextLabel(&owner_, id);
    Render::SetTextLabelText("<x(300)y(300)>A");  // 311 x 310: two do not share a page
  }
  ASSERT_EQ(Render::GetTextPages("text_buffer").size(), 2u);
  ActiveTemplate::eContext context;
  ActiveTemplate::Execute(context, "r_storeTextRenderSurfaces");
  EXPECT_EQ(context.error, "");
  EXPECT_TRUE(IO::Repository::Exists("@screenshots/text_buffer0.bmp"));
  EXPECT_TRUE(IO::Repository::Exists("@screenshots/text_buffer1.bmp"));
}

TEST_F(eTextLabelTest, ALabelLargerThanItsPageIsCutToThePage) {
  Render::SelectTextLabel(&owner_, 1);
  Render::SetTextLabelText("<x(900)y(900)>A");
  eSprite* drawn = nullptr;
  Render::DrawTextLabelAt([&](eSprite& sprite, const tPoint2<int>&) { drawn = &sprite; }, {0, 0}, 0);
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->GetVisible(), Rect(0, 0, 512, 512));
}

// A closing tag returns to the base style: a label's, as a dialog buffer's
// text does to the style it is drawn in, so a dialog shows the same text
// buffered or not. A new base style draws the label again.
TEST_F(eTextLabelTest, ClosingTagsReturnToTheLabelsBaseStyleAsInADialogBuffer) {
  const std::string text = "A<c(00ff00)>B</c>C";  // glyphs at x 0, 11 and 22
  const struct {
    const char* style;
    uint32_t base;
  } cases[] = {{"c(ff0000)", 0xFFFF0000u}, {"c(0000ff)", 0xFF0000FFu}, {nullptr, 0xFFFFFFFFu}};
  for (const auto& c : cases) {
    const char* name = c.style ? c.style : "no style";
    Render::SelectTextLabel(&owner_, 1);
    Render::SetTextLabelText(text, c.style);
    eSprite* drawn = nullptr;
    Render::DrawTextLabelAt([&](eSprite& sprite, const tPoint2<int>&) { drawn = &sprite; }, {0, 0}, 0);
    ASSERT_NE(drawn, nullptr) << name;
    const Rect slot = drawn->GetVisible();
    Render::eSurface& label = *drawn->GetSurface();
    EXPECT_EQ(Texel(label, slot.left, slot.top), c.base) << name;
    EXPECT_EQ(Texel(label, slot.left + 11, slot.top), 0xFF00FF00u) << name;
    EXPECT_EQ(Texel(label, slot.left + 22, slot.top), c.base) << name << ": back to the base style";

    tRef<eSprite> buffer = Target(64, 16);
    DrawText(text, *buffer, Rect(0, 0, 64, 16), c.style);
    for (int x : {0, 11, 22}) {
      EXPECT_EQ(Texel(label, slot.left + x, slot.top), Texel(*buffer->GetSurface(), x, 0)) << name << " at " << x;
    }
  }
}

TEST_F(eTextLabelTest, DialogBuffersViewTheirSlot) {
  tRef<eSprite> buffer = Render::CreateDialogBuffer(&owner_, Rect(10, 10, 110, 60), 0x30000);
  EXPECT_EQ(buffer->GetVisible(), Rect(0, 0, 100, 50));
  EXPECT_EQ(buffer->GetMaterial()->GetBlend(), Render::eMaterial::BlendBlend);
  EXPECT_EQ(buffer->GetSurface(), Render::GetTextPages("dialog_buffer")[0]->GetSurface());
  Render::ReleaseDialogBuffer(&owner_);
}

// Labels come and go one at a time in many sizes, as names over units do:
// the page whose last slot went is whole again, and pages emptied past the
// first go, so the pool does not grow with the frames.
TEST_F(eTextLabelTest, PagesDoNotPileUpWhileLabelsComeAndGo) {
  size_t most = 0;
  for (int frame = 0; frame < 1000; ++frame) {
    const int width = 20 + (frame * 37) % 380;
    const int height = 10 + (frame * 53) % 300;
    Render::SelectTextLabel(&owner_, frame);
    Render::SetTextLabelText("<x(" + std::to_string(width) + ")y(" + std::to_string(height) + ")>A");
    Render::DrawTextLabelAt(nullptr, {0, 0}, 0);
    Render::CollectTextLabels();
    most = std::max(most, Render::GetTextPages("text_buffer").size());
  }
  EXPECT_LE(most, 2u);
  Render::CollectTextLabels();
  ASSERT_EQ(Render::GetTextLabelCount(), 0u);
  EXPECT_EQ(Render::GetTextPages("text_buffer").size(), 1u);
  // The page left is whole: a label of the page's full size fits in it.
  Render::SelectTextLabel(&owner_, -1);
  Render::SetTextLabelText("<x(501)y(502)>A");  // 512 x 512
  EXPECT_EQ(Render::GetTextPages("text_buffer").size(), 1u);

  // Dialog buffers made and released one at a time share one page.
  for (int i = 0; i < 500; ++i) {
    const tRef<eSprite> buffer =
        Render::CreateDialogBuffer(&owner_, Rect(0, 0, 20 + (i * 37) % 480, 10 + (i * 53) % 490), 0);
    Render::ReleaseDialogBuffer(&owner_);
  }
  EXPECT_EQ(Render::GetTextPages("dialog_buffer").size(), 1u);
}

}  // namespace
