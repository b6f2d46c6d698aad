// A dialog box in the sample game folder's "default_skin", drawn through
// GUI::Draw on the OpenGL back end over a grey backdrop and read back: the
// title bar's active face, the shadow lying one pixel down and right of the
// box's corner just outside its right and bottom edges, the close button,
// and the glyphs of the title and of the OK and Cancel captions; then the
// same box made resizable and dragged larger by its grip, its buttons, grip
// and shadow following the new corner; and a box holding a tree of a/b/c and a combo
// box whose list is open, its connectors at the x each folder's depth gives
// and the list's six rows over the box. Skipped where no OpenGL context can
// be made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/tests/widget_test_support.h"
#include "gui/tests/widgets_gl_fixture.h"
#include "gui/widgets/button.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/color_view.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/dialog_box.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/static_text.h"
#include "gui/widgets/tree_view.h"
#include "render/tests/image_files.h"
#include "testsupport/io/memory_storage.h"

namespace {

constexpr uint32_t kBoxBackdrop = 0xFF808080u;
// The sample skin's colours.
constexpr uint32_t kBoxActiveTitle = 0xFF3C5A8Cu;
constexpr uint32_t kBoxFace = 0xFF2A3140u;
constexpr uint32_t kBoxFrame = 0xFF7A8699u;
constexpr uint32_t kBoxButtonFace = 0xFF4A5568u;
constexpr uint32_t kBoxFocusedFace = 0xFF52607Au;
constexpr uint32_t kBoxGripColour = kBoxFrame;
constexpr uint32_t kBoxInactiveTitle = 0xFF34405Au;
constexpr uint32_t kBoxCloseInk = 0xFFDDE3EAu;
constexpr uint32_t kBoxListFace = 0xFF1C2230u;
constexpr uint32_t kBoxConnectorAcross = 0xFF8C9AB4u;
constexpr uint32_t kBoxConnectorDown = 0xFF8C9AB5u;
constexpr uint32_t kBoxFocusedRow = 0xFF4A70B0u;
// Where the reference title label lies on the screen.
constexpr tPoint2<int> kPlateAt(5, 1);

class DialogBoxGl : public GuiTests::eWidgetsGlTest {
 protected:
  DialogBoxGl() { side_ = 256; }

  uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(side_) + static_cast<size_t>(x)];
  }
  // The shadow: the backdrop darkened by the pieces' 0x60 black.
  static bool IsShadow(uint32_t pixel) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int expected = 0x80 * (255 - 0x60) / 255;
      const int channel = static_cast<int>((pixel >> shift) & 0xFF);
      if (channel < expected - 1 || channel > expected + 1) return false;
    }
    return true;
  }
  // The dialog's inside (less a one-pixel edge) against the text laid out
  // alone on a face of its size and colour; the number of differing pixels.
  int CompareCaption(const std::vector<uint32_t>& pixels, const eDialog& dialog, const std::string& text,
                     const std::string& style, uint32_t face, int& ink) {
    const tPoint2<int> at = dialog.ToScreen({0, 0});
    const tPoint2<int> size = dialog.GetSize();
    const std::vector<uint32_t> reference = CaptionOnFace(text, style, size, face);
    int differ = 0;
    ink = 0;
    for (int y = 1; y < size.y - 1; ++y) {
      for (int x = 1; x < size.x - 1; ++x) {
        const uint32_t expected = reference[static_cast<size_t>(y) * size.x + static_cast<size_t>(x)];
        ink += expected != (face | 0xFF000000u);
        if (At(pixels, at.x + x, at.y + y) != expected && ++differ <= 5) {
          ADD_FAILURE() << text << " at " << x << "," << y << ": " << std::hex << At(pixels, at.x + x, at.y + y)
                        << " != " << expected;
        }
      }
    }
    return differ;
  }
};

