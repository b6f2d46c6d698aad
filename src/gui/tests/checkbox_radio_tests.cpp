// Check boxes and radio buttons: the state a click or Space gives and the
// notify codes it raises, the picture slot each state shows on a dark or
// light face, the caption and its style, the drawn box, and radio groups
// keeping one button checked.
#include <gtest/gtest.h>

#include "device/key_code.h"
#include "gui/draw_context.h"
#include "gui/tests/widget_test_support.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/radio_button.h"
#include "gui/widgets/static_text.h"
#include "render/sprite/sprite.h"

namespace CheckboxRadioTests {

namespace {

using namespace GuiTests;

// Clicks and keys go through the desktop to check boxes and a radio group, whose code 3 reaches an
// owner probe under a command number: 5 for a check box, 6 for the group, 7 for a single radio
// button. Heard(command) counts those lines as running totals for the test. The picture tests
// instead write the box's fields directly and call RefreshState, which picks the slot that is then
// read back or drawn.
constexpr int32_t kSpace = 57;
constexpr int kBox = 12;  // the fixture's check picture is 12 x 12

class CheckboxRadioTest : public eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    owner_ = Probe(desktop_, "owner", Rect(0, 300, 10, 310));
  }
  size_t Heard(int command) const {
    size_t n = 0;
    // The member function hides the free function of the same name, so the log has to be reached
    // by its qualified name.
    for (const std::string& line : GuiTests::Heard())
      n += line == "owner:notify " + std::to_string(command) + " code 3";
    return n;
  }
  // Without a text the box is only its 12 x 12 square at (100, 100), so a click at (105, 105)
  // lands inside it.
  eCheckbox* Box(const std::string& text = "") {
    eCheckbox* box = GUI::CreateCheckbox(desktop_, text, {100, 100});
    box->MapNotify(owner_, 3, 5);
    return box;
  }
  // The move comes first because the press and the release go to whatever is under the pointer.
  // The pointer stays there afterwards, which matters to checks of the mouse-over look.
  void ClickAt(int x, int y) {
    MoveTo(x, y);
    LeftDown();
    LeftUp();
  }

  eProbe* owner_ = nullptr;
};

// Answers a white face and nothing else: a light face for the check box.
class eLightFace : public GUI::eSkinner {
 public:
  // Index 0 is the face colour; the other indices get the shared empty parameter.
  const GUI::eSkinParameter* GetParameter(const eDialog*, int32_t index) override {
    return index == 0 ? &face_ : &GUI::EmptySkinParameter();
  }

 private:
  GUI::eSkinParameter face_{static_cast<int32_t>(0xFFFFFFFFu), ""};
};

TEST_F(CheckboxRadioTest, AClickChecksAMixedOrUncheckedBoxAndUnchecksACheckedOne) {
  eCheckbox* box = Box();
  // Setting the field raises no code, so the first click has to bring the count to exactly 1. From
  // mixed the clicks then give checked, unchecked, checked.
  box->state = eCheckbox::kMixed;
  const int32_t after[] = {eCheckbox::kChecked, eCheckbox::kUnchecked, eCheckbox::kChecked};
  for (size_t i = 0; i < 3; ++i) {
    ClickAt(105, 105);
    EXPECT_EQ(box->state, after[i]) << i;
    EXPECT_EQ(Heard(5), i + 1) << "one code 3 per click";
  }
  // Pressed, moved off, released: nothing changes.
  MoveTo(105, 105);
  LeftDown();
  MoveTo(400, 400);
  LeftUp();
  EXPECT_EQ(box->state, eCheckbox::kChecked);
  EXPECT_EQ(Heard(5), 3u);

  // Toggle on press: the change comes with the press.
  box->toggleOnPress = true;
  MoveTo(105, 105);
  LeftDown();
  EXPECT_EQ(box->state, eCheckbox::kUnchecked);
  EXPECT_EQ(Heard(5), 4u);
  // The release must not toggle a second time, which would bring the box back to checked and the
  // count to 5.
  LeftUp();
  EXPECT_EQ(box->state, eCheckbox::kUnchecked);
  EXPECT_EQ(Heard(5), 4u);
}

