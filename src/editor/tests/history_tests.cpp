/*
 * Drives the undo history with operations that count their own steps, and reads the outcome from
 * the cursor, the clean flags and the events sent. The tests cover three concerns: moving the
 * cursor, trimming the oldest operations by count and size, and tracking for each kind whether the
 * current state is the saved one. Kind 1 is the map and kind 2 the mission; in flag masks a kind
 * is the bit 1 << kind, so 2 is the map, 4 the mission and 6 both. The history is shared by all
 * tests, so the fixture clears it before and after each.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/eventable.h"
#include "editor/history.h"
#include "scene/editing_layer.h"

namespace HistoryTests {

using namespace SceneEditor;

// An operation of a kind, a size and a change flag that counts its steps.
class eTestOperation : public History::eOperation {
 public:
  eTestOperation(int operationKind, int64_t size = 0, bool change = true) : size_(size), change_(change) {
    kind = static_cast<int8_t>(operationKind);
  }
  const char* GetName() const override { return "Test"; }
  void Undo() override { ++undone; }
  void Redo() override { ++redone; }
  // A size of 0 falls back to the base class's own figure, which lets the count limit be tested
  // without reaching the size budget.
  int64_t GetSize() const override { return size_ > 0 ? size_ : eOperation::GetSize(); }
  bool CountsAsChange() const override { return change_; }
  void Commit() override { ++committed; }
  void PrepareUndo() override {}
  // The refusal event is sent by the operation itself, with its kind in the first word and its
  // editor mode in the second; the history only sees the false result.
  bool CanApply() override {
    if (refuse) {
      eEvent event;
      event.id = History::kEventRefused;
      event.param = kind;
      event.data = editorMode;
      eEvent::Send(event);
    }
    return !refuse;
  }

  int undone = 0;
  int redone = 0;
  int committed = 0;
  bool refuse = false;

 private:
  int64_t size_;
  bool change_;
};

// Records events 1064 and 1066.
class eHistoryEvents : public eEventable {
 public:
  // Recording starts at construction, so the events of the fixture's own clear are not in the log.
  eHistoryEvents() {
    Subscribe(History::kEventChanged);
    Subscribe(History::kEventRefused);
  }
  void HandleEvent(eEvent& event) override {
    events.push_back({event.id, static_cast<int>(event.param)});
    if (event.id == History::kEventRefused) modes.push_back(static_cast<int>(event.data));
  }
  std::vector<std::pair<int, int>> events;
  std::vector<int> modes;
};

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override { History::Clear(6); }
  void TearDown() override {
    History::Clear(6);
    Scene::SetEditingLayer(0);
  }
  // The operation passes to the history, and the returned pointer is only for looking at it. Once
  // it may have been trimmed or dropped, compare the pointer but do not read through it.
  static eTestOperation* Add(int kind, int64_t size = 0, bool change = true) {
    auto* operation = new eTestOperation(kind, size, change);
    History::Add(operation);
    return operation;
  }
};

TEST_F(HistoryTest, AddingCommitsOnceAndUndoRedoMoveTheCursor) {
  eTestOperation* first = Add(1);
  eTestOperation* second = Add(1);
  EXPECT_EQ(first->committed, 1);
  EXPECT_EQ(History::LastApplied(), second);
  History::Undo();
  EXPECT_EQ(second->undone, 1);
  EXPECT_EQ(History::NextToRedo(), second);
  EXPECT_TRUE(History::IsUndone(second));
  EXPECT_FALSE(History::IsUndone(first));
  History::Redo();
  EXPECT_EQ(second->redone, 1);
  EXPECT_EQ(History::NextToRedo(), nullptr);
  History::Redo();  // at the end: nothing
  EXPECT_EQ(second->redone, 1);
}

}  // namespace HistoryTests

namespace HistoryTests {

TEST_F(HistoryTest, TheCountAndTheBudgetTrimTheOldest) {
  struct eCase {
    const char* what;
    std::vector<int64_t> sizes;  // in adding order; 0 is a small operation
    size_t kept;
  };
  constexpr int64_t kMiB = 1024 * 1024;
  const std::vector<eCase> cases = {
      {"129 operations keep 128", std::vector<int64_t>(129, 0), 128},
      // 7 x 4 MiB = 28 MiB: the oldest go until 20 MiB (5 left).
      {"seven of 4 MiB keep five", std::vector<int64_t>(7, 4 * kMiB), 5},
      {"five of 5 MiB all stay", std::vector<int64_t>(5, 5 * kMiB), 5},
      // 6 x 3 MiB + 1 = 18 MiB + 1 fits: nothing goes.
      {"a total within the budget stays", {3 * kMiB, 3 * kMiB, 3 * kMiB, 3 * kMiB, 3 * kMiB, 3 * kMiB, 1}, 7},
  };
  // The five of 5 MiB total 25 MiB and lose nothing, although the seven are cut down to 20 MiB:
  // the latter figure is not a plain ceiling on every total.
  for (const eCase& c : cases) {
    History::Clear(6);
    std::vector<eTestOperation*> added;
    for (const int64_t size : c.sizes) added.push_back(Add(1, size));
    EXPECT_EQ(History::GetCount(), c.kept) << c.what;
    // The survivors are the newest, so the first one left is found by counting back from the end:
    // 129 added and 128 kept makes it added[1].
    EXPECT_EQ(History::GetOperation(0), added[added.size() - c.kept]) << c.what;
    // Trimming takes the cursor down with the operations removed, so everything left still counts
    // as applied.
    EXPECT_EQ(History::GetCursor(), c.kept) << c.what;
  }
}

TEST_F(HistoryTest, CleanMarksFollowTheSavedPoint) {
  Add(1);
  History::MarkSaved(1);
  EXPECT_TRUE(History::IsClean(1));
  Add(1);
  EXPECT_FALSE(History::IsClean(1));
  History::Undo();
  EXPECT_TRUE(History::IsClean(1)) << "undoing the change after the save";
  History::Redo();
  EXPECT_FALSE(History::IsClean(1));
  // Undo past the save, then a new change: the saved branch is gone.
  History::Undo();
  History::Undo();
  EXPECT_FALSE(History::IsClean(1));
  // Adding at cursor 0 discards both undone operations, and with them the only position that
  // matched the save.
  Add(1);
  EXPECT_FALSE(History::IsClean(1));
  History::Undo();
  // The fixture's clear had made this base clean, but the later save moved the map's mark away
  // from it; a kind has one saved point at a time.
  EXPECT_FALSE(History::IsClean(1)) << "the state before the first operation was not the saved one";
  // The mission's mark is its own.
  EXPECT_TRUE(History::IsClean(2));
  EXPECT_EQ(History::GetCleanFlags(), 4);
  History::MarkSaved(1);
  EXPECT_EQ(History::GetCleanFlags(), 6);
  Add(2);
  // The new mission operation takes away bit 4 and leaves the map's bit 2.
  EXPECT_EQ(History::GetCleanFlags(), 2);
}

TEST_F(HistoryTest, AnEditOutsideTheHistoryKeepsItsKindUncleanUntilSaved) {
  eHistoryEvents log;
  Add(2);
  History::MarkSaved(2);
  // Drops the events of the add and the save, so that only those of the outside edits are
  // compared.
  log.events.clear();
  History::MarkChangedOutside(2);
  History::MarkChangedOutside(2);
  EXPECT_EQ(log.events, (std::vector<std::pair<int, int>>{{1066, 2}})) << "once, when it becomes unclean";
  EXPECT_FALSE(History::IsClean(2));
  EXPECT_TRUE(History::IsClean(1)) << "the map's mark is its own";
  Add(2);
  History::Undo();
  // The cursor is back at the saved position, yet an outside edit cannot be undone; its mark holds
  // until a save or a clear that names the kind.
  EXPECT_FALSE(History::IsClean(2)) << "undoing the recorded change leaves the other one";
  History::MarkSaved(2);
  EXPECT_TRUE(History::IsClean(2));

  History::MarkChangedOutside(2);
  History::Clear(2);
  // Mask 2 vouches for the map only; mask 4 below covers the mission and lifts the mark.
  EXPECT_FALSE(History::IsClean(2)) << "a clear that does not say the mission is clean";
  History::Clear(4);
  EXPECT_TRUE(History::IsClean(2));
}

TEST_F(HistoryTest, ASelectionChangeKeepsTheKindClean) {
  // The map starts clean and the mission does not. The map operation does not count as a change,
  // and the 128 mission operations that follow push it out as the 129th.
  History::Clear(2);
  Add(1, 0, false);
  EXPECT_TRUE(History::IsClean(1));
  // Trimming a trimmed selection as the oldest says nothing of the saved
  // state: the kind stays clean.
  for (size_t i = 0; i < History::kMaxOperations; ++i) Add(2);
  EXPECT_EQ(History::GetCount(), History::kMaxOperations);
  EXPECT_TRUE(History::IsClean(1));
}

TEST_F(HistoryTest, TrimmingTheSavedChangeHandsItsMarkToTheBase) {
  // Neither kind starts clean, so the map can be clean at the end only through the save, whose
  // operation has by then been trimmed away.
  History::Clear(0);
  Add(1);
  History::MarkSaved(1);
  for (size_t i = 0; i < History::kMaxOperations; ++i) Add(2);
  ASSERT_EQ(History::GetCount(), History::kMaxOperations);
  EXPECT_TRUE(History::IsClean(1));
}

TEST_F(HistoryTest, EventsSayWhatChangedAndARefusalMovesNothing) {
  eHistoryEvents log;
  History::Clear(6);
  EXPECT_EQ(log.events, (std::vector<std::pair<int, int>>{{1066, 1}, {1066, 2}}));
  log.events.clear();
  eTestOperation* operation = Add(2);
  History::MarkSaved(2);
  // One event comes from the add and one from the save, both for the mission.
  EXPECT_EQ(log.events, (std::vector<std::pair<int, int>>{{1066, 2}, {1066, 2}}));
  log.events.clear();
  operation->refuse = true;
  operation->editorMode = 1;
  History::Undo();
  // The single event is the operation's own refusal; without a 1066 beside it, listeners are not
  // told of a change that did not happen.
  EXPECT_EQ(log.events, (std::vector<std::pair<int, int>>{{1064, 2}}));
  EXPECT_EQ(log.modes, std::vector<int>{1}) << "the editor mode in the second word";
  EXPECT_EQ(History::GetCursor(), 1u);
  EXPECT_EQ(operation->undone, 0);
  operation->refuse = false;
  log.events.clear();
  History::Undo();
  // The same operation can be undone once it stops refusing, so a refusal leaves the history
  // usable.
  EXPECT_EQ(log.events, (std::vector<std::pair<int, int>>{{1066, 2}}));
}

}  // namespace HistoryTests
