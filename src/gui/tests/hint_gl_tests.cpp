// The hint over a button in the sample game folder's "default_skin", drawn
// through GUI::Draw on the OpenGL back end and read back: shown at once, its
// frame, its shadow inside the frame and beside it on the button, its face
// and its text's glyphs inside the text's box; shown by the fading show,
// transparent when it appears and half blended with the button's face
// 128 ms later. Skipped where no OpenGL
// context can be made.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gui/hint.h"
#include "gui/tests/widgets_gl_fixture.h"
#include "gui/widgets/button_looks.h"
#include "testsupport/fake_clock.h"

namespace {

constexpr int kHintScreen = 128;
// The sample skin's colours.
constexpr uint32_t kHintFace = 0xFFFFF4D0u;
constexpr uint32_t kHintFrame = 0xFF4A4030u;
constexpr uint32_t kHintInk = 0xFF1A1A1Au;
// The sample shadow frame's pieces: black at this alpha.
constexpr int kShadowAlpha = 0x60;

// Each channel within one step of the expected.
bool NearColour(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2) return false;
  }
  return true;
}

// The colour of `over` at the alpha on `under`.
uint32_t BlendOver(uint32_t over, uint32_t under, int alpha) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const int o = static_cast<int>((over >> shift) & 0xFF);
    const int u = static_cast<int>((under >> shift) & 0xFF);
    out |= static_cast<uint32_t>((o * alpha + u * (255 - alpha)) / 255) << shift;
  }
  return out;
}

class HintGl : public GuiTests::eWidgetsGlTest {
 protected:
  HintGl() {
    side_ = kHintScreen;
    mouse_ = tPoint2<int>(8, 90);  // the hint clear of the button's caption
  }

  TestSupport::eFakeClock clock_;
};

TEST_F(HintGl, AHintOverAButtonShowsItsFrameFaceAndTextAndFadesIn) {
  if (!Opened()) return;
  eTextbutton* button = GUI::CreateTextButton(desktop_, "Button", {4, 70});
  button->Resize(100, 24);
  button->SetHint("Hi");
  GUI::SetHover(button);
  GUI::ShowHintNow();
  GUI::eHint* hint = GUI::GetHintWindow();
  ASSERT_NE(hint, nullptr);
  ASSERT_TRUE(hint->flags & eDialog::kVisible);
  const tPoint2<int> at = hint->GetLocation();
  const tPoint2<int> size = hint->GetSize();
  ASSERT_EQ(at.x, mouse_->x);
  ASSERT_EQ(at.y + size.y, mouse_->y - 5) << "above the cursor";
  ASSERT_GT(at.y + 5, 70) << "the hint's inside reaches over the button";

  std::vector<uint32_t> pixels = DrawAndRead();
  auto pixel = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kHintScreen + static_cast<size_t>(x)]; };
  // The button's face (in the look of the button under the mouse), far from
  // the hint.
  const uint32_t buttonFace = pixel(96, 84);
  ASSERT_NE(buttonFace, 0xFF000000u);
  const uint32_t black = 0xFF000000u;
  const struct {
    int x, y;  // in the hint
    uint32_t colour;
    const char* what;
  } probes[] = {
      {0, 0, kHintFrame, "the frame's top-left corner"},
      {size.x - 1, size.y - 1, kHintFrame, "its bottom-right corner"},
      {1, 1, BlendOver(black, kHintFace, kShadowAlpha), "the shadow's band inside the frame"},
      {size.x, size.y - 4, BlendOver(black, buttonFace, kShadowAlpha), "the shadow right of the hint, on the button"},
      {-1, size.y - 4, buttonFace, "the button left of the hint"},
  };
  for (const auto& probe : probes) {
    const uint32_t found = pixel(at.x + probe.x, at.y + probe.y);
    EXPECT_TRUE(NearColour(found, probe.colour))
        << probe.what << " at " << probe.x << "," << probe.y << ": " << std::hex << found << " not " << probe.colour;
  }

  // Inside the shadow's band the hint shows its text laid out on its face by
  // the text drawing alone, centred; somewhere between the glyphs, the face.
  const tPoint2<int>& textSize = hint->GetTextChild()->GetSize();
  const tPoint2<int> textAt(at.x + (size.x - textSize.x) / 2, at.y + (size.y - textSize.y) / 2);
  const std::vector<uint32_t> laidOut = CaptionOnFace("Hi", GUI::GetSkinString("hint/text_style"), textSize, kHintFace);
  tPoint2<int> face(-1, -1);
  int ink = 0;
  for (int y = at.y + 5; y < at.y + size.y - 3; ++y) {
    for (int x = at.x + 5; x < at.x + size.x - 3; ++x) {
      const int tx = x - textAt.x;
      const int ty = y - textAt.y;
      const bool inText = tx >= 0 && tx < textSize.x && ty >= 0 && ty < textSize.y;
      const uint32_t expected = inText ? laidOut[static_cast<size_t>(ty * textSize.x + tx)] : kHintFace;
      EXPECT_TRUE(NearColour(pixel(x, y), expected))
          << "at " << x - at.x << "," << y - at.y << ": " << std::hex << pixel(x, y) << " not " << expected;
      if (pixel(x, y) == kHintFace) face = {x, y};
      ink += NearColour(pixel(x, y), kHintInk);
    }
  }
  ASSERT_GE(face.x, 0) << "the face shows between the glyphs";
  EXPECT_GT(ink, 2) << "the strokes of \"Hi\" in the style's colour";

  // The show timer's way: transparent when it appears, then blending in.
  hint->Show(button, false);
  pixels = DrawAndRead();
  EXPECT_EQ(pixel(face.x, face.y), buttonFace) << std::hex << pixel(face.x, face.y);
  EXPECT_EQ(pixel(at.x + size.x, at.y + size.y - 4), buttonFace) << "the shadow fades with it";
  clock_.AdvanceMs(128);
  pixels = DrawAndRead();
  EXPECT_EQ(hint->GetOpacity(), 128);
  EXPECT_TRUE(NearColour(pixel(face.x, face.y), BlendOver(kHintFace, buttonFace, 128)))
      << std::hex << pixel(face.x, face.y);
}

}  // namespace
