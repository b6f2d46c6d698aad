/*
 * Keeps what a land stroke needs for undo and redo, either as whole copies of the land or as only
 * the regions the stroke touched. Commit records the state before the stroke, the Touch methods
 * add regions while it runs, and PrepareUndo captures the state after it, so it must run before
 * Undo changes the land. Undo and Redo then write one of the two states back into the shared land
 * context, mark the stroke's kinds as changed and tell the land bars. In the regional form the
 * snapshots carry grass only; mesh and heights live in the region.
 */
#include "editor/land/land_operation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/eventable.h"
#include "editor/control/scene_control.h"
#include "editor/land/land_context.h"
#include "editor/land/land_editor.h"
#include "entity/game_entity/game_entity.h"
#include "entity/land/grass_extender.h"
#include "entity/placement/placement_collection.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "platform/counted_ref.h"
#include "scene/grass/grass.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/territory.h"
#include "view/big_mesh/big_mesh.h"

namespace SceneEditor::History {

namespace {

// Nonzero keeps the mesh as serialized bytes, zero as a cloned mesh. Take reads it each time,
// while Apply goes by whichever member is filled, so snapshots made under either setting can be
// applied after a change.
Core::eConsoleVariable s_undoStream("ed_undoStream", 1);

// Stands in the grass bytes when there was no grass at all. Empty bytes mean something else: that
// grass was not part of the snapshot.
constexpr const char* kNoGrass = "CLEAR";

// The length is passed explicitly because the data is binary and may hold zero bytes.
std::string StreamBytes(const IO::eMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), static_cast<size_t>(stream.GetLength()));
}

// The mesh's undo snapshot. A stroke takes one of the whole mesh at its
// start, so it is written once, straight into the bytes kept: a buffer of
// the size the snapshot should take (its vertices, indices and face words,
// with room for the sub-mesh records). Should the records need more, the
// snapshot is written again into a stream that grows.
std::string MeshSnapshotBytes(const eBigMesh& mesh) {
  constexpr size_t kRecordRoom = 1024;
  const size_t guess = 256 + mesh.vertexCopy.size() + 4 * mesh.indexList.size() + 2 * mesh.grid.faceWords.size() +
                       kRecordRoom * mesh.subMeshes.size();
  // The buffer stream takes its size as a 32-bit integer, so a larger guess goes straight to the
  // growing stream.
  if (guess < static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    std::string bytes(guess, '\0');
    IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(guess), 0);
    stream.SetFlags(IO::eStream::ModeWrite);
    mesh.WriteSnapshot(stream);
    // A snapshot that ran past the buffer's end is incomplete and is dropped; one that fits is cut
    // to the length really written.
    if (stream.Flush() && !stream.HasFlags(IO::eStream::PastEnd)) {
      bytes.resize(static_cast<size_t>(stream.GetLength()));
      return bytes;
    }
  }
  IO::eMemoryStream stream(512);
  mesh.WriteSnapshot(stream);
  return StreamBytes(stream);
}

void RaiseLandUndone() {
  if (auto* editor = dynamic_cast<eLandEditor*>(eSceneControl::Get(eLandEditor::kModeName))) {
    editor->RaiseUpdate(eLandEditor::kAllTools, eLandEditor::kCodeUndone);
  }
}

Scene::Grass::eManager* LandGrass() {
  const eLandContext& land = LandContext();
  return land.grassExtender ? land.grassExtender->GetGrass() : nullptr;
}

}  // namespace

// PrepareUndo reads this as "not taken yet", so a filled snapshot is not overwritten by a later
// call.
bool eLandSnapshot::IsEmpty() const { return meshData.empty() && !meshCopy && !heights && grassData.empty(); }

// An estimate from the bulk data. Heights count four bytes a cell over every level: a single level
// of 100 by 50 cells adds 20000.
int64_t eLandSnapshot::GetSize() const {
  int64_t size = static_cast<int64_t>(meshData.size() + grassData.size());
  if (meshCopy) {
    size += static_cast<int64_t>(meshCopy->vertexCopy.size()) + 4 * static_cast<int64_t>(meshCopy->indexList.size());
  }
  if (heights) {
    for (int level = 0; level < heights->GetLevelCount(); ++level) {
      const auto& grid = heights->GetLevel(level).grid;
      size += 4 * static_cast<int64_t>(grid.Width()) * grid.Height();
    }
  }
  return size;
}

