// The dialog base: construction, placement, sizes, hit tests, lookups by
// path, invalidation, the event table and destruction from inside a
// handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "dda/recycling_allocator.h"
#include "gui/coordinates.h"
#include "gui/tests/gui_test_support.h"
#include "gui/widgets/tree_view.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace DialogTests {

namespace {

using namespace GuiTests;

// Builds small trees of dialogs, drives them by direct calls, by raised codes or by input and
// events sent through a desktop, and compares the outcome with values worked out by hand or by a
// second, simpler calculation. Probes write what they receive into the shared log behind Heard(),
// so tests that compare it check order as well as content, and those that run several cases clear
// it between them. Dialogs made without a parent are destroyed by the test that made them.
// Deletion asked for inside a handler waits for GUI::FlushEvents, so the point where a test
// flushes is part of what it checks.
class DialogTest : public eGuiTest {};

TEST_F(DialogTest, ANewDialogIsNamedByItsAddressVisibleAndEnabled) {
  auto dialog = std::make_unique<eDialog>();
  char expected[32];
  // The address is written in lowercase hex without a 0x prefix, so the expected text has to use
  // the same format.
  std::snprintf(expected, sizeof expected, "%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(dialog.get())));
  EXPECT_EQ(dialog->GetName(), expected);
  EXPECT_EQ(dialog->flags, 0x6u);
  EXPECT_EQ(dialog->flags2, 0x44u);
  EXPECT_STREQ(dialog->GetServerName(), (std::string("dialog: ") + expected).c_str());
}

// Dialogs take the blocks destroyed dialogs left, kept rather than handed
// back to the heap: one made where another was starts as a new one does,
// whatever lay there, of whatever kind and size.
TEST_F(DialogTest, DialogsMadeWhereDestroyedOnesWereStartAsNew) {
  auto address = [](const eDialog& dialog) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&dialog)));
    return std::string(text);
  };
  // What a new dialog shows.
  auto state = [&address](eDialog& dialog) {
    // One line of text per dialog lets a single comparison cover all the fields. The optional
    // words at the end appear only when something is set, so a leftover parent, surface or name
    // shows up as extra text in the failure message.
    std::string text = std::to_string(dialog.flags) + " " + std::to_string(dialog.flags2) + " [" +
                       dialog.GetCaption() + "] [" + dialog.GetHintText() + "] " +
                       std::to_string(dialog.GetBindings().size()) + " " + std::to_string(dialog.GetChildCount()) +
                       " " + std::to_string(dialog.GetLocation().x) + "," + std::to_string(dialog.GetLocation().y) +
                       " " + std::to_string(dialog.GetSize().x) + "," + std::to_string(dialog.GetSize().y) +
                       (dialog.GetParent() ? " parent" : "") + (dialog.GetSurface() ? " surface" : "") +
                       (dialog.GetSkinner() ? " skinner" : "") + (dialog.FirstLink() ? " linked" : "") +
                       (dialog.GetName() == address(dialog) ? "" : " named");
    // A tree row carries fields of its own, so the cast adds them for rows and leaves the text of
    // a plain dialog as it is.
    if (auto* row = dynamic_cast<eTreeViewItem*>(&dialog)) {
      text += " row " + std::to_string(row->selected) + std::to_string(row->selectable) + std::to_string(row->value) +
              std::to_string(row->forwardChildInput) + " [" + row->path.ToString() + "] " +
              std::to_string(row->open) + std::to_string(row->on) + std::to_string(row->turnAtFarEdge) +
              (row->HasCheckBox() || row->turnPicture || row->nodePicture ? " parts" : "");
    }
    return text;
  };
  // Read in the order of the lambda: flags 6, flags2 68 (0x44), empty caption and hint, no
  // bindings, no children, location 0,0 and size 0,0.
  const std::string newDialog = "6 68 [] [] 0 0 0,0 0,0";
  // The digits run together: selected 0, selectable 1, value -1, forwardChildInput 1, then an
  // empty path, then open 0, on 1, turnAtFarEdge 0.
  const std::string newRow = newDialog + " row 01-11 [] 010";
  std::mt19937 random(31);
  // The bindings made below point at this dialog, so it outlives all the rounds and is destroyed
  // last.
  eDialog* target = new eDialog();
  for (int round = 0; round < 30; ++round) {
    std::vector<eDialog*> made;
    const int count = 1 + static_cast<int>(random() % 400);
    // From the second round on, memory left by the round before can be handed out again. Choosing
    // the kind at random lets a row land where a plain dialog was, and the other way round.
    for (int i = 0; i < count; ++i) {
      const bool row = random() % 2 == 0;
      // Default-initialised, as a class without a constructor of its own is not
      // zeroed first.
      eDialog* dialog = row ? static_cast<eDialog*>(new eTreeViewItem) : new eDialog;
      ASSERT_EQ(state(*dialog), row ? newRow : newDialog) << "round " << round << " dialog " << i;
      made.push_back(dialog);
    }
    // Each left as unlike a new one as it gets.
    for (eDialog* dialog : made) {
      dialog->SetText(std::string(1 + random() % 60, 'x'));
      dialog->SetHint(std::string(1 + random() % 60, 'h'));
      dialog->SetName("n" + std::to_string(random()));
      dialog->SetLocation({1, 2});
      dialog->Resize(3, 4);
      dialog->flags |= eDialog::kFill;
      // Makes 0 to 5 entries. The code counts down and serves as the command too, so no entry
      // repeats another and no duplicate mapping is reported.
      for (int code = static_cast<int>(random() % 6); code > 0; --code) dialog->MapNotify(target, code, code);
      // The child is not put into made: it is left to its parent's Destroy, and a second Destroy
      // from the loop below would reach it twice.
      if (random() % 3 == 0) (new eDialog())->SetParent(dialog);
      if (auto* row = dynamic_cast<eTreeViewItem*>(dialog)) {
        row->path = DDA::ePath("a/b/c");
        row->selected = true;
        row->value = 7;
        row->open = true;
        row->on = false;
      }
    }
    // Read before the loop of Destroy calls, so that any growth seen afterwards comes from this
    // round's blocks.
    const size_t keptBefore = DDA::Recycling::KeptBytes();
    // Destroying in another order than that of creation returns the blocks mixed, so the next
    // round does not simply get them back in sequence.
    std::shuffle(made.begin(), made.end(), random);
    for (eDialog* dialog : made) dialog->Destroy();
    if constexpr (DDA::Recycling::Detail::kKeep) {
      // Growth is demanded only while at least 1 MiB (1 << 20 bytes) is left below the limit.
      // Nearer to it the kept amount may have no room to grow, and the check is skipped.
      if (keptBefore + (size_t{1} << 20) < DDA::Recycling::kKeptBytes) {
        EXPECT_GT(DDA::Recycling::KeptBytes(), keptBefore) << "round " << round << ": the blocks are kept";
      }
    }
  }
  target->Destroy();
}