TEST_F(DialogBoxGl, ABoxWithTitleShadowOkAndCancelAndTheSameBoxDraggedLargerByItsGrip) {
  if (!Opened()) return;
  GuiTests::LoadButtonCaptions();
  IoTests::PutMemoryFile("resource/interface/cursor/resizer.tga",
                         RenderTests::MakeTga(2, 1, 1, 32, 0x28, std::string("\xff\xff\xff\xff", 4)));
  tPoint2<int> mouse(side_ - 1, side_ - 1);
  reads_.mousePosition = [&] { return mouse; };
  GUI::CreateColorView(desktop_, {side_, side_}, kBoxBackdrop, {0, 0});
  auto* box = new eDialogBox(true);
  box->Create();
  box->SetTitle("Find");
  box->SetSize(160, 100);
  box->AddButtons(eDialogBox::kButtonOk | eDialogBox::kButtonCancel);
  box->Activate();
  const tPoint2<int> at = box->GetLocation();
  ASSERT_EQ(at, tPoint2<int>((256 - 160) / 2, (256 - 100) / 2));
  eTitleBar* title = box->GetTitleBar();
  ASSERT_TRUE(title->active);
  auto* ok = dynamic_cast<eButton*>(box->FindByPath("ok"));
  auto* cancel = dynamic_cast<eButton*>(box->FindByPath("cancel"));
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(cancel, nullptr);
  ASSERT_EQ(ok->visualState, eButton::kStateKeyboardFocus);
  // The reference for the title's glyphs, above the box.
  eColorView* plate = GUI::CreateColorView(desktop_, {170, title->GetSize().y + 2}, kBoxActiveTitle, {0, 0});
  eStaticText* label = GUI::CreateStaticText(plate, "Find", {0, 0});
  label->flags &= ~eDialog::kEnabled;
  label->Resize(title->caption->GetSize().x, title->caption->GetSize().y);
  label->SetLocation({kPlateAt.x, kPlateAt.y});
  ASSERT_LT(plate->GetSize().y, at.y);

  {
    const std::vector<uint32_t> pixels = DrawAndRead();
    const int right = at.x + 160;
    const int bottom = at.y + 100;
    const struct {
      int x, y;
      uint32_t colour;
      const char* what;
    } probes[] = {
        {at.x + 150, at.y + 2, kBoxActiveTitle, "the active title face"},
        {at.x + 1, at.y + title->GetSize().y + 3, kBoxFace, "the background below the title bar"},
        {at.x, at.y + 50, kBoxFrame, "the background's frame"},
        {right + 1, at.y, kBoxBackdrop, "nothing right of the box's top row: the shadow starts a pixel lower"},
        {right + 4, at.y + 50, kBoxBackdrop, "past the shadow's four pixels"},
        {at.x, bottom + 1, kBoxBackdrop, "nothing below the box's left column"},
        {at.x - 1, at.y + 50, kBoxBackdrop, "left of the box"},
    };
    for (const auto& probe : probes) {
      EXPECT_EQ(At(pixels, probe.x, probe.y), probe.colour)
          << probe.what << " at " << probe.x << "," << probe.y << ": " << std::hex << At(pixels, probe.x, probe.y);
    }
    const struct {
      int x, y;
      const char* what;
    } shadows[] = {{right, at.y + 1, "the shadow's top-right corner"},
                   {right + 3, at.y + 50, "its right edge"},
                   {at.x + 1, bottom, "its bottom-left corner"},
                   {at.x + 80, bottom + 3, "its bottom edge"},
                   {right + 3, bottom + 3, "its bottom-right corner"}};
    for (const auto& shadow : shadows) {
      EXPECT_TRUE(IsShadow(At(pixels, shadow.x, shadow.y)))
          << shadow.what << " at " << shadow.x << "," << shadow.y << ": " << std::hex << At(pixels, shadow.x, shadow.y);
    }
    // The title: a disabled caption, so in the disabled colour, at the
    // title's offset; the same text in a disabled label at the same place
    // on a plate of the active face shows the same pixels. Then the captions
    // of OK (holding the focus) and Cancel.
    const tPoint2<int> from = title->caption->ToScreen({0, 0});
    const tPoint2<int> size = title->caption->GetSize();
    EXPECT_EQ(from, tPoint2<int>(at.x + 1 + 4, at.y + 1));
    int titleInk = 0;
    int titleDiffer = 0;
    for (int y = 1; y < size.y - 1; ++y) {
      for (int x = 0; x < size.x; ++x) {
        const uint32_t drawn = At(pixels, from.x + x, from.y + y);
        const uint32_t expected = At(pixels, kPlateAt.x + x, kPlateAt.y + y);
        titleInk += expected != kBoxActiveTitle;
        if (drawn != expected && ++titleDiffer <= 5) {
          ADD_FAILURE() << "the title at " << x << "," << y << ": " << std::hex << drawn << " != " << expected;
        }
      }
    }
    EXPECT_EQ(titleDiffer, 0);
    EXPECT_GT(titleInk, 10) << "the title has glyphs";
    // The close button: the sample skin's 12 x 12 picture two pixels in
    // from the title bar's right end, centred on its height.
    const tPoint2<int> close = title->closeButton->ToScreen({0, 0});
    EXPECT_EQ(close.x, at.x + 1 + 158 - 12 - 2);
    EXPECT_EQ(close.y, at.y + 1 + (title->GetSize().y - 12) / 2);
    EXPECT_EQ(At(pixels, close.x + 1, close.y + 1), kBoxButtonFace) << "the close button's face";
    EXPECT_EQ(At(pixels, close.x + 3, close.y + 3), kBoxCloseInk) << "its cross";
    EXPECT_EQ(At(pixels, close.x + 8, close.y + 3), kBoxCloseInk) << "the other stroke";
    EXPECT_EQ(At(pixels, close.x + 12, close.y + 3), kBoxActiveTitle) << "right of the button";
    int ink = 0;
    EXPECT_EQ(CompareCaption(pixels, *ok, "OK", "f(dejavu)c(a0e0ff)x.y.", kBoxFocusedFace, ink), 0);
    EXPECT_GT(ink, 10) << "OK has glyphs";
    EXPECT_EQ(CompareCaption(pixels, *cancel, "Cancel", "f(dejavu)c(ffffff)x.y.", kBoxButtonFace, ink), 0);
    EXPECT_GT(ink, 10) << "Cancel has glyphs";
  }

  // Resizable, dragged 30 right and down by its grip (the box's right edge
  // stays more than 10 pixels from the screen's, where it would snap).
  box->MakeResizable();
  GUI::eDialogResizer* grip = box->resizer;
  const tPoint2<int> gripAt = grip->ToScreen({7, 7});
  mouse = gripAt;
  grip->BeginTracking();
  mouse = {gripAt.x + 30, gripAt.y + 30};
  grip->Track();
  grip->EndTracking(false);
  box->SendNotify(eDialogBox::kResized, nullptr);  // what the grip's release sends
  ASSERT_EQ(box->GetSize(), tPoint2<int>(190, 130));
  ASSERT_EQ(box->GetLocation(), at);
  {
    const std::vector<uint32_t> pixels = DrawAndRead();
    const int right = at.x + 190;
    const int bottom = at.y + 130;
    const tPoint2<int> cancelAt = cancel->ToScreen({0, 0});
    EXPECT_EQ(cancelAt.x + cancel->GetSize().x, right - 10) << "Cancel follows the corner";
    EXPECT_EQ(cancelAt.y + cancel->GetSize().y, bottom - 10);
    const struct {
      int x, y;
      uint32_t colour;
      const char* what;
    } probes[] = {
        {at.x + 180, at.y + 2, kBoxActiveTitle, "the title bar across the wider box"},
        {right - 15 + 7, bottom - 15 + 7, kBoxGripColour, "the grip's lines in the new corner"},
        {right + 1, at.y, kBoxBackdrop, "nothing right of the top row"},
        {right + 4, at.y + 50, kBoxBackdrop, "past the shadow"},
        {at.x + 150, at.y + 100 - 10 - 5, kBoxFace, "where Cancel was"},
    };
    for (const auto& probe : probes) {
      EXPECT_EQ(At(pixels, probe.x, probe.y), probe.colour)
          << probe.what << " at " << probe.x << "," << probe.y << ": " << std::hex << At(pixels, probe.x, probe.y);
    }
    EXPECT_TRUE(IsShadow(At(pixels, right + 2, at.y + 60))) << "the shadow along the new right edge";
    EXPECT_TRUE(IsShadow(At(pixels, at.x + 120, bottom + 2))) << "and along the new bottom edge";
    int ink = 0;
    EXPECT_EQ(CompareCaption(pixels, *cancel, "Cancel", "f(dejavu)c(ffffff)x.y.", kBoxButtonFace, ink), 0);
    EXPECT_GT(ink, 10);
  }
}