// Fills just the members of the kinds asked for and leaves the others as they were, so a reused
// snapshot has to be reset first, as Commit does.
void eLandSnapshot::Take(int32_t kinds) {
  const eLandContext& land = LandContext();
  if ((kinds & eLandContext::kChangedMesh) && land.bigMesh) {
    const eBigMesh& mesh = *land.bigMesh;
    if (s_undoStream.GetInt() != 0) {
      meshData = MeshSnapshotBytes(mesh);
    } else {
      meshCopy = mesh.Clone();
    }
  }
  if (kinds & eLandContext::kChangedHeights) {
    if (const eHeightmap* source = land.GetHeightmap()) {
      heights = tRef<eHeightmap>(new eHeightmap(), kAdoptRef);
      heights->Assign(*source);
    }
  }
  if (kinds & eLandContext::kChangedGrass) {
    if (const Scene::Grass::eManager* grass = LandGrass()) {
      IO::eMemoryStream stream(256);
      grass->Save(stream);
      grassData = StreamBytes(stream);
    } else {
      grassData = kNoGrass;
    }
  }
}

void eLandSnapshot::Apply() const {
  const eLandContext& land = LandContext();
  if (eBigMesh* mesh = land.bigMesh) {
    if (meshCopy) {
      mesh->Assign(*meshCopy);
      mesh->changes.rebuilt = true;
    }
    if (!meshData.empty()) {
      // The stream wants a writable buffer while this method is const, so it reads from a copy
      // that must outlive it.
      std::string bytes = meshData;
      IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
      // Restoring starts at byte 4 of what WriteSnapshot wrote, not at its beginning.
      stream.Seek(4);
      mesh->RestoreSnapshot(stream);
      mesh->changes.rebuilt = true;
    }
  }
  if (heights) {
    if (eHeightmap* target = land.GetHeightmap()) {
      // What stands on the land is collected before the heights change and put back once the
      // territory is rebuilt on them. The mesh has been restored by then, so its bounds are those
      // of the land coming back.
      Entity::ePlacementCollection standing;
      if (land.bigMesh) {
        const Box3& box = land.bigMesh->bounds;
        standing.Collect(Box2(Vec2(box.min.x, box.min.y), Vec2(box.max.x, box.max.y)));
      }
      target->Assign(*heights);
      if (eTerritory* territory = Scene::GetCurrentTerritory()) territory->Rebuild();
      standing.Restore();
    }
  }
  ApplyGrass(nullptr);
  RaiseLandUndone();
}

// Three cases: the no-grass mark clears the grass, saved bytes replace it whole, and empty bytes
// leave it in place but update its cells on the present ground. The area limits only the last
// case; null means the whole grid.
void eLandSnapshot::ApplyGrass(const Box2* area) const {
  Scene::Grass::eManager* grass = LandGrass();
  if (!grass) return;
  if (grassData == kNoGrass) {
    grass->Clear();
  } else if (!grassData.empty()) {
    std::string bytes = grassData;
    IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    grass->Load(stream);
  } else if (grass->GetWidth() > 0) {
    // The grass stands on the ground again where it came back.
    Scene::Grass::eCellRect cells = grass->GetGrid();
    if (area) {
      const float size = grass->GetCellSize();
      const Scene::Grass::eCellRect whole = cells;
      // The clamp comes before the cast because converting a float outside the integer range is
      // undefined.
      const auto cell = [size](float v) { return static_cast<int32_t>(std::clamp(std::floor(v / size), -1e9f, 1e9f)); };
      cells.x0 = std::max(whole.x0, cell(area->min.x));
      cells.y0 = std::max(whole.y0, cell(area->min.y));
      // The upper bounds are exclusive, hence the added one. With cells of size 10, an area from x
      // 12 to 37 gives x0 = 1 and x1 = 4, so cells 1 to 3 are updated, within the grid's own
      // limits.
      cells.x1 = std::min(whole.x1, cell(area->max.x) + 1);
      cells.y1 = std::min(whole.y1, cell(area->max.y) + 1);
      if (cells.x0 >= cells.x1 || cells.y0 >= cells.y1) return;
    }
    grass->UpdateArea(cells);
  }
}