// The address name is written only when first asked for; a name set
// before that is compared with it and replaces it for good.
TEST_F(DialogTest, TheAddressNameHoldsUntilANameIsSetEvenAnEmptyOne) {
  // Counts the calls of OnNameChanged, which tells a real change from a SetName that left the name
  // as it was.
  class eNamed : public eDialog {
   public:
    void OnNameChanged() override { ++changes; }
    int changes = 0;
  };
  auto address = [](const eDialog& dialog) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&dialog)));
    return std::string(text);
  };
  auto same = std::make_unique<eNamed>();
  // SetName comes before any GetName, so the comparison has to hold although the address name has
  // not been asked for yet. Calling GetName first would test another case.
  same->SetName(address(*same));
  EXPECT_EQ(same->changes, 0) << "its own address is no new name";
  EXPECT_EQ(same->GetName(), address(*same));

  auto cleared = std::make_unique<eNamed>();
  // The empty name differs from the address, so it counts as a change, and GetName must then
  // return it rather than fall back to the address. Emptiness therefore cannot serve as the mark
  // of a dialog not yet named.
  cleared->SetName("");
  EXPECT_EQ(cleared->changes, 1);
  EXPECT_EQ(cleared->GetName(), "");
  EXPECT_STREQ(cleared->GetServerName(), "dialog: ");

  auto renamed = std::make_unique<eNamed>();
  renamed->SetName("first");
  EXPECT_STREQ(renamed->GetServerName(), "dialog: first");
  // Setting the same name again leaves the count at 1.
  renamed->SetName("first");
  EXPECT_EQ(renamed->changes, 1);
}

