// Drag and drop through the desktop's routing, with the inventory's
// services bound to doubles (a stack of 30 items whose kind has Block 10)
// and time on the fake clock: the phases a plain and an accepting target
// and the source get, the drop, Escape, a drag begun over a running one,
// the amount the modifier keys choose, the picture's labels and pulse, and
// the location a target reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/service.h"
#include "device/key_code.h"
#include "gui/cursors.h"
#include "gui/drag_drop.h"
#include "gui/draw_context.h"
#include "gui/services.h"
#include "gui/tests/widget_test_support.h"
#include "gui/text_functions.h"
#include "render/sprite/sprite.h"

namespace DragDropTests {

namespace {

using namespace GuiTests;
using GUI::DragNDrop::eItemFacts;
using GUI::DragNDrop::eItemLocation;
using GUI::DragNDrop::eStuffInfo;

constexpr int32_t kEscape = 1;

// Logs every phase; an accepting one takes the drop while the mouse is
// over it and logs the accept word it finds when the drag ends.
class eDragProbe : public eProbe {
 public:
  using eProbe::eProbe;
  int OnDrag(int phase) override {
    GUI::DragNDrop::eGenericInfo* drag = GUI::DragNDrop::GetCurrent();
    std::string line = GetName() + ":phase " + std::to_string(phase);
    if (phase == 5 && drag) line += " accepted " + std::to_string(drag->accepted);
    Heard().push_back(line);
    if (onDrag) onDrag(phase);
    if (accepts && drag && (phase == 0 || phase == 1)) {
      drag->accepted = 1;
      return phase;
    }
    if (accepts && phase == 5) return phase;
    return eDialog::OnDrag(phase);
  }
  bool accepts = false;
  std::function<void(int)> onDrag;
};

class DragDropTest : public eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    reads_.keyModifiers = [this] { return modifiers_; };
    source_ = Drag(desktop_, "source", Rect(10, 10, 60, 60));
    plain_ = Drag(desktop_, "plain", Rect(100, 100, 200, 200));
    taker_ = Drag(desktop_, "taker", Rect(300, 100, 400, 200));
    taker_->accepts = true;
    refusing_ = eSprite::CreateBlank();
    GUI::Services::GameControl().disableCursor.Bind([this] { return refusing_.Get(); });
    GUI::Services::Items().itemFacts.Bind([this](const eItemLocation& at) {
      eItemFacts facts;
      if (at.item != &stack_) return facts;
      facts.item = &stack_;
      facts.amount = 30;
      facts.block = block_;
      facts.cells = {2, 1};
      facts.description = "Shells";
      facts.box = inBox_;
      facts.cell = {3, 4};
      facts.holder = holder_;
      return facts;
    });
    GUI::Services::Items().cellSize.Bind([] { return tPoint2<int>(32, 30); });
    mouse_ = {20, 20};
  }
  void TearDown() override {
    GUI::CancelRunningDrag();
    GUI::Services::GameControl().disableCursor.Unbind();
    GUI::Services::Items().itemFacts.Unbind();
    GUI::Services::Items().cellSize.Unbind();
    eWidgetTest::TearDown();
  }
  static eDragProbe* Drag(eDialog* parent, const std::string& name, const Rect& rect) {
    auto* probe = new eDragProbe(name);
    probe->Create();
    probe->SetParent(parent);
    probe->Resize(rect.right - rect.left, rect.bottom - rect.top);
    probe->SetLocation({rect.left, rect.top});
    return probe;
  }
  // The stack in a box cell of an entity's inventory, dragged from the
  // dialog (the amount as the source gives it: -1, one).
  eStuffInfo* Begin(eDialog* from, bool withOwner = true) {
    eItemLocation at;
    at.kind = eItemLocation::kBoxCell;
    at.owner = &entity_;
    at.box = &box_;
    if (!withOwner) at.owner = nullptr;
    at.item = &stack_;
    at.amount = -1;
    auto* drag = new eStuffInfo(from, at);
    drag->Begin();
    RunMs(10);  // the first look at the keys
    Heard().clear();
    return drag;
  }
  // One drawn frame: the cursor logic asks the drag.
  void Frame() {
    tRef<eSprite> canvas = RenderTests::eTextTest::Target(64, 64);
    GUI::eDrawContext context = GUI::eDrawContext::ForSurface(*canvas);
    GUI::RefreshCursor(context);
  }

  eDragProbe* source_ = nullptr;
  eDragProbe* plain_ = nullptr;
  eDragProbe* taker_ = nullptr;
  tRef<eSprite> refusing_;
  uint32_t modifiers_ = 0;
  int32_t block_ = 10;
  int stack_ = 0, entity_ = 0, box_ = 0;
  const void* inBox_ = &box_;  // where the stack lies
  const void* holder_ = nullptr;
};