// Land operations apply only while the land mode is current. Otherwise an event carrying the
// operation's kind and editor mode reports the refusal.
bool eOperationLand::CanApply() {
  eSceneControl* current = eSceneControl::Current();
  if (current && current == eSceneControl::Get(eLandEditor::kModeName)) return true;
  eEvent event;
  event.id = kEventRefused;
  event.param = kind;
  event.data = editorMode;
  eEvent::Send(event);
  return false;
}

void eOperationLand::Undo() {
  if (regional_) {
    ApplyRegion(region_.GetBefore(), before_);
  } else {
    before_.Apply();
  }
  // The land now differs from whatever was saved since the stroke: the
  // kinds it changes are changed again, as a redo's are (the flags the
  // stroke found are kept as well).
  LandContext().changedFlags |= savedFlags_ | static_cast<uint32_t>(kinds_);
}

// Relies on the after state that PrepareUndo captured; nothing else fills it.
void eOperationLand::Redo() {
  if (regional_) {
    ApplyRegion(regionAfter_, after_);
  } else {
    after_.Apply();
  }
  LandContext().changedFlags |= static_cast<uint32_t>(kinds_);
}

int64_t eOperationLand::GetSize() const {
  return after_.GetSize() + before_.GetSize() + region_.GetSize() + regionAfter_.GetSize() + eOperation::GetSize();
}

// The flags are saved before the stroke's own kinds are added, so that Undo can tell what was
// already changed. The kinds must have been set by now.
void eOperationLand::Commit() {
  const eLandContext& land = LandContext();
  before_ = eLandSnapshot();
  if (regional_) {
    // The mesh and heights as the stroke touches them; the grass whole.
    region_.Begin(land.bigMesh, land.GetHeightmap());
    before_.Take(kinds_ & eLandContext::kChangedGrass);
  } else {
    before_.Take(kinds_);
  }
  savedFlags_ = land.changedFlags;
  LandContext().changedFlags |= static_cast<uint32_t>(kinds_);
}

void eOperationLand::PrepareUndo() {
  // The stroke ends before it is undone: what it still does belongs to it.
  if (auto* editor = dynamic_cast<eLandEditor*>(eSceneControl::Get(eLandEditor::kModeName));
      editor && editor->GetDragState() != 0) {
    editor->EndStroke();
  }
  if (regional_) {
    region_.End();
    // Read once only, while the land still holds the stroke's result; later calls keep that first
    // reading.
    if (!hasRegionAfter_ && LandContext().bigMesh) {
      region_.Read(*LandContext().bigMesh, LandContext().GetHeightmap(), regionAfter_);
      hasRegionAfter_ = true;
    }
    if (after_.IsEmpty()) after_.Take(kinds_ & eLandContext::kChangedGrass);
    return;
  }
  if (after_.IsEmpty()) after_.Take(kinds_);
}

// Has to come before the brush writes in the area, since the region's earlier contents are what
// Undo puts back. Does nothing when whole snapshots are kept or the stroke does not change the
// mesh.
void eOperationLand::TouchMesh(const Box2& area) {
  if (!regional_ || !(kinds_ & eLandContext::kChangedMesh) || !LandContext().bigMesh) return;
  region_.AddMesh(*LandContext().bigMesh, area);
}

// Null when vertices need no recording, so callers must check. The recorder is a member of this
// operation and lives no longer than it.
eLandRegion* eOperationLand::GetVertexRecorder() {
  return regional_ && (kinds_ & eLandContext::kChangedMesh) ? &region_ : nullptr;
}

void eOperationLand::TouchHeights(tPoint2<int> low, tPoint2<int> high) {
  if (!regional_ || !(kinds_ & eLandContext::kChangedHeights)) return;
  if (const eHeightmap* heights = LandContext().GetHeightmap()) region_.AddHeights(*heights, low, high);
}

