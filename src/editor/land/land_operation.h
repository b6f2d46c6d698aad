// The undoable land operation: one per brush stroke. Its before snapshot is
// taken when the history takes it (the stroke's start), its after snapshot
// at the first undo, so a stroke that is never undone costs one snapshot.
// Snapshots hold only what the stroke's tool changes (1 the mesh, 2 the
// heights, 4 the grass): the mesh as the big mesh's own undo snapshot (no
// compaction, so faces and vertices keep their numbers under the tools) or,
// with `ed_undoStream` 0, as a mesh copy; the land heightmap as a copy; the
// grass grid as its file form, or "CLEAR" when there was none.
//
// Undo and redo both mark the kinds the stroke changes as changed: either
// makes the land differ from what a save since may have written.
//
// Undo and redo apply only while the terrain editing mode is current;
// otherwise the history hears 1064 (the map, its land mode) and keeps the
// operation.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/counted_ref.h"
#include "editor/history.h"

class eBigMesh;
class eHeightmap;

namespace SceneEditor::History {

struct eLandSnapshot {
  std::string meshData;
  tRef<eBigMesh> meshCopy;
  tRef<eHeightmap> heights;
  std::string grassData;

  bool IsEmpty() const;
  int64_t GetSize() const;
  // Takes what the kinds name from the bound land.
  void Take(int32_t kinds);
  // Gives it back, then tells the tool bars (code 3).
  void Apply() const;
};

class eOperationLand : public eOperation {
 public:
  const char* GetName() const override { return "Land"; }
  bool CanApply() override;
  void Undo() override;
  void Redo() override;
  int64_t GetSize() const override;
  void Commit() override;
  void PrepareUndo() override;

  // The stroke's change kinds; the operation belongs to the map's land mode
  // and its text names what changed.
  void SetKinds(int32_t kinds);

  const eLandSnapshot& GetBefore() const { return before_; }
  const eLandSnapshot& GetAfter() const { return after_; }

 private:
  eLandSnapshot before_;
  eLandSnapshot after_;
  int32_t kinds_ = 0;
  uint32_t savedFlags_ = 0;
};

}  // namespace SceneEditor::History