TEST_F(DragDropTest, OverAPlainDialogTheDropIsRefusedEveryFrameWithTheRefusingCursor) {
  eStuffInfo* drag = Begin(source_);
  EXPECT_TRUE(source_->flags & eDialog::kDragSource);
  MoveTo(150, 150);
  MoveTo(151, 150);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"plain:phase 0", "plain:phase 1", "plain:phase 1"}));
  EXPECT_TRUE(plain_->flags & eDialog::kDragTarget);
  EXPECT_EQ(drag->accepted, 0);
  Heard().clear();
  Frame();
  Frame();
  EXPECT_EQ(Heard(), (std::vector<std::string>{"source:phase 4", "source:phase 4"}));
  EXPECT_EQ(GUI::GetCurrentCursor(), refusing_.Get());
  // Leaving it: the old target hears 2 and loses its mark.
  Heard().clear();
  MoveTo(250, 150);
  EXPECT_EQ(Heard(), std::vector<std::string>{"plain:phase 2"});
  EXPECT_FALSE(plain_->flags & eDialog::kDragTarget);
  EXPECT_EQ(drag->GetTarget(), desktop_);
}

TEST_F(DragDropTest, ReleasingTheDragsButtonOverAnAcceptingTargetDropsAndAnotherButtonDoesNothing) {
  tRef<eSprite> own = eSprite::CreateBlank();
  taker_->onDrag = [&](int phase) {
    if (phase == 0) static_cast<eStuffInfo*>(GUI::DragNDrop::GetCurrent())->cursor = own.Get();
  };
  eStuffInfo* drag = Begin(source_);
  MoveTo(350, 150);
  EXPECT_EQ(drag->accepted, 1);
  Frame();
  EXPECT_EQ(GUI::GetCurrentCursor(), own.Get()) << "the accepting target's cursor";
  EXPECT_EQ(Heard(), (std::vector<std::string>{"taker:phase 0", "taker:phase 1", "taker:phase 3"}));
  Heard().clear();
  GUI::SendInputToDesktop(Mouse(eMessage::kRelease, 0x200));
  EXPECT_TRUE(Heard().empty());
  ASSERT_TRUE(GUI::IsDragRunning());
  GUI::SendInputToDesktop(Mouse(eMessage::kRelease, 0x100));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"taker:phase 5 accepted 1", "source:phase 6"}));
  EXPECT_FALSE(GUI::IsDragRunning());
  EXPECT_FALSE(source_->flags & eDialog::kDragSource);
  EXPECT_FALSE(taker_->flags & eDialog::kDragTarget);
}

TEST_F(DragDropTest, EscapeOrTheTargetLeavingEndsTheDragRefused) {
  Begin(source_);
  MoveTo(350, 150);
  Heard().clear();
  Press(kEscape);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"taker:phase 5 accepted 0", "source:phase 6"}));
  EXPECT_FALSE(GUI::IsDragRunning());

  Begin(source_);
  MoveTo(350, 150);
  Heard().clear();
  taker_->Destroy();
  taker_ = nullptr;
  EXPECT_EQ(Heard(), (std::vector<std::string>{"taker:phase 5 accepted 0", "source:phase 6"}));
  EXPECT_FALSE(GUI::IsDragRunning());
}

TEST_F(DragDropTest, BeginningADragWhileAnotherRunsEndsTheOtherFirst) {
  Begin(source_);
  MoveTo(350, 150);
  eDragProbe* second = Drag(desktop_, "second", Rect(10, 300, 60, 360));
  Heard().clear();
  eItemLocation at;
  at.item = &stack_;
  auto* next = new eStuffInfo(second, at);
  next->Begin();
  EXPECT_EQ(Heard(), (std::vector<std::string>{"taker:phase 5 accepted 1", "source:phase 6"}));
  EXPECT_EQ(GUI::DragNDrop::GetCurrent(), next);
  EXPECT_FALSE(source_->flags & eDialog::kDragSource);
  EXPECT_FALSE(taker_->flags & eDialog::kDragTarget);
  EXPECT_TRUE(second->flags & eDialog::kDragSource);
  EXPECT_EQ(next->kindId, eStuffInfo::KindId());
  EXPECT_NE(GUI::DragNDrop::eGenericInfo().kindId, eStuffInfo::KindId()) << "a generic drag takes a number of its own";
}

