#include "editor/history.h"

#include <deque>

#include "core/eventable.h"
#include "core/service.h"
#include "gui/cursors.h"
#include "scene/files/scene_manager.h"

namespace SceneEditor::History {

namespace {

struct eHistoryState {
  // Trimming takes the oldest off the front once the list is full, at every
  // add: a deque does that without moving the rest.
  std::deque<std::unique_ptr<eOperation>> operations;
  // Each operation's size as last asked, and their sum: an operation's size
  // changes only when the history calls it (commit, the first undo, redo,
  // an affected entity), so the budget is kept without asking all of them
  // on every add.
  std::deque<int64_t> sizes;
  int64_t total = 0;
  size_t cursor = 0;
  uint8_t baseClean = 0;
  // Kinds changed by edits the history does not record, since last saved.
  uint8_t changedOutside = 0;
  bool applying = false;
};

eHistoryState& HistoryState() {
  static eHistoryState state;
  return state;
}

void SendChanged(int kind) {
  eEvent event;
  event.id = kEventChanged;
  event.param = kind;
  eEvent::Send(event);
}

uint8_t KindBit(int kind) { return kind >= 0 && kind < 8 ? static_cast<uint8_t>(1u << kind) : 0; }

// The latest applied operation of the kind that counts as a change.
eOperation* LatestChange(int kind) {
  eHistoryState& state = HistoryState();
  for (size_t i = state.cursor; i > 0; --i) {
    eOperation* operation = state.operations[i - 1].get();
    if (operation->kind == kind && operation->CountsAsChange()) return operation;
  }
  return nullptr;
}

// Asks the operation at the index its size again.
void Resize(size_t index) {
  eHistoryState& state = HistoryState();
  const int64_t size = state.operations[index]->GetSize();
  state.total += size - state.sizes[index];
  state.sizes[index] = size;
}

// Drops the operations from the index to the end.
void CutFrom(size_t index) {
  eHistoryState& state = HistoryState();
  for (size_t i = index; i < state.sizes.size(); ++i) state.total -= state.sizes[i];
  state.operations.erase(state.operations.begin() + static_cast<std::ptrdiff_t>(index), state.operations.end());
  state.sizes.erase(state.sizes.begin() + static_cast<std::ptrdiff_t>(index), state.sizes.end());
}

void Trim() {
  eHistoryState& state = HistoryState();
  size_t dropped = 0;
  while (state.operations.size() - dropped > kMaxOperations ||
         (state.total > kBudget && state.operations.size() - dropped > kMinOperations)) {
    eOperation* oldest = state.operations[dropped].get();
    // A trimmed selection change says nothing of the saved state: only a
    // change hands its mark on to the base bit.
    if (oldest->CountsAsChange()) {
      const uint8_t bit = KindBit(oldest->kind);
      state.baseClean = oldest->savedMark ? (state.baseClean | bit) : (state.baseClean & ~bit);
    }
    state.total -= state.sizes[dropped];
    ++dropped;
  }
  state.operations.erase(state.operations.begin(), state.operations.begin() + static_cast<std::ptrdiff_t>(dropped));
  state.sizes.erase(state.sizes.begin(), state.sizes.begin() + static_cast<std::ptrdiff_t>(dropped));
}

// The scene manager marks a level saved once its file was written: 0 the
// map, 1 the mission.
const Core::tBinding<void(int32_t)> g_clearModified(Scene::ManagerCalls().clearModified,
                                                    [](int32_t which) { MarkSaved(which + 1); });

}  // namespace

void Add(eOperation* operation) { Add(std::unique_ptr<eOperation>(operation)); }

void Add(std::unique_ptr<eOperation> operation) {
  if (!operation) return;
  eHistoryState& state = HistoryState();
  const int kind = operation->kind;
  {
    const GUI::eBusyCursor busy;
    CutFrom(state.cursor);
    if (!state.operations.empty()) operation->beforeCamera = state.operations.back()->afterCamera;
    operation->afterCamera.Capture();
    operation->Commit();
    state.operations.push_back(std::move(operation));
    state.sizes.push_back(0);
    Resize(state.operations.size() - 1);
    Trim();
    state.cursor = state.operations.size();
  }
  SendChanged(kind);
}

void Undo() {
  eHistoryState& state = HistoryState();
  if (state.cursor == 0) return;
  eOperation* operation = state.operations[state.cursor - 1].get();
  if (!operation->CanApply()) return;
  {
    const GUI::eBusyCursor busy;
    state.applying = true;
    --state.cursor;
    operation->beforeCamera.Apply(false);
    operation->PrepareUndo();
    operation->Undo();
    Resize(state.cursor);
    state.applying = false;
  }
  SendChanged(operation->kind);
}

void Redo() {
  eHistoryState& state = HistoryState();
  if (state.cursor >= state.operations.size()) return;
  eOperation* operation = state.operations[state.cursor].get();
  if (!operation->CanApply()) return;
  {
    const GUI::eBusyCursor busy;
    state.applying = true;
    operation->afterCamera.Apply(false);
    operation->Redo();
    Resize(state.cursor);
    state.applying = false;
  }
  ++state.cursor;
  SendChanged(operation->kind);
}

void Clear(uint8_t cleanFlags) {
  eHistoryState& state = HistoryState();
  CutFrom(0);
  state.cursor = 0;
  state.baseClean = cleanFlags;
  state.changedOutside &= static_cast<uint8_t>(~cleanFlags);
  SendChanged(kKindMap);
  SendChanged(kKindMission);
}

void MarkSaved(int kind) {
  eHistoryState& state = HistoryState();
  const uint8_t bit = KindBit(kind);
  state.baseClean &= ~bit;
  state.changedOutside &= static_cast<uint8_t>(~bit);
  for (const auto& operation : state.operations) {
    if (operation->kind == kind) operation->savedMark = false;
  }
  if (eOperation* latest = LatestChange(kind)) {
    latest->savedMark = true;
  } else {
    state.baseClean |= bit;
  }
  SendChanged(kind);
}

void MarkChangedOutside(int kind) {
  eHistoryState& state = HistoryState();
  const uint8_t bit = KindBit(kind);
  if ((state.changedOutside & bit) != 0) return;
  state.changedOutside |= bit;
  SendChanged(kind);
}

bool IsClean(int kind) {
  if ((HistoryState().changedOutside & KindBit(kind)) != 0) return false;
  if (const eOperation* latest = LatestChange(kind)) return latest->savedMark;
  return (HistoryState().baseClean & KindBit(kind)) != 0;
}

uint8_t GetCleanFlags() { return static_cast<uint8_t>((IsClean(kKindMap) ? 2 : 0) | (IsClean(kKindMission) ? 4 : 0)); }

bool IsUndone(const eOperation* operation) {
  const eHistoryState& state = HistoryState();
  for (size_t i = state.cursor; i < state.operations.size(); ++i) {
    if (state.operations[i].get() == operation) return true;
  }
  return false;
}

eOperation* LastApplied() {
  const eHistoryState& state = HistoryState();
  return state.cursor > 0 ? state.operations[state.cursor - 1].get() : nullptr;
}

eOperation* NextToRedo() {
  const eHistoryState& state = HistoryState();
  return state.cursor < state.operations.size() ? state.operations[state.cursor].get() : nullptr;
}

int64_t TotalSize() { return HistoryState().total; }

void OnEntitySpawned(eEntity* entity) {
  eHistoryState& state = HistoryState();
  if (state.applying || state.cursor == 0) return;
  state.operations[state.cursor - 1]->AddAffected(entity);
  Resize(state.cursor - 1);
}

size_t GetCount() { return HistoryState().operations.size(); }

eOperation* GetOperation(size_t index) {
  const eHistoryState& state = HistoryState();
  return index < state.operations.size() ? state.operations[index].get() : nullptr;
}

size_t GetCursor() { return HistoryState().cursor; }

bool IsApplying() { return HistoryState().applying; }

}  // namespace SceneEditor::History