TEST_F(CheckboxRadioTest, SpaceWithoutModifiersTogglesAFocusedBoxAndOtherKeysDoNothing) {
  eCheckbox* box = Box("x");
  box->flags2 |= eDialog::kFocusable;
  GUI::SetKeyboardFocus(box);
  // The rows run in order on one box, and state is what the box holds after the key. The first
  // Space checks it, the next four rows must leave it checked, and the last Space unchecks it.
  const struct {
    int32_t key;
    uint32_t modifiers;
    int32_t state;
  } cases[] = {
      {kSpace, 0, eCheckbox::kChecked},
      {kSpace, Device::Input::kShift, eCheckbox::kChecked},  // Shift+Space does not toggle
      {kSpace, Device::Input::kCtrl, eCheckbox::kChecked},
      {28, 0, eCheckbox::kChecked},   // Enter
      {205, 0, eCheckbox::kChecked},  // Right
      {kSpace, 0, eCheckbox::kUnchecked},
  };
  for (const auto& c : cases) {
    Press(c.key, c.modifiers);
    Release(c.key, c.modifiers);
    EXPECT_EQ(box->state, c.state) << c.key << " " << c.modifiers;
  }
  // Only the two plain presses of Space raised the code.
  EXPECT_EQ(Heard(5), 2u);
}

TEST_F(CheckboxRadioTest, EachStateShowsItsPictureSlotOnADarkOrLightFace) {
  // The two colours lie on either side of the limit. Full green and blue with red at 0x7F is still
  // dark, while red at 0x80 with nothing else is light, and the top byte does not make a face
  // light.
  EXPECT_FALSE(eCheckbox::IsLightFace(0xFF7FFFFFu));
  EXPECT_TRUE(eCheckbox::IsLightFace(0x00800000u));
  eCheckbox* box = Box();
  // Asserted because the lines below dereference slots of the box. Slot and frame numbers differ:
  // slot 8 shows frame 0 and slot 12 shows frame 9.
  ASSERT_TRUE(box->HasFX(8));
  EXPECT_EQ(box->GetFX(8)->frame, 0);
  EXPECT_EQ(box->GetFX(12)->frame, 9);
  eLightFace light;
  // Slot -1 means no picture. An unchecked box has none by default, gets 6 or 5 with
  // showUnchecked, and gets an alternative picture, 14, even without it. A mixed box shows 10 on a
  // dark face and 9 on a light one, the latter even with the alternative pictures on.
  const struct {
    int32_t state;
    bool alternative, showUnchecked, lightFace;
    int32_t slot;
  } cases[] = {
      {0, false, false, false, -1}, {0, false, true, false, 6},  {0, false, true, true, 5},
      {0, true, false, false, 14},  {0, true, true, true, 12},   {1, false, false, false, 8},
      {1, false, true, true, 7},    {1, true, false, false, 13}, {1, true, false, true, 11},
      {2, false, false, false, 10}, {2, true, true, true, 9},
  };
  for (const auto& c : cases) {
    box->SetSkinner(c.lightFace ? static_cast<GUI::eSkinner*>(&light) : box->GetDefaultSkinner());
    box->state = c.state;
    box->alternativePictures = c.alternative;
    box->showUncheckedPicture = c.showUnchecked;
    // The fields are written directly, so the slot has to be picked anew before it is read.
    box->RefreshState();
    EXPECT_EQ(box->GetCurrent(), c.slot) << c.state << c.alternative << c.showUnchecked << c.lightFace;
  }
}