void eOperationLand::EndStroke() {
  if (regional_) region_.End();
}

// Shared by Undo and Redo, which differ only in the bytes and grass passed. Mesh and heights are
// checked separately, so a changed layout of one does not keep the other from coming back.
void eOperationLand::ApplyRegion(const eLandRegion::eBytes& bytes, const eLandSnapshot& grass) {
  const eLandContext& land = LandContext();
  eHeightmap* heights = land.GetHeightmap();
  if (land.bigMesh && region_.HasMesh()) {
    if (region_.MatchesMesh(*land.bigMesh)) {
      region_.WriteMesh(*land.bigMesh, bytes);
    } else {
      ERROR_WARNING_FMT(eFormat("The land mesh changed its layout since the stroke: its mesh is not restored"));
    }
  }
  Box2 world(Vec2(0.0f, 0.0f), Vec2(0.0f, 0.0f));
  bool heightsBack = false;
  tPoint2<int> low;
  tPoint2<int> high;
  if (heights && land.landEntity && region_.GetHeightCells(low, high)) {
    if (!region_.MatchesHeights(*heights)) {
      ERROR_WARNING_FMT(eFormat("The land heightmap changed its grid since the stroke: its heights are not restored"));
    } else {
      // The cells' world box (the land heightmap placed by the land entity).
      const eHeightmap::eLevel& level = heights->GetLevel(0);
      const float size = static_cast<float>(level.cellSize);
      const Mat34& placement = land.landEntity->GetWorldMatrix();
      // Starts inside out so that the first corner sets both ends.
      world = Box2(Vec2(1e30f, 1e30f), Vec2(-1e30f, -1e30f));
      for (int corner = 0; corner < 4; ++corner) {
        // The high cell is inclusive, so its far edge is one further: cells 3 to 5 of size 10 with
        // no offset span 30 to 60. All four corners are transformed because the placement may turn
        // the box.
        const float x = static_cast<float>((corner & 1) ? high.x + 1 : low.x) * size - heights->offset.x;
        const float y = static_cast<float>((corner & 2) ? high.y + 1 : low.y) * size - heights->offset.y;
        Vec3 at;
        TransformPoint(at, Vec3(x, y, 0.0f), placement);
        world.min = Vec2(std::min(world.min.x, at.x), std::min(world.min.y, at.y));
        world.max = Vec2(std::max(world.max.x, at.x), std::max(world.max.y, at.y));
      }
      Entity::ePlacementCollection standing;
      standing.Collect(world);
      region_.WriteHeights(*heights, bytes);
      heights->ClearLevels(false);
      if (eTerritory* territory = Scene::GetCurrentTerritory()) {
        const auto out = [](float v) { return static_cast<int32_t>(v > 0.0f ? std::ceil(v) : std::floor(v)); };
        territory->RestoreArea(Rect(out(world.min.x), out(world.min.y), out(world.max.x), out(world.max.y)));
        if (eHeightmap* ground = territory->GetHeightmap()) ground->ClearLevels(false);
      }
      standing.Restore();
      heightsBack = true;
    }
  }
  // The grass kept whole comes back; otherwise it stands on the heights
  // that came back.
  if (!grass.grassData.empty()) {
    grass.ApplyGrass(nullptr);
  } else if (heightsBack) {
    // The grass bytes are empty here, so this only updates the grass cells over the restored
    // heights.
    grass.ApplyGrass(&world);
  }
  RaiseLandUndone();
}

// Appends to the description, so a second call would add the names again. Mesh and heights
// together add ": mesh height ".
void eOperationLand::SetKinds(int32_t kinds) {
  kinds_ = kinds;
  kind = 1;
  editorMode = 1;
  description += ": ";
  if (kinds & eLandContext::kChangedMesh) description += "mesh ";
  if (kinds & eLandContext::kChangedHeights) description += "height ";
  if (kinds & eLandContext::kChangedGrass) description += "grass ";
}

}  // namespace SceneEditor::History