// A raised code reaches the table's entries as the rule says, walked from
// the last: every entry but key bindings whose code is the raised one or
// negative (every code). Codes 64 apart, negative codes and mouse masks
// meet in the same tables; key bindings come and go.
TEST_F(DialogTest, RaisedCodesReachTheEntriesTheTableRuleNamesOnRandomTables) {
  std::mt19937 random(64);
  eProbe* targets[] = {Probe(nullptr, "t0", Rect(0, 0, 1, 1)), Probe(nullptr, "t1", Rect(0, 0, 1, 1))};
  auto code = [&] {
    // 3, 67 and 131 are 64 apart, as are 4 and 68, and 0x10003 equals 3 in its low 16 bits. A
    // lookup that compared only part of a code would confuse them. The -1 stands for every code
    // when mapped.
    const int32_t base[] = {-1, 0, 3, 4, 12, 67, 68, 131, 0x10003};
    return base[random() % std::size(base)];
  };
  for (int round = 0; round < 200; ++round) {
    // A new source each round starts with an empty table, which the 40 steps then grow and shrink.
    eProbe* source = Probe(nullptr, "source", Rect(0, 0, 1, 1));
    for (int step = 0; step < 40; ++step) {
      const int32_t command = 10 + static_cast<int32_t>(random() % 5);
      eProbe* target = targets[random() % 2];
      // Of seven equally likely outcomes, six change the table and one raises a code, so raises
      // fall between changes and check the table in many intermediate states.
      switch (random() % 7) {
        case 0:
        case 1:
          source->MapNotify(target, code(), command);
          break;
        case 2:
          // The masks 0 and 3 are also numbers that can be raised below, so mouse entries can meet
          // codes equal to their own.
          source->MapMouse(target, command, static_cast<uint32_t>(random() % 3 == 0 ? 0x8003 : random() % 4));
          break;
        case 3:
          // Gives 4500, 4564 or 4628, again 64 apart.
          source->MapEvent(4500 + static_cast<int32_t>(random() % 3) * 64, command);
          break;
        case 4:
          // Keys 3 and 67 equal two of the notify codes on purpose: raising 3 must still pass over
          // a binding of key 3.
          source->BindKey(3 + static_cast<uint32_t>(random() % 2) * 64, command, target);
          break;
        case 5:
          // The key may have no binding at this point, and where it has one, the entry can lie
          // anywhere in the table.
          source->UnbindKey(3 + static_cast<uint32_t>(random() % 2) * 64);
          break;
        default: {
          // One raise in four uses an event number, the others a code from the list. That list
          // includes -1 itself, which by the rule below reaches only entries whose own code is
          // negative.
          const int32_t raised = random() % 4 == 0 ? 4500 + static_cast<int32_t>(random() % 3) * 64 : code();
          std::vector<std::string> expected;
          const eDialog::tBindings& table = source->GetBindings();
          // The test and decrement in one expression let an unsigned index run down to 0 without
          // wrapping: a table of 3 is visited as 2, 1, 0, and an empty one not at all.
          for (size_t i = table.size(); i-- > 0;) {
            const eDialog::eBinding& entry = table[i];
            if (entry.kind == eDialog::kKeyBinding || (entry.code >= 0 && entry.code != raised)) continue;
            expected.push_back(entry.target->GetName() + ":notify " + std::to_string(entry.command) + " code " +
                               std::to_string(raised));
          }
          // Cleared right before the raise, so that the log holds this raise alone.
          Heard().clear();
          source->RaiseNotify(raised);
          ASSERT_EQ(Heard(), expected) << "round " << round << " step " << step << " code " << raised;
          break;
        }
      }
    }
    source->Destroy();
  }
  // The targets go after the last source, because the tables of the sources point at them.
  for (eProbe* target : targets) target->Destroy();
  Heard().clear();
}