TEST_F(CheckboxRadioTest, TheCaptionSitsRightOfTheBoxInTheStyleOfTheBoxsCondition) {
  eCheckbox* bare = Box();
  EXPECT_EQ(bare->GetSize(), (tPoint2<int>(kBox, kBox)));
  // The caption exists even without a text, hidden and disabled, so code may use the pointer
  // without checking for an empty caption.
  EXPECT_FALSE(bare->caption->flags & eDialog::kVisible);
  EXPECT_FALSE(bare->caption->flags & eDialog::kEnabled);

  eCheckbox* box = GUI::CreateCheckbox(desktop_, "ab", {100, 200});
  eStaticText* caption = box->caption;
  EXPECT_TRUE(caption->flags & eDialog::kVisible);
  // 12 for the box and a gap of 4 put the caption at x 16. The size below is that plus the
  // caption's width, and the taller of box and caption.
  EXPECT_EQ(caption->GetLocation(), (tPoint2<int>(kBox + 4, 0)));
  EXPECT_EQ(box->GetSize(), (tPoint2<int>(kBox + 4 + caption->GetSize().x, std::max(kBox, caption->GetSize().y))));
  EXPECT_EQ(caption->GetSkinParameter(2)->text, "c(ffffff)");
  MoveTo(101, 201);
  EXPECT_EQ(caption->GetSkinParameter(2)->text, "c(ffff00)") << "under the mouse";
  // The caption's style follows the condition of the whole box: the pointer is on the square, not
  // on the text, yet the text changes its colour.
  LeftDown();
  EXPECT_EQ(caption->GetSkinParameter(0)->text, "c(ff8000)") << "pressed, whatever the index";
  LeftUp();
  box->SetEnabled(false);
  EXPECT_EQ(caption->GetSkinParameter(2)->text, "c(808080)");

  box->SetText("");
  EXPECT_FALSE(caption->flags & eDialog::kVisible);
}

TEST_F(CheckboxRadioTest, TheBoxIsASunkenSquareInTheFaceColourUnderTheCheckFrame) {
  eCheckbox* box = Box();
  // Each call draws on a new 16 x 16 canvas, larger than the 12 x 12 square, so texels outside the
  // square show whether the drawing keeps to its size.
  auto draw = [&] {
    tRef<eSprite> canvas = RenderTests::eTextTest::Target(16, 16);
    GUI::eDrawContext drawing = GUI::eDrawContext::ForSurface(*canvas);
    box->DrawContent(drawing);
    return canvas;
  };
  // Unchecked, no unchecked picture: the square alone, face 0x101010, its
  // top and left edges halved, its bottom and right doubled.
  tRef<eSprite> unchecked = draw();
  EXPECT_EQ(Texel(*unchecked->GetSurface(), 5, 5), 0xFF101010u);
  // Halving takes 0x10 to 0x08 and doubling takes it to 0x20. Row and column 0 are the first
  // edges, row and column 11 the last ones of a square of 12.
  EXPECT_EQ(Texel(*unchecked->GetSurface(), 5, 0), 0xFF080808u);
  EXPECT_EQ(Texel(*unchecked->GetSurface(), 0, 5), 0xFF080808u);
  EXPECT_EQ(Texel(*unchecked->GetSurface(), 11, 5), 0xFF202020u);
  EXPECT_EQ(Texel(*unchecked->GetSurface(), 5, 11), 0xFF202020u);
  EXPECT_EQ(Texel(*unchecked->GetSurface(), 12, 5), 0u) << "the square is the picture's size";

  box->state = eCheckbox::kChecked;
  box->RefreshState();
  EXPECT_EQ(Texel(*draw()->GetSurface(), 5, 5), CheckFramePixel(0)) << "checked on a dark face: frame 0";
}

