// The undoable land operation: one per brush stroke. What the stroke's tool
// changes (1 the mesh, 2 the heights, 4 the grass) is kept in one of two
// ways:
// - regional (a tool whose strokes change only what lies under the brush,
//   eLandEditorTool::ChangesWithinBrush): the stroke records, before each
//   change, the places it writes (eLandRegion: mesh cells, heightmap tiles),
//   whose bytes are taken then; the same places are read again at the first
//   undo. A stroke costs the history, and its undo and redo, what it
//   touched;
// - whole (strokes that add or remove faces, vertices or materials, a fill,
//   a grid that grows): the before snapshot is taken when the history takes
//   the operation (the stroke's start), the after snapshot at the first
//   undo: the mesh as the big mesh's own undo snapshot (no compaction, so
//   faces and vertices keep their numbers under the tools) or, with
//   `ed_undoStream` 0, as a mesh copy; the land heightmap as a copy.
// The grass is kept whole either way: its grid in its file form, or "CLEAR"
// when there was none.
//
// Undo and redo both mark the kinds the stroke changes as changed: either
// makes the land differ from what a save since may have written. An undo
// asked for while the stroke still runs ends the stroke first.
//
// Undo and redo apply only while the terrain editing mode is current;
// otherwise the history hears 1064 (the map, its land mode) and keeps the
// operation.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/rect.h"
#include "editor/history.h"
#include "editor/land/land_region.h"
#include "math/box2.h"
#include "platform/counted_ref.h"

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
  // Gives it back (the grass follows restored heights), then tells the tool
  // bars (code 3).
  void Apply() const;
  // The grass part alone; without a grass part the grass of the world box
  // (none: all of it) is built again over the ground.
  void ApplyGrass(const Box2* area) const;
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
  // Whether the mesh and heights are kept as the places the stroke touches
  // (before the history takes the operation).
  void SetRegional(bool regional) { regional_ = regional; }
  bool IsRegional() const { return regional_; }
  // While the stroke runs, the places its next change writes: the mesh
  // cells of an area (mesh frame) and the land heightmap's level-0 cells
  // from low to high. Nothing for a whole operation or a kind the stroke
  // does not change.
  void TouchMesh(const Box2& area);
  void TouchHeights(tPoint2<int> low, tPoint2<int> high);
  // Where a tool that reports each vertex before it writes it records it
  // (eLandRegion::AddVertex), or null when nothing of the mesh is recorded.
  eLandRegion* GetVertexRecorder();
  // The stroke ended: nothing more is recorded.
  void EndStroke();

  const eLandSnapshot& GetBefore() const { return before_; }
  const eLandSnapshot& GetAfter() const { return after_; }
  const eLandRegion& GetRegion() const { return region_; }

 private:
  // The region's bytes back into the bound land, then the grass snapshot.
  void ApplyRegion(const eLandRegion::eBytes& bytes, const eLandSnapshot& grass);

  eLandSnapshot before_;
  eLandSnapshot after_;
  eLandRegion region_;
  eLandRegion::eBytes regionAfter_;
  bool hasRegionAfter_ = false;
  bool regional_ = false;
  int32_t kinds_ = 0;
  uint32_t savedFlags_ = 0;
};

}  // namespace SceneEditor::History
