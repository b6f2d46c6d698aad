// The simple controls: frames around dialogs, labels, group boxes, progress
// bars, colour views, the players' and relations' value lists, frame
// sheets and frame views.
#include <gtest/gtest.h>

#include "dda/value_list.h"
#include "gui/draw_context.h"
#include "gui/services.h"
#include "gui/tests/widget_test_support.h"
#include "gui/text_functions.h"
#include "gui/widgets/color_view.h"
#include "gui/widgets/frame_panel.h"
#include "gui/widgets/frame_sheet.h"
#include "gui/widgets/frame_view.h"
#include "gui/widgets/group.h"
#include "gui/widgets/picture_dialog.h"
#include "gui/widgets/radio_button.h"
#include "gui/widgets/static_text.h"
#include "gui/widgets/value_lists.h"
#include "render/sprite/sprite.h"

namespace SimpleControlTests {

namespace {

using namespace GuiTests;

class SimpleControlTest : public eWidgetTest {
 protected:
  // The scene's bindings are shared by all tests, so a player count left bound would break the
  // check that no scene gives no players. This also runs after tests that bound nothing.
  void TearDown() override {
    GUI::Services::Scene().playerCount.Unbind();
    GUI::Services::Scene().playerName.Unbind();
    GUI::Services::Scene().playerColor.Unbind();
    eWidgetTest::TearDown();
  }
  static std::vector<std::string> Fill(const char* list) {
    DDA::eBrowseItems items;
    DDA::eListCallback fill = DDA::FindListFunction(list);
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. The test for null
    // below then gives an empty list instead of a call through null.
    EXPECT_NE(fill, nullptr) << list;
    if (fill) fill(items, 0, 0);
    std::vector<std::string> texts;
    // Each text is copied into a string of its own, so the result outlives items.
    for (size_t i = 0; i < items.Size(); ++i) texts.emplace_back(items.Text(i));
    return texts;
  }
  // The frame view test reads 0 from a texel that nothing draws on, so a new canvas has to start
  // out clear.
  static tRef<eSprite> Canvas(int width, int height) { return RenderTests::eTextTest::Target(width, height); }
};

TEST_F(SimpleControlTest, AFrameAroundADialogIsAPanelItsMarginLargerOnEverySide) {
  eDialog* field = GUI::CreatePanel(desktop_, {100, 20}, {10, 10});
  eDialog* frame = GUI::CreateFrameAround(field, 2);
  EXPECT_EQ(frame->GetParent(), desktop_);
  // The margin of 2 moves the corner from 10 to 8 and is added on both sides of the size: 100 + 2
  // * 2 = 104 and 20 + 2 * 2 = 24.
  EXPECT_EQ(frame->GetLocation(), (tPoint2<int>(8, 8)));
  EXPECT_EQ(frame->GetSize(), (tPoint2<int>(104, 24)));
  EXPECT_TRUE(frame->flags & eDialog::kFrame);
  // The frame covers the field's whole area, so it must not be a target for the mouse itself.
  EXPECT_FALSE(frame->flags2 & eDialog::kHitTestable);
  // A negative margin takes the dialog's frame size (2 in the fixture's skin).
  eDialog* skinned = GUI::CreateFrameAround(field, -1);
  EXPECT_EQ(skinned->GetLocation(), (tPoint2<int>(8, 8)));
}

TEST_F(SimpleControlTest, LabelsSizeToTheirTextAndAreAttachedBesideOrBelowAControl) {
  eStaticText* label = GUI::CreateStaticText(desktop_, "ab", {3, 4});
  tPoint2<int> text;
  // The expected size is measured in the label's style, so no glyph size is written into the test
  // and a change of font does not break it.
  GUI::MeasureText(text, "ab", "c(e0e0e0)");
  EXPECT_EQ(label->GetSize(), text);
  EXPECT_TRUE(label->flags & eDialog::kBuffered);
  EXPECT_FALSE(label->flags2 & eDialog::kHitTestable);

  eDialog* beside = GUI::CreatePanel(desktop_, {50, 30}, {100, 100});
  eStaticText* left = GUI::AttachLabel(beside, "ab", true);
  // The label takes the control's old place and the control moves right by the label's width and a
  // gap of 4. The label is centred on the control's height: a text 10 high beside a control 30
  // high starts 10 lower.
  EXPECT_EQ(beside->GetLocation(), (tPoint2<int>(100 + text.x + 4, 100)));
  EXPECT_EQ(left->GetLocation(), (tPoint2<int>(100, 100 + (30 - text.y) / 2)));
  eDialog* below = GUI::CreatePanel(desktop_, {50, 30}, {200, 100});
  eStaticText* top = GUI::AttachLabel(below, "ab", false);
  // Below works the same way downwards: the label stands where the control was, and the control
  // moves down by the text's height and the gap of 4.
  EXPECT_EQ(top->GetLocation(), (tPoint2<int>(200, 100)));
  EXPECT_EQ(below->GetLocation(), (tPoint2<int>(200, 100 + text.y + 4)));

  // Drawn in the text style's colour, or in the disabled colour.
  auto inkOf = [&](eStaticText& shown) {
    // Each call draws on a new canvas, so the disabled colour cannot be mistaken for ink left by
    // the enabled drawing.
    tRef<eSprite> canvas = Canvas(32, 16);
    GUI::eDrawContext drawing = GUI::eDrawContext::ForSurface(*canvas);
    shown.DrawContent(drawing);
    return Texel(*canvas->GetSurface(), 2, 2);
  };
  EXPECT_EQ(inkOf(*label), 0xFFE0E0E0u);
  label->SetEnabled(false);
  EXPECT_EQ(inkOf(*label), 0xFF808080u);
}

TEST_F(SimpleControlTest, AGroupPlacesItsCaptionFrameAndClientAndHidesAnEmptyCaption) {
  eGroup* group = GUI::CreateGroup(desktop_, "ab", {0, 0});
  group->Resize(200, 100);
  const tPoint2<int> caption = group->caption->GetSize();
  // Half the caption's height is the unit of the whole layout. For a caption 12 high it is 6: the
  // frame starts 6 down, through the caption's middle, and is 94 high, and the client lies at 6,
  // 18 with a size of 188 x 76.
  const int a = caption.y / 2;
  // With a unit of zero the frame and the client would fill the group, and the checks below would
  // prove nothing about the offsets.
  ASSERT_GT(a, 0);
  EXPECT_TRUE(group->caption->flags & eDialog::kVisible);
  EXPECT_EQ(group->caption->GetSkinParameter(2)->text, "c(ff0000)") << "the group's own text style";
  EXPECT_EQ(group->caption->GetLocation(), (tPoint2<int>((200 - caption.x) / 2, 0)));
  EXPECT_EQ(group->frame->GetLocation(), (tPoint2<int>(0, a)));
  EXPECT_EQ(group->frame->GetSize(), (tPoint2<int>(200, 100 - a)));
  EXPECT_EQ(group->client->GetLocation(), (tPoint2<int>(a, 3 * a)));
  EXPECT_EQ(group->client->GetSize(), (tPoint2<int>(200 - 2 * a, 100 - 4 * a)));
  // The client's preferred size (its children's extent) and the caption's room.
  GUI::CreatePanel(group->client, {50, 30}, {0, 0});
  // The reverse of the client's placing: two units across and four down are added to the
  // children's extent. A caption 12 high gives 50 + 12 = 62 by 30 + 24 = 54.
  EXPECT_EQ(group->GetPreferredSize(), (tPoint2<int>(50 + caption.y, 30 + 2 * caption.y)));

  group->SetText("");
  EXPECT_FALSE(group->caption->flags & eDialog::kVisible);
  EXPECT_FALSE(group->caption->flags & eDialog::kEnabled);
  group->SetText("abab");
  EXPECT_TRUE(group->caption->flags & eDialog::kEnabled);
  // The new text has another width, so the centred position has to be worked out again and not
  // kept from "ab".
  EXPECT_EQ(group->caption->GetLocation().x, (200 - group->caption->GetSize().x) / 2) << "placed again";
}

TEST_F(SimpleControlTest, AProgressBarFillsTheFractionOfItsLengthClampedToTheMaximum) {
  eProgressBar* bar = GUI::CreateProgressBar(desktop_, false, 0xFF00FF00u, {200, 10}, {0, 0});
  EXPECT_EQ(bar->GetCurrent(), -1) << "the bar draws its part itself";
  // Drawn by scaling its blank square over the filled part, tinted.
  auto drawnQuad = [&] {
    tRef<eSprite> canvas = Canvas(8, 8);
    GUI::eDrawContext drawing = GUI::eDrawContext::ForSurface(*canvas);
    bar->DrawContent(drawing);
    eSpriteVertex quad[4];
    // Reads back the corners the drawing left in the sprite and not the pixels, so the canvas can
    // be far smaller than the bar. Corners 0 and 3 lie opposite each other, and their difference
    // is the drawn width and height.
    bar->GetFX(0)->sprite->GetVertices(quad, nullptr);
    return std::array<eSpriteVertex, 4>{quad[0], quad[1], quad[2], quad[3]};
  };
  const struct {
    float value;
    int extent;
  } cases[] = {{0.25f, 50}, {2.0f, 200}, {1.0f / 3.0f, 66}, {0.0f, 0}, {-1.0f, 0}};
  // The extent is the length times the clamped fraction, cut to whole pixels: a third of 200 is
  // 66.67 and gives 66. 2.0 fills all 200, and -1.0 fills nothing.
  for (const auto& c : cases) {
    bar->SetValue(c.value);
    EXPECT_EQ(bar->GetFilledExtent(), c.extent) << c.value;
    // With nothing filled there is no quad to measure, and the sprite could still hold the corners
    // of an earlier drawing.
    if (c.extent == 0) continue;
    const auto quad = drawnQuad();
    EXPECT_FLOAT_EQ(quad[3].position.x - quad[0].position.x, static_cast<float>(c.extent)) << c.value;
    EXPECT_FLOAT_EQ(quad[3].position.y - quad[0].position.y, 10.0f);
    EXPECT_EQ(quad[0].colour, 0xFF00FF00u);
  }
  bar->SetValue(2.0f);
  EXPECT_FLOAT_EQ(bar->value, 1.0f) << "clamped to the maximum";
  // Lowering the maximum pulls the value down with it, from 1.0 to 0.5, so the value never stays
  // above the maximum.
  bar->SetMaximum(0.5f);
  EXPECT_FLOAT_EQ(bar->value, 0.5f);
  // A maximum of zero leaves no fraction to compute, so it has to be handled apart from the
  // division.
  bar->SetMaximum(0.0f);
  EXPECT_EQ(bar->GetFilledExtent(), 0) << "no maximum, nothing filled";

  eProgressBar* upright = GUI::CreateProgressBar(desktop_, true, ~0u, {10, 100}, {0, 0});
  upright->SetValue(0.3f);
  // An upright bar measures along its height: 0.3 of 100 is 30, while its width of 10 plays no
  // part.
  EXPECT_EQ(upright->GetFilledExtent(), 30);
}

TEST_F(SimpleControlTest, AColourViewFillsItselfWithItsColourAndFramesItInTheSkins) {
  eColorView* view = GUI::CreateColorView(desktop_, {10, 10}, 0xFF123456u, {1, 2});
  // The colour given at creation goes into the view's own skin parameter 0; parameter 1 still
  // comes from the skin.
  EXPECT_EQ(static_cast<uint32_t>(view->GetSkinParameter(0)->value), 0xFF123456u);
  EXPECT_EQ(static_cast<uint32_t>(view->GetSkinParameter(1)->value), 0xFF8090A0u) << "the frame from the skin";
  EXPECT_TRUE(view->flags & eDialog::kFill);
  EXPECT_TRUE(view->flags & eDialog::kFrame);
  EXPECT_FALSE(view->flags2 & eDialog::kHitTestable);
  EXPECT_EQ(view->GetLocation(), (tPoint2<int>(1, 2)));
  EXPECT_EQ(view->GetSize(), (tPoint2<int>(10, 10)));
}

TEST_F(SimpleControlTest, TheRelationsListDressesAValueWithItsColoursSwatch) {
  EXPECT_EQ(Fill("GIH_Relation"), (std::vector<std::string>{"-", "neutral", "enemy", "ally"}));
  GUI::eListDecorator decorate = GUI::FindListDecorator("gih_relation");
  ASSERT_NE(decorate, nullptr);
  // An unknown name gives null and no error, so a caller has to test the result before calling it.
  EXPECT_EQ(GUI::FindListDecorator("gih_nothing"), nullptr);

  eDialog* row = GUI::CreatePanel(desktop_, {100, 16}, {30, 40});
  row->SetText("enemy");
  decorate(*row, nullptr);
  // The decorator changes the row itself: it puts a tag before the text and adds the swatch as a
  // child. The swatch is 10 wide and starts at 5, so it ends at 15.
  EXPECT_EQ(row->GetCaption(), "<x(20)>enemy");
  ASSERT_EQ(row->GetChildCount(), 1);
  auto* swatch = dynamic_cast<eColorView*>(row->GetChild(0));
  ASSERT_NE(swatch, nullptr);
  EXPECT_EQ(swatch->GetColor(), 0xFFFF0000u);
  EXPECT_EQ(swatch->GetSize(), (tPoint2<int>(10, 10)));
  EXPECT_EQ(swatch->GetLocation(), (tPoint2<int>(5 - 30, 3 - 40)));

  eDialog* other = GUI::CreatePanel(desktop_, {100, 16}, {0, 0});
  // "-" is an entry of the list that has no colour, and "foe" is not in the list at all. Both go
  // through the same row, so the child count after the loop covers both.
  for (const char* text : {"-", "foe"}) {
    other->SetText(text);
    decorate(*other, nullptr);
    EXPECT_EQ(other->GetCaption(), text);
  }
  EXPECT_EQ(other->GetChildCount(), 0);
}

TEST_F(SimpleControlTest, ThePlayersListNamesTheScenesPlayers) {
  // Has to run before the bindings below: with no player count bound, the list holds only its "no
  // player" entry.
  EXPECT_EQ(Fill("gih_player"), (std::vector<std::string>{"-"})) << "no scene: no players";
  GUI::Services::Scene().playerCount.Bind([] { return 2; });
  GUI::Services::Scene().playerName.Bind([](int32_t player) { return player == 1 ? "Blue" : "Red"; });
  GUI::Services::Scene().playerColor.Bind([](int32_t player) { return player == 1 ? 0xFF0000FFu : 0xFFFF0000u; });
  // The list holds the players' indices, not their names. The decorator turns an index into a name
  // and a colour when a row is dressed.
  EXPECT_EQ(Fill("gih_player"), (std::vector<std::string>{"-", "0", "1"}));

  GUI::eListDecorator decorate = GUI::FindListDecorator("gih_player");
  ASSERT_NE(decorate, nullptr);
  eDialog* row = GUI::CreatePanel(desktop_, {100, 16}, {0, 20});
  row->SetText("1");
  decorate(*row, "texts/");
  // The text "1" is read as a player index and replaced by that player's name, unlike a relation,
  // which keeps its own text behind the tag.
  EXPECT_EQ(row->GetCaption(), "<x(20)>Blue");
  ASSERT_EQ(row->GetChildCount(), 1);
  EXPECT_EQ(static_cast<eColorView*>(row->GetChild(0))->GetColor(), 0xFF0000FFu);
  EXPECT_EQ(row->GetChild(0)->GetLocation(), (tPoint2<int>(5, -17)));
  eDialog* none = GUI::CreatePanel(desktop_, {100, 16}, {0, 0});
  none->SetText("-");
  decorate(*none, nullptr);
  EXPECT_EQ(none->GetCaption(), "-");
}

TEST_F(SimpleControlTest, HidingTheCurrentTabHandsOverToTheNearestShownTab) {
  for (const char* piece :
       {"active_left", "active_center", "active_right", "passive_left", "passive_center", "passive_right"}) {
    // The pictures have to be in place before the sheet is created, since it takes its tab height
    // from them: each piece is 12 high. No divider is stored, which the check on kDivider relies
    // on.
    IoTests::PutMemoryFile(std::string("resource/interface/test/sheet/") + piece + ".tga",
                           MakeArgbTga(4, 12, [](int, int) { return ~0u; }));
  }
  eFrameSheetSkinned* sheet = GUI::CreateFrameSheet(desktop_, "/interface/test/sheet/", {300, 200});
  EXPECT_EQ(sheet->tabHeight, 12);
  EXPECT_FALSE(sheet->HasFX(eFrameSheetSkinned::kDivider)) << "no divider picture";
  EXPECT_EQ(sheet->GetCurrent(), -1);
  eDialog* pages[4];
  const char* names[4] = {"a", "b", "c", "d"};
  for (int i = 0; i < 4; ++i) {
    // Made without a parent and with no size; AddPage puts each one into the sheet, where it takes
    // the size of the page area.
    pages[i] = GUI::CreatePanel(nullptr, {0, 0}, {0, 0});
    pages[i]->SetName(names[i]);
    sheet->AddPage(pages[i], names[i]);
  }
  EXPECT_EQ(pages[0]->GetSize(), sheet->pages->GetSize());
  eProbe* owner = Probe(desktop_, "owner", Rect(0, 400, 10, 410));
  // Mapped only after the pages were added, so the owner hears nothing of the setup and the
  // selection below is its only notification.
  sheet->MapNotify(owner, 3, 9);
  sheet->tabs->Select(2);
  EXPECT_EQ(sheet->CurrentPageName(), "c");
  EXPECT_EQ(Heard(), (std::vector<std::string>{"owner:notify 9 code 3"})) << "the page changed";
  EXPECT_TRUE(pages[2]->flags & eDialog::kVisible);
  EXPECT_FALSE(pages[1]->flags & eDialog::kVisible);

  // "b" is hidden while "c" is current. When "c" goes next, the search backwards has to pass over
  // "b" and stop at "a".
  sheet->ShowPage("b", false);
  sheet->ShowPage("c", false);
  EXPECT_EQ(sheet->CurrentPageName(), "a") << "the nearest shown tab before it";
  EXPECT_TRUE(pages[0]->flags & eDialog::kVisible);
  EXPECT_FALSE(pages[2]->flags & eDialog::kVisible);
  EXPECT_FALSE(sheet->IsPageShown("c"));
  // Now "a", "b" and "c" are all hidden. With nothing before "a" the search turns forward and
  // passes over two hidden tabs to reach "d".
  sheet->ShowPage("a", false);
  EXPECT_EQ(sheet->CurrentPageName(), "d") << "none before: the nearest after";

  // Hiding the last shown tab leaves no page current, which the owner hears.
  Heard().clear();
  sheet->ShowPage("d", false);
  EXPECT_EQ(sheet->CurrentPageName(), "");
  EXPECT_EQ(sheet->tabs->index, -1);
  for (eDialog* page : pages) EXPECT_FALSE(page->flags & eDialog::kVisible) << page->GetName();
  EXPECT_EQ(Heard(), (std::vector<std::string>{"owner:notify 9 code 3"})) << "no page is current";
  sheet->ShowPage("d", true);
  sheet->tabs->Select(3);

  // Shown tabs sit in a row from the tab gap, the gap between them.
  sheet->tabGap = 3;
  sheet->ShowPage("b", true);
  // Hidden tabs stay children of the row and keep their indices, so "b" is still 1 and "d" still
  // 3. They take no room: "d" follows "b" directly, although "c" lies between them in order.
  const eDialog* b = sheet->tabs->GetChild(1);
  const eDialog* d = sheet->tabs->GetChild(3);
  EXPECT_EQ(b->GetLocation().x, 3);
  EXPECT_EQ(d->GetLocation().x, 3 + b->GetSize().x + 3);
  // The row ends with one more gap after its last shown tab, matching the one it starts with.
  EXPECT_EQ(sheet->tabs->GetSize().x, d->GetLocation().x + d->GetSize().x + 3);
}

TEST_F(SimpleControlTest, AFrameViewDrawsTheCornersAndEdgesOfItsKind) {
  const std::string folder = "resource/interface/skin/game/frame/shadow/";
  // Each piece has a colour of its own, so a single texel tells which piece was drawn there. The
  // other pieces of the frame are left out on purpose, to test a frame with gaps.
  IoTests::PutMemoryFile(folder + "top_left.tga", MakeArgbTga(2, 2, [](int, int) { return 0xFF0000FFu; }));
  IoTests::PutMemoryFile(folder + "top.tga", MakeArgbTga(1, 2, [](int, int) { return 0xFF00FF00u; }));
  IoTests::PutMemoryFile(folder + "bottom_right.tga", MakeArgbTga(2, 2, [](int, int) { return 0xFFFF0000u; }));
  eFrameView* view = GUI::CreateFrameView(desktop_, eFrameView::kShadow, "");
  // At 10 x 8 the corners of 2 x 2 leave columns 2 to 7 of the top edge to a piece one pixel wide,
  // so it has to cover more than its own width to reach column 5.
  view->Resize(10, 8);
  ASSERT_NE(view->client, nullptr);
  EXPECT_EQ(view->client->GetParent(), view);
  EXPECT_TRUE(view->HasFX(eFrameView::kTopLeft));
  EXPECT_FALSE(view->HasFX(eFrameView::kLeft)) << "a missing piece is left out, not shown as the checker";
  tRef<eSprite> canvas = Canvas(10, 8);
  GUI::eDrawContext drawing = GUI::eDrawContext::ForSurface(*canvas);
  view->DrawContent(drawing);
  EXPECT_EQ(Texel(*canvas->GetSurface(), 0, 0), 0xFF0000FFu);
  EXPECT_EQ(Texel(*canvas->GetSurface(), 5, 1), 0xFF00FF00u);
  // The last texel of the view: the bottom right corner is placed from the far edges and covers
  // columns 8 and 9, rows 6 and 7.
  EXPECT_EQ(Texel(*canvas->GetSurface(), 9, 7), 0xFFFF0000u);
  // Inside the frame nothing is drawn, so the canvas shows through.
  EXPECT_EQ(Texel(*canvas->GetSurface(), 5, 5), 0u);
}

}  // namespace

}  // namespace SimpleControlTests