TEST_F(CheckboxRadioTest, RadioButtonsAreCheckedByClicksAndTheGroupKeepsOneChecked) {
  eRadiogroup* group = eRadiogroup::New(desktop_, {100, 100});
  group->MapNotify(owner_, 3, 6);
  eTextRadiobutton* radios[3];
  // The buttons lie 50 apart in a group at (100, 100), so on the screen they start at x 100, 150
  // and 200, and x 205 hits the third.
  for (int i = 0; i < 3; ++i) radios[i] = GUI::CreateTextRadioButton(group, "r", {i * 50, 0});
  group->Resize(150, 30);
  EXPECT_EQ(group->index, -1);

  ClickAt(205, 105);  // the third radio button created
  EXPECT_EQ(group->index, 2);
  EXPECT_EQ(radios[2]->checked, 1);
  EXPECT_EQ(radios[2]->visualState, eButton::kStatePressed) << "looks pressed while checked";
  EXPECT_EQ(Heard(6), 1u);

  ClickAt(205, 105);  // a checked radio button clicked raises nothing
  EXPECT_EQ(Heard(6), 1u);
  EXPECT_EQ(group->index, 2);

  ClickAt(105, 105);
  EXPECT_EQ(group->index, 0);
  EXPECT_EQ(radios[0]->checked, 1);
  EXPECT_EQ(radios[2]->checked, 0) << "the group unchecked the one it had";
  EXPECT_EQ(Heard(6), 2u);

  // -1 stands for no button checked, the same value the new group started with.
  group->Select(-1);
  EXPECT_EQ(group->index, -1);
  EXPECT_EQ(radios[0]->checked, 0);
  EXPECT_EQ(Heard(6), 2u) << "clearing raises nothing";

  group->Select(1);
  EXPECT_EQ(group->index, 1);
  EXPECT_EQ(Heard(6), 3u);
  // Selecting in code raises the group's code even when nothing changes, unlike a click on a
  // checked button above.
  group->Select(1);
  EXPECT_EQ(group->index, 1);
  EXPECT_EQ(radios[1]->checked, 1);
  EXPECT_EQ(Heard(6), 4u) << "once more, though it was already the checked one";

  // Enter on a focused radio button raises 3 only while it is checked.
  radios[0]->flags2 |= eDialog::kFocusable;
  // Command 7 tells the button's own code from the group's command 6. At this point the second
  // button is the checked one, so Enter on the first raises nothing.
  radios[0]->MapNotify(owner_, 3, 7);
  GUI::SetKeyboardFocus(radios[0]);
  Press(28);
  Release(28);
  EXPECT_EQ(Heard(7), 0u);
  radios[1]->flags2 |= eDialog::kFocusable;
  radios[1]->MapNotify(owner_, 3, 7);
  GUI::SetKeyboardFocus(radios[1]);
  Press(28);
  Release(28);
  EXPECT_EQ(Heard(7), 1u);
  EXPECT_EQ(radios[1]->checked, 1) << "the group does not uncheck the button that notified";
  EXPECT_EQ(group->index, 1);
  // The group heard the button's code too and raised its own once more, from 4 to 5.
  EXPECT_EQ(Heard(6), 5u);
}

TEST_F(CheckboxRadioTest, ARadioGroupKeepsOneCheckedWhenEarlierButtonsGoOrMove) {
  // The second button checked, then the first destroyed (or moved to the
  // end): a click on the third must uncheck the second, now elsewhere.
  for (const bool destroy : {true, false}) {
    eRadiogroup* group = eRadiogroup::New(desktop_, {100, 100});
    group->MapNotify(owner_, 3, 6);
    eTextRadiobutton* radios[3];
    for (int i = 0; i < 3; ++i) radios[i] = GUI::CreateTextRadioButton(group, "r", {i * 50, 0});
    group->Resize(150, 30);
    ClickAt(155, 105);
    ASSERT_EQ(group->index, 1);
    // Either way the second button's place drops from 1 to 0 and the third's from 2 to 1. A group
    // going by the old number 1 would then take the third button for the one checked before and
    // leave the second checked.
    if (destroy) {
      radios[0]->Destroy();
    } else {
      group->BringChildToFront(radios[0]);
    }
    // Neither change moves the remaining buttons on the screen, so x 205 still hits the third.
    ClickAt(205, 105);
    EXPECT_EQ(radios[1]->checked, 0) << (destroy ? "destroyed" : "moved") << ": the one it had";
    EXPECT_EQ(radios[2]->checked, 1);
    EXPECT_EQ(group->index, 1) << "the third button's place now";
    EXPECT_EQ(group->CheckedRadio(), radios[2]);
    group->Select(-1);
    EXPECT_EQ(radios[2]->checked, 0);
    int checked = 0;
    // The cast relies on the group holding nothing but radio buttons, as it does here.
    for (eDialog* child : group->GetChildren()) checked += static_cast<eRadiobutton*>(child)->checked;
    EXPECT_EQ(checked, 0);
    // The next round builds its group at the same place, so this one must be gone for the clicks
    // to reach the new buttons.
    group->Destroy();
  }
}

}  // namespace

}  // namespace CheckboxRadioTests