TEST_F(DialogTest, SpecialLocationsResolveOnMoveUnderAParentOnly) {
  eProbe* parent = Probe(nullptr, "parent", Rect(0, 0, 640, 480));
  eProbe* child = Probe(parent, "child", Rect(0, 0, 100, 50));
  child->SetLocation({eDialog::kCentre, eDialog::kFarEdge});
  // Centre across: (640 - 100) / 2 = 270. Far edge down: 480 - 50 = 430.
  EXPECT_EQ(child->GetLocation(), (tPoint2<int>(270, 430)));
  // Resolving the place again for the new size would give 350,550, so an unchanged location shows
  // that the special values were replaced by plain numbers when the dialog was placed.
  parent->Resize(800, 600);
  EXPECT_EQ(child->GetLocation(), (tPoint2<int>(270, 430))) << "placed once, not re-centred";

  eProbe* detached = Probe(nullptr, "detached", Rect(0, 0, 100, 50));
  // With no parent there is nothing to measure against, and the special values stay stored as they
  // were given.
  detached->SetLocation({eDialog::kCentre, eDialog::kFarEdge});
  EXPECT_EQ(detached->GetLocation(), (tPoint2<int>(eDialog::kCentre, eDialog::kFarEdge)));
  detached->Destroy();
  parent->Destroy();
}

TEST_F(DialogTest, ANegativeSideTakesThePreferredSizeOfThatAxis) {
  eProbe* dialog = Probe(nullptr, "dialog", Rect(0, 0, 10, 10));
  Probe(dialog, "a", Rect(20, 200, 120, 300));
  Probe(dialog, "b", Rect(0, 0, 50, 50));
  dialog->SetSize(-1, 20);
  // The width is the furthest right edge among the children, 120 of "a" against 50 of "b". The
  // height stays at the given 20 although "a" reaches down to 300, because only the negative side
  // is replaced.
  EXPECT_EQ(dialog->GetSize(), (tPoint2<int>(120, 20)));
  dialog->Destroy();
}

TEST_F(DialogTest, HitTestsTakeTheLastPixelAndNothingBeyond) {
  eProbe* dialog = Probe(nullptr, "dialog", Rect(0, 0, 30, 20));
  const struct {
    tPoint2<int> point;
    bool hit;
  } cases[] = {{{29, 19}, true}, {{0, 0}, true}, {{30, 0}, false}, {{0, 20}, false}, {{-1, 5}, false}};
  for (const auto& c : cases) EXPECT_EQ(dialog->HitTest(c.point), c.hit) << c.point.x << "," << c.point.y;
  // The point 5,5 lies well inside the box, so visibility alone decides the result.
  dialog->SetVisible(false);
  EXPECT_FALSE(dialog->HitTest({5, 5})) << "an invisible dialog";
  dialog->Destroy();
}