TEST_F(DialogBoxGl, ABoxHoldingATreeOfABCAndAComboBoxWhoseListOfSixRowsIsOpen) {
  if (!Opened()) return;
  GuiTests::LoadButtonCaptions();
  GUI::CreateColorView(desktop_, {side_, side_}, kBoxBackdrop, {0, 0});
  auto* box = new eDialogBox(true);
  box->Create();
  box->SetTitle("Pick");
  box->SetSize(200, 170);
  box->AddButtons(eDialogBox::kButtonOk | eDialogBox::kButtonCancel);
  const tPoint2<int> at = box->GetLocation();
  ASSERT_EQ(at, tPoint2<int>((256 - 200) / 2, (256 - 170) / 2));
  const Rect client = box->GetClientRect();
  eTreeView* tree = GUI::CreateTreeView(box, {100, 64}, 16, {client.left, client.top});
  tree->AddPath(DDA::ePath("a/b/c"));
  ASSERT_EQ(tree->GetCount(), 3);
  eCombobox* combo = GUI::CreateCombobox(box, {80, 14}, {110, client.top});
  for (int i = 0; i < 10; ++i) combo->AddItem("entry " + std::to_string(i));
  combo->SetSelection(2);
  box->Activate();
  combo->Open(true, -1);
  eListbox* list = combo->GetList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->visibleRows, 6);
  const tPoint2<int> face = combo->ToScreen({0, 0});
  const tPoint2<int> rows = list->ToScreen({0, 0});
  ASSERT_EQ(rows, tPoint2<int>(face.x, face.y + combo->GetSize().y + 2)) << "under the face, at the skin's offset";
  ASSERT_EQ(list->GetSize(), tPoint2<int>(80, 6 * 14));
  // The open list holds the focus on the desktop, above the box: the box
  // shows its title in the inactive look.
  ASSERT_FALSE(box->GetTitleBar()->active);

  const std::vector<uint32_t> pixels = DrawAndRead();
  // A folder of depth d draws its line 15 d - 7 pixels into the tree; each
  // child is its folder's last, so the line runs half a row (7 pixels) down
  // from the child row's top and turns right along the row's y + 7.
  const tPoint2<int> t(at.x + client.left, at.y + client.top);  // where the tree was put
  auto lineX = [&](int depth) { return t.x + 15 * depth - 7; };
  const int rowB = t.y + 16;  // a/b
  const int rowC = t.y + 32;  // c
  const int right = at.x + 200;
  const int bottom = at.y + 170;
  const struct {
    int x, y;
    uint32_t colour;
    const char* what;
  } probes[] = {
      {at.x + 150, at.y + 2, kBoxInactiveTitle, "the inactive title face"},
      {right + 1, at.y, kBoxBackdrop, "nothing right of the box's top row"},
      {at.x, bottom + 1, kBoxBackdrop, "nothing below its left column"},
      {lineX(1), rowB, kBoxConnectorDown, "a's line at a/b's top"},
      {lineX(1), rowB + 6, kBoxConnectorDown, "its last pixel"},
      {lineX(1), rowB + 7, kBoxConnectorAcross, "the branch to a/b"},
      {lineX(1) + 7, rowB + 7, kBoxConnectorAcross, "its eighth pixel"},
      {lineX(1) - 1, rowB + 7, kBoxListFace, "left of the branch"},
      {lineX(1), rowB + 8, kBoxListFace, "below the half row: a/b is a's last child"},
      {lineX(1), rowC, kBoxListFace, "no line of a beside c"},
      {lineX(2), rowC, kBoxConnectorDown, "a/b's line at c's top"},
      {lineX(2), rowC + 7, kBoxConnectorAcross, "the branch to c"},
      {lineX(2) + 7, rowC + 7, kBoxConnectorAcross, "its eighth pixel"},
      {lineX(2) - 1, rowC + 2, kBoxListFace, "left of a/b's line"},
      {rows.x + 30, rows.y + 1, kBoxListFace, "the list's first row"},
      {rows.x + 30, rows.y + 2 * 14, kBoxFocusedRow, "the chosen third row's band, top"},
      {rows.x + 30, rows.y + 3 * 14 - 1, kBoxFocusedRow, "its bottom"},
      {rows.x + 30, rows.y + 3 * 14, kBoxListFace, "the fourth row"},
      {rows.x + 30, rows.y + 6 * 14 - 1, kBoxListFace, "the sixth row's last line"},
      {rows.x + 30, rows.y - 2, kBoxFrame, "the frame above the list"},
      {rows.x + 30, rows.y + 6 * 14 + 1, kBoxFrame, "the frame below the sixth row"},
  };
  for (const auto& probe : probes) {
    EXPECT_EQ(At(pixels, probe.x, probe.y), probe.colour)
        << probe.what << " at " << probe.x << "," << probe.y << ": " << std::hex << At(pixels, probe.x, probe.y);
  }
  EXPECT_TRUE(IsShadow(At(pixels, right + 2, at.y + 100))) << "the shadow right of the box";
  EXPECT_TRUE(IsShadow(At(pixels, at.x + 100, bottom + 2))) << "and below it";
  int ink = 0;
  auto* ok = box->FindByPath("ok");
  auto* cancel = box->FindByPath("cancel");
  EXPECT_EQ(CompareCaption(pixels, *ok, "OK", "f(dejavu)c(ffffff)x.y.", kBoxButtonFace, ink), 0);
  EXPECT_GT(ink, 10) << "OK has glyphs";
  EXPECT_EQ(CompareCaption(pixels, *cancel, "Cancel", "f(dejavu)c(ffffff)x.y.", kBoxButtonFace, ink), 0);
  EXPECT_GT(ink, 10) << "Cancel has glyphs";
}

}  // namespace
