#include "editor/history.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/eventable.h"
#include "editor/editing_layer.h"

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
  int64_t GetSize() const override { return size_ > 0 ? size_ : eOperation::GetSize(); }
  bool CountsAsChange() const override { return change_; }
  void Commit() override { ++committed; }
  void PrepareUndo() override {}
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
  eHistoryEvents() {
    Subscribe(History::kEventChanged);
    Subscribe(History::kEventRefused);
  }
  void HandleEvent(eEvent& event) override { events.push_back({event.id, static_cast<int>(event.param)}); }
  std::vector<std::pair<int, int>> events;
};

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override { History::Clear(6); }
  void TearDown() override {
    History::Clear(6);
    SetEditingLayer(0);
  }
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