TEST_F(DragDropTest, TheModifierKeysChooseTheAmountWithinATickAndEachChangeTellsTheSource) {
  eStuffInfo* drag = Begin(source_);
  EXPECT_EQ(drag->GetAmount(), 30) << "the whole stack";
  EXPECT_EQ(drag->pictureOffset, tPoint2<int>(-32, -15)) << "centred on the mouse: 2 x 1 cells of 32 x 30";
  MoveTo(250, 150);  // over the desktop, which hears nothing here
  Heard().clear();
  const struct {
    uint32_t modifiers;
    int32_t amount;
  } steps[] = {{Device::Input::kCtrl, 10}, {Device::Input::kShift, 1}, {0, 30}, {Device::Input::kCtrl, 10}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.modifiers);
    modifiers_ = step.modifiers;
    RunMs(50);
    EXPECT_EQ(drag->GetAmount(), step.amount);
    EXPECT_EQ(Heard(), std::vector<std::string>{"source:phase 7"});
    Heard().clear();
  }
  // A block larger than the stack moves the stack.
  block_ = 50;
  modifiers_ = 0;
  RunMs(50);
  modifiers_ = Device::Input::kCtrl;
  RunMs(50);
  EXPECT_EQ(drag->GetAmount(), 30);
  block_ = 10;
  RunMs(50);
  Heard().clear();
  // A target may change the amount while the mouse is over it; leaving it
  // gives back what the keys want.
  taker_->onDrag = [&](int phase) {
    if (phase == 1) drag->SetAmount(3);
  };
  MoveTo(350, 150);
  EXPECT_EQ(drag->GetAmount(), 3);
  MoveTo(250, 150);
  EXPECT_EQ(drag->GetAmount(), 10);
  EXPECT_EQ(drag->cursor, nullptr);
}

TEST_F(DragDropTest, ThePictureShowsTheAmountOnlyAboveOneAndNeverFadesBelow20) {
  eStuffInfo* drag = Begin(source_);
  auto labels = [&] {
    std::vector<std::string> texts;
    for (const auto& label : drag->PictureLabels()) {
      texts.push_back(label.text + " at " + std::to_string(label.at.x) + "," + std::to_string(label.at.y));
    }
    return texts;
  };
  tPoint2<int> number, description;
  GUI::MeasureText(number, "30", "s(8)e(shadow)");
  GUI::MeasureText(description, "Shells", "s(8)e(shadow)");
  EXPECT_EQ(labels(), (std::vector<std::string>{"30 at " + std::to_string(64 - number.x) + ",0",
                                                "Shells at 0," + std::to_string(30 - description.y)}));
  drag->SetAmount(1);
  EXPECT_EQ(labels(), (std::vector<std::string>{"Shells at 0," + std::to_string(30 - description.y)}));

  const struct {
    int64_t ms;
    int alpha;
  } times[] = {{0, 255}, {256, 128}, {500, 20}, {512, 20}, {768, 128}, {1024, 255}, {1536, 20}};
  for (const auto& t : times) EXPECT_EQ(GUI::DragNDrop::PulseAlpha(t.ms), t.alpha) << t.ms;
  int lowest = 255;
  for (int64_t ms = 0; ms < 4096; ++ms) lowest = std::min<int>(lowest, GUI::DragNDrop::PulseAlpha(ms));
  EXPECT_EQ(lowest, 20);
}

TEST_F(DragDropTest, ATargetReadsTheDraggedAmountAtTheItemsPlace) {
  eStuffInfo* drag = Begin(source_);
  modifiers_ = Device::Input::kCtrl;
  RunMs(50);
  EXPECT_EQ(drag->GetItem(), &stack_);
  int hand = 0;
  const struct {
    const void* box;
    const void* holder;
    int32_t kind;
  } places[] = {
      {&box_, nullptr, eItemLocation::kBoxCell},  // in a box: its cell
      {&box_, &hand, eItemLocation::kItem},       // in a holder: the item itself
      {nullptr, &hand, eItemLocation::kItem},
      {nullptr, nullptr, eItemLocation::kNowhere},
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.kind);
    inBox_ = place.box;
    holder_ = place.holder;
    const eItemLocation at = drag->GetLocation();
    EXPECT_EQ(at.kind, place.kind);
    if (place.kind == eItemLocation::kNowhere) continue;
    EXPECT_EQ(at.amount, 10);
    EXPECT_EQ(at.box, place.kind == eItemLocation::kBoxCell ? &box_ : nullptr);
    EXPECT_EQ(at.item, place.kind == eItemLocation::kItem ? static_cast<const void*>(&stack_) : nullptr);
    if (place.kind == eItemLocation::kBoxCell) {
      EXPECT_EQ(at.cell, (std::array<uint8_t, 2>{3, 4}));
    }
  }
  // Without an owner entity: the location itself, with the dragged amount.
  eStuffInfo* loose = Begin(source_, false);
  loose->SetAmount(7);
  const eItemLocation copy = loose->GetLocation();
  EXPECT_EQ(copy.kind, eItemLocation::kBoxCell);
  EXPECT_EQ(copy.item, &stack_);
  EXPECT_EQ(copy.amount, 7);
  // Unbound, no location holds an item: nothing drags.
  GUI::Services::Items().itemFacts.Unbind();
  EXPECT_EQ(loose->GetWantedAmount(), 0);
  EXPECT_NE(Core::DescribeStandIns(GUI::Services::Items()).find("no item drags"), std::string::npos);
}

}  // namespace

}  // namespace DragDropTests
