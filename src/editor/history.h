// The undo history: the editor's one, program-wide list of undoable
// operations. Editing code makes an operation as it changes the scene (a land
// stroke, spawning, deleting, moving or re-configuring entities, changing the
// entity selection) and hands it to Add, which takes ownership, commits it and
// appends it; Undo and Redo step the cursor one operation at a time and put
// back the camera view that belonged to each step.
//
// Operations carry a kind, the editing layer they were made in (1 the map, 2
// the mission). Per kind the history answers whether the layer is unchanged
// since it was saved (IsClean): the latest applied operation of the kind that
// counts as a change carries the saved mark, or, with none applied, the base
// clean bit of the kind does. MarkSaved moves that saved point; trimming the
// oldest operations copies a dropped change's mark into the base bit.
//
// The list keeps at most 128 operations and, while their summed sizes exceed
// the 20 MiB budget, drops the oldest down to no fewer than 5. Every change
// sends event 1066 (the kind in param) at once, so the editor page refreshes
// its titles before the next input; a refused step (CanApply false) sends
// 1064 (kind in param, editor mode in data) from the operation and moves
// nothing.
//
// Some edits are not in the history (the mission's zones): MarkChangedOutside
// makes the kind unclean until it is saved or the history cleared as clean,
// whatever is undone meanwhile, so that leaving asks to save them too.
//
// The scene manager's "Editor::eUndo::ClearModified" (after a map or mission
// file was written) is bound to MarkSaved of kind 1 or 2.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/camera_state.h"

class eEntity;

namespace SceneEditor::History {

// Events of the history.
inline constexpr int kEventChanged = 1066;
inline constexpr int kEventRefused = 1064;
// The list's limits.
inline constexpr size_t kMaxOperations = 128;
inline constexpr size_t kMinOperations = 5;
inline constexpr int64_t kBudget = 0x1400000;
// The kinds (the editing layers).
inline constexpr int kKindMap = 1;
inline constexpr int kKindMission = 2;

class eOperation {
 public:
  eOperation() = default;
  virtual ~eOperation() = default;
  eOperation(const eOperation&) = delete;
  eOperation& operator=(const eOperation&) = delete;

  virtual const char* GetName() const = 0;
  // Whether the current editing mode can apply the operation; a refusal sends
  // event 1064 with the kind and the editor mode.
  virtual bool CanApply() { return true; }
  virtual void Undo() = 0;
  virtual void Redo() = 0;
  // An entity the scene spawned as a consequence of this operation.
  virtual void AddAffected(eEntity* entity) { (void)entity; }
  // Bytes, for the budget: 88 and the description.
  virtual int64_t GetSize() const { return 88 + static_cast<int64_t>(description.size()); }
  // False for operations that change nothing saved (the selection).
  virtual bool CountsAsChange() const { return true; }
  // Once, when the history takes the operation.
  virtual void Commit() = 0;
  // Before every Undo.
  virtual void PrepareUndo() = 0;

  bool savedMark = false;
  std::string description;
  eCameraState beforeCamera;
  eCameraState afterCamera;
  int8_t kind = -1;
  uint8_t editorMode = 0;
};

// Takes ownership, commits and appends; the redo branch is discarded.
void Add(eOperation* operation);
void Add(std::unique_ptr<eOperation> operation);
void Undo();
void Redo();
// Deletes every operation; the base clean flags become the argument (bit 1
// the map, bit 2 the mission), and a kind given clean forgets its edits
// outside the history; event 1066 with 1, then with 2.
void Clear(uint8_t cleanFlags);
// The current state of the kind is its saved state.
void MarkSaved(int kind);
// The kind was changed by an edit the history does not record; event 1066
// (the kind in param) when it was clean of such edits before.
void MarkChangedOutside(int kind);
bool IsClean(int kind);
// Bit 1 (2) IsClean(1), bit 2 (4) IsClean(2).
uint8_t GetCleanFlags();
// Whether the operation is at or after the cursor.
bool IsUndone(const eOperation* operation);
eOperation* LastApplied();
eOperation* NextToRedo();
int64_t TotalSize();
// While nothing is being undone or redone and some operation is applied,
// the entity is handed to the last applied one.
void OnEntitySpawned(eEntity* entity);

// For the history dialog and tests: the operations, oldest first.
size_t GetCount();
eOperation* GetOperation(size_t index);
size_t GetCursor();
bool IsApplying();

}  // namespace SceneEditor::History