TEST_F(DialogTest, ChainsOfLocationsAtTheEndsOfTheRangeConvertAndHitTestLikeTheirExactSums) {
  // Random chains, the ends of the coordinates' range drawn often: screen
  // and local points against the exact sums in 64 bits, saturated; the
  // deepest dialog is hit exactly when the point lies in every box of its
  // chain.
  constexpr int32_t kLimit = GUI::kCoordinateLimit;
  uint64_t state = 0x9E3779B97F4A7C15ull;
  const auto next = [&](int32_t low, int32_t high) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The shift leaves 31 bits, so the value is never negative and neither is its remainder. The
    // span is worked out in 64 bits because low and high may lie at opposite ends of the range.
    // Both ends can be drawn: next(-40, 40) has a span of 81 and gives -40 to 40. It needs high >=
    // low.
    return static_cast<int32_t>(low + static_cast<int64_t>(state >> 33) % (int64_t{high} - low + 1));
  };
  const auto coordinate = [&] {
    // Each end of the range comes up in one draw of six, a small value near zero in two, and a
    // value from the whole range in the remaining two.
    switch (next(0, 5)) {
      case 0: return kLimit;
      case 1: return -kLimit;
      case 2:
      case 3: return next(-40, 40);
      default: return next(-kLimit, kLimit);
    }
  };
  int hits = 0;
  for (int round = 0; round < 300; ++round) {
    const int depth = next(1, 9);
    eProbe* root = Probe(nullptr, "root", Rect(0, 0, 64, 64));
    std::vector<eDialog*> chain{root};
    // The root lies at 0,0 and adds nothing, so the sums begin with its first child. They are 64
    // bits wide because several levels at the limit need not fit an int.
    int64_t sumX = 0;
    int64_t sumY = 0;
    for (int level = 0; level < depth; ++level) {
      // Even rounds nest each dialog inside its parent, at its near or far
      // edge or between.
      const tPoint2<int> outer = chain.back()->GetSize();
      const auto inside = [&](int32_t extent) {
        const int pick = next(0, 2);
        // The last pixel inside is extent - 1, so a 64 wide parent gives 0, 63 or a value between.
        // Sizes are at least 1, which keeps the range from being empty.
        return pick == 0 ? 0 : pick == 1 ? extent - 1 : next(0, extent - 1);
      };
      const tPoint2<int> at = round % 2 == 0 ? tPoint2<int>(inside(outer.x), inside(outer.y))
                                             : tPoint2<int>(coordinate(), coordinate());
      const tPoint2<int> size(next(0, 3) == 0 ? kLimit : next(1, 100), next(0, 3) == 0 ? kLimit : next(1, 100));
      chain.push_back(Probe(chain.back(), "level", Rect(at.x, at.y, at.x + size.x, at.y + size.y)));
      // Reads the location back from the dialog instead of using the one asked for, so the sums
      // follow the place it really holds.
      sumX += chain.back()->GetLocation().x;
      sumY += chain.back()->GetLocation().y;
    }
    // Half the points just inside the deepest dialog, where that is an int.
    tPoint2<int> point(coordinate(), coordinate());
    // The sums are the deepest dialog's top-left corner on the screen. This does not guarantee a
    // hit, since a nested dialog may stick out of its parent: a child at 63 in the 64 wide root
    // with a grandchild at 50 puts the corner at 113, outside the root. Where a sum does not fit,
    // the random point stays.
    if (round % 2 == 0 && std::abs(sumX) < INT32_MAX && std::abs(sumY) < INT32_MAX) {
      point = {static_cast<int32_t>(sumX), static_cast<int32_t>(sumY)};
    }
    const auto saturated = [](int64_t v) {
      // The sums passed in are already 64 bits wide, so the exact value is formed first and
      // limited only once, at the end. Limiting at each level could give another result when later
      // locations have the opposite sign.
      return static_cast<int32_t>(std::clamp<int64_t>(v, -GUI::kReachLimit, GUI::kReachLimit));
    };
    const eDialog* deepest = chain.back();
    EXPECT_EQ(deepest->ToScreen(point), tPoint2<int>(saturated(point.x + sumX), saturated(point.y + sumY)));
    EXPECT_EQ(deepest->ToLocal(point), tPoint2<int>(saturated(point.x - sumX), saturated(point.y - sumY)));
    // The hit walks down the chain; each level's point relative to itself.
    bool inAll = true;
    int64_t x = point.x;
    int64_t y = point.y;
    for (size_t i = 0; i < chain.size(); ++i) {
      // The point starts relative to the root, which lies at 0,0, so subtraction begins with the
      // first child.
      if (i > 0) {
        x -= chain[i]->GetLocation().x;
        y -= chain[i]->GetLocation().y;
      }
      inAll = inAll && x >= 0 && y >= 0 && x < chain[i]->GetSize().x && y < chain[i]->GetSize().y;
    }
    // On a miss FindDialogAt may give a shallower dialog or none. The test asks only whether it is
    // the deepest.
    EXPECT_EQ(root->FindDialogAt(point) == deepest, inAll) << "round " << round;
    hits += inAll ? 1 : 0;
    root->Destroy();
  }
  // Guards against a run in which almost every point misses and the comparison above proves
  // little.
  EXPECT_GE(hits, 10) << "the cases reach the deepest dialogs too";
}

TEST_F(DialogTest, PathsFindTheLaterOfTwoNamesAndStopAtAnUnknownSegment) {
  GUI::eDesktop& desktop = MakeDesktop();
  eProbe* window = Probe(&desktop, "window", Rect(0, 0, 100, 100));
  eProbe* first = Probe(window, "button", Rect(0, 0, 10, 10));
  eProbe* second = Probe(window, "button", Rect(10, 0, 20, 10));
  // Only the second button has a label, so "button/label" succeeds only if the walk goes on from
  // the later of the two.
  eProbe* deep = Probe(second, "label", Rect(0, 0, 5, 5));
  (void)first;
  // Covers relative paths, "..", and a leading "/" that starts at the desktop. An empty segment
  // inside a path fails like an unknown one, and names are compared with case.
  const struct {
    eDialog* from;
    const char* path;
    eDialog* found;
  } cases[] = {
      {window, "button", second},
      {window, "button/label", deep},
      {deep, "..", second},
      {deep, "/", &desktop},
      {deep, "/window/button", second},
      {window, "button//label", nullptr},
      {window, "missing/label", nullptr},
      {window, "Button", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(c.from->FindByPath(c.path), c.found) << c.path;
}

TEST_F(DialogTest, InvalidationClimbsToTheFirstAncestorAlreadyInvalid) {
  eProbe* top = Probe(nullptr, "top", Rect(0, 0, 10, 10));
  eProbe* middle = Probe(top, "middle", Rect(0, 0, 10, 10));
  eProbe* leaf = Probe(middle, "leaf", Rect(0, 0, 10, 10));
  // The flag is set by hand, so the walk starts from a known state without any drawing.
  for (eDialog* d : {static_cast<eDialog*>(top), static_cast<eDialog*>(middle), static_cast<eDialog*>(leaf)}) {
    d->flags |= eDialog::kValid;
  }
  middle->flags &= ~eDialog::kValid;  // already invalid: the walk stops here
  leaf->MarkInvalid();
  EXPECT_FALSE(leaf->flags & eDialog::kValid);
  // The top stays valid although a dialog below it is invalid, which shows that the walk ended at
  // the middle one. It relies on an invalid dialog having told its ancestors already, which the
  // hand-cleared flag above deliberately did not do.
  EXPECT_TRUE(top->flags & eDialog::kValid);
  top->Destroy();
}

TEST_F(DialogTest, DestroyInsideItsOwnNotifyDetachesAtOnceAndDeletesAtTheNextFlush) {
  GUI::eDesktop& desktop = MakeDesktop();
  bool deleted = false;
  eProbe* window = Probe(&desktop, "window", Rect(0, 0, 100, 100), &deleted);
  eProbe* button = Probe(window, "button", Rect(0, 0, 10, 10));
  button->MapNotify(window, 3, 7);
  int destroys = 0;
  // The window is the target of its own button's mapping, so it is destroyed while its handler is
  // on the stack. It can still be read after Destroy because deletion is deferred.
  window->onNotify = [&](eDialog::eNotifyInfo&) {
    ++destroys;
    window->Destroy();
    EXPECT_EQ(window->GetParent(), nullptr) << "detached at once";
    EXPECT_FALSE(deleted);
    window->Destroy();  // a second event 100
  };
  // Without this flush, events from building the tree would be counted among the two expected
  // below.
  GUI::FlushEvents();  // the set-up's own updates
  button->RaiseNotify(3);
  EXPECT_EQ(destroys, 1);
  // Deletion waits for the flush and not merely for the handler to return, so the window's flags
  // can still be read on the next line.
  EXPECT_FALSE(deleted);
  EXPECT_TRUE(window->flags & eDialog::kDestroyPending);
  EXPECT_EQ(GUI::GetQueuedEventCount(), 2u) << "one event 100 per Destroy";
  GUI::FlushEvents();  // the second event 100 finds its link cleared
  EXPECT_TRUE(deleted);
  EXPECT_EQ(desktop.FindByPath("window"), nullptr);
}

TEST_F(DialogTest, AHandlerDestroyingAnAncestorOfTheRoutedDialogIsSafe) {
  GUI::eDesktop& desktop = MakeDesktop();
  bool deleted = false;
  eProbe* window = Probe(&desktop, "window", Rect(0, 0, 100, 100), &deleted);
  eProbe* button = Probe(window, "button", Rect(10, 10, 30, 30));
  // The press falls on the button but notifies the window, which then destroys the parent of the
  // dialog being routed to.
  button->MapMouse(window, 9, eMessage::kPress);
  window->onNotify = [&](eDialog::eNotifyInfo& info) {
    if (info.command == 9) window->Destroy();
  };
  Click(15, 15);
  EXPECT_FALSE(deleted) << "the press was still routed in the window's subtree";
  EXPECT_EQ(window->GetParent(), nullptr);
  // The code is 0x100 | 0x10000 = 65792. The window's notification comes first and the button
  // still hears the press after it, so the button must outlive the handler that destroyed its
  // window.
  EXPECT_EQ(Heard(), (std::vector<std::string>{"window:notify 9 code " + std::to_string(0x100 | (1 << 16)),
                                               "button:left press"}));
  GUI::FlushEvents();
  EXPECT_TRUE(deleted);
  EXPECT_EQ(GUI::GetHover(), &desktop) << "the button left the hover; the update found the desktop there";
  MoveTo(20, 20);  // nothing left there
}

TEST_F(DialogTest, AHandlerOnAnyRoutingPathMayDestroyItsOwnDialogOrAnAncestor) {
  enum ePath { kKeyBinding, kMouseBinding, kEventMapping, kHoverLeave };
  // Each of the four ways into a handler is run twice, once destroying the field itself and once
  // the window that holds it.
  const struct {
    ePath path;
    bool ancestor;
    const char* name;
  } cases[] = {
      {kKeyBinding, false, "a key binding of the focused field"},
      {kKeyBinding, true, "a key binding of the focused field, destroying its window"},
      {kMouseBinding, false, "a mouse binding of the pressed field"},
      {kMouseBinding, true, "a mouse binding of the pressed field, destroying its window"},
      {kEventMapping, false, "an event mapping, run by a flush"},
      {kEventMapping, true, "an event mapping, run by a flush, destroying its window"},
      {kHoverLeave, false, "a mouse binding of the leave message"},
      {kHoverLeave, true, "a mouse binding of the leave message, destroying its window"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GUI::eDesktop& desktop = MakeDesktop();
    bool windowGone = false;
    bool fieldGone = false;
    eProbe* window = Probe(&desktop, "window", Rect(0, 0, 100, 100), &windowGone);
    eProbe* field = Probe(window, "field", Rect(10, 10, 60, 60), &fieldGone);
    field->flags2 |= eDialog::kFocusable;
    eDialog* victim = c.ancestor ? static_cast<eDialog*>(window) : field;
    int destroys = 0;
    field->onNotify = [&](eDialog::eNotifyInfo&) {
      // Only the first notification destroys, while the counter goes on. A handler run twice would
      // therefore fail the check for exactly one.
      if (destroys++ == 0) victim->Destroy();
    };
    switch (c.path) {
      case kKeyBinding:
        // No target is given, and the field's own handler is still expected to run.
        field->BindKey(30, 5, nullptr);
        GUI::SetKeyboardFocus(field);
        GUI::SendInputToDesktop(Key(30, eMessage::kPress));
        break;
      case kMouseBinding:
        field->MapMouse(field, 6, eMessage::kPress);
        Click(20, 20);
        break;
      case kEventMapping: {
        field->MapEvent(4400, 7);
        eEvent event;
        event.id = 4400;
        field->PostEvent(event);
        GUI::FlushEvents();  // the handler runs inside this flush: its event 100 waits for the next
        break;
      }
      case kHoverLeave:
        field->MapMouse(field, 8, eMessage::kLeave);
        MoveTo(20, 20);
        // The first move enters the field at 10 to 60, and the second lies outside the whole
        // window, so the field gets the leave message.
        MoveTo(300, 300);
        break;
    }
    ASSERT_EQ(destroys, 1);
    EXPECT_FALSE(windowGone || fieldGone) << "deferred while a handler ran";
    EXPECT_EQ(victim->GetParent(), nullptr) << "detached at once";
    GUI::FlushEvents();
    // The field goes in both cases: as the victim, or along with its window.
    EXPECT_TRUE(fieldGone);
    EXPECT_EQ(windowGone, c.ancestor);
    // The pointers are only compared and not followed, since the field and the victim are deleted
    // by now.
    for (const eDialog* held : {GUI::GetKeyboardFocus(), GUI::GetHover(), GUI::GetMouseCapture()}) {
      EXPECT_NE(held, victim);
      EXPECT_NE(held, static_cast<const eDialog*>(field));
    }
    // Input reaches only the living.
    Click(20, 20);
    GUI::SendInputToDesktop(Key(30, eMessage::kPress));
    GUI::SendInputToDesktop(Key(30, eMessage::kRelease));
    GUI::FlushEvents();
    // Where only the field was destroyed, the window is still alive and goes before its desktop.
    if (!c.ancestor) window->Destroy();
    desktop.Destroy();
    // The next case makes a desktop of its own, so the pointer to the destroyed one is dropped
    // first.
    GUI::SetDesktop(nullptr);
    Heard().clear();
  }
}

TEST_F(DialogTest, BindingKeyZeroIsFatal) {
  eProbe* dialog = Probe(nullptr, "dialog", Rect(0, 0, 10, 10));
  // Key 0 is refused on binding and on unbinding alike, with the same message.
  EXPECT_EQ(CoreTests::FatalMessage([&] { dialog->BindKey(0, 1, nullptr); }), "Invalid key for bind");
  EXPECT_EQ(CoreTests::FatalMessage([&] { dialog->UnbindKey(0); }), "Invalid key for bind");
  dialog->Destroy();
}

TEST_F(DialogTest, ADuplicateNotifyMappingWarnsAndKeepsOneEntry) {
  eProbe* owner = Probe(nullptr, "owner", Rect(0, 0, 10, 10));
  eProbe* control = Probe(owner, "control", Rect(0, 0, 10, 10));
  // Created before the mappings, so that the warning of the second one is captured.
  const CoreTests::eConsoleLines lines({"con_warnings"});
  control->MapNotify(owner, 3, 12);
  control->MapNotify(owner, 3, 12);
  ASSERT_EQ(control->GetBindings().size(), 1u);
  ASSERT_EQ(lines.Lines().size(), 1u);
  // Two pieces are looked for because the text between them, inside dlg(...), is left unchecked.
  EXPECT_NE(lines.Lines()[0].find("Multiply notify mapping: dlg("), std::string::npos) << lines.Lines()[0];
  EXPECT_NE(lines.Lines()[0].find("), cmd(12), code(3)"), std::string::npos) << lines.Lines()[0];
  owner->Destroy();
}

TEST_F(DialogTest, NotificationsReachLiveTargetsOfMatchingCodes) {
  eProbe* owner = Probe(nullptr, "owner", Rect(0, 0, 10, 10));
  eProbe* every = Probe(nullptr, "every", Rect(0, 0, 10, 10));
  bool gone = false;
  eProbe* dead = Probe(nullptr, "dead", Rect(0, 0, 10, 10), &gone);
  eProbe* control = Probe(owner, "control", Rect(0, 0, 10, 10));
  control->MapNotify(owner, 3, 30);
  control->MapNotify(every, -1, 99);
  control->MapNotify(dead, 3, 40);
  // No handler is running, so this Destroy deletes at once, and control's entry for it must no
  // longer lead anywhere.
  dead->Destroy();
  ASSERT_TRUE(gone);
  control->RaiseNotify(3);
  control->RaiseNotify(4);
  control->flags2 |= eDialog::kHintOnDemand;
  std::string hint;
  // With the hint asked for on demand, GetHint raises code 0, which only the mapping for every
  // code receives.
  control->GetHint(hint);
  control->flags |= eDialog::kNotifyOff;
  // With notifications off, even matching entries hear nothing, so this raise adds no line to the
  // log.
  control->RaiseNotify(3);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"every:notify 99 code 3", "owner:notify 30 code 3",
                                               "every:notify 99 code 4", "every:notify 99 code 0"}))
      << "walked from the last entry; the destroyed target gets nothing";
  control->Destroy();
  owner->Destroy();
  every->Destroy();
}

TEST_F(DialogTest, EventMappingsAndTheRaiseEventNotifyTheirTargets) {
  eProbe* dialog = Probe(nullptr, "dialog", Rect(0, 0, 10, 10));
  eProbe* owner = Probe(nullptr, "owner", Rect(0, 0, 10, 10));
  dialog->MapEvent(4000, 5);
  dialog->MapEvent(4000, 6);  // replaces the command
  dialog->MapNotify(owner, 8, 81);
  eEvent event;
  event.id = 4000;
  eEvent::Send(event);
  eEvent raise;
  // Event 101 makes the dialog raise its data as a notify code: data 8 meets the mapping of code 8
  // and sends command 81 to the owner.
  raise.id = 101;
  raise.data = 8;
  dialog->PostEvent(raise);
  GUI::FlushEvents();
  EXPECT_EQ(Heard(), (std::vector<std::string>{"dialog:notify 6 code 4000", "owner:notify 81 code 8"}));
  dialog->Destroy();
  owner->Destroy();
}

}  // namespace

}  // namespace DialogTests
