#include "editor/land/land_operation.h"

#include <algorithm>
#include <limits>
#include <string>

#include "core/console.h"
#include "core/eventable.h"
#include "editor/control/scene_control.h"
#include "editor/land/land_context.h"
#include "editor/land/land_editor.h"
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

Core::eConsoleVariable s_undoStream("ed_undoStream", 1);

constexpr const char* kNoGrass = "CLEAR";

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
  if (guess < static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    std::string bytes(guess, '\0');
    IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(guess), 0);
    stream.SetFlags(IO::eStream::ModeWrite);
    mesh.WriteSnapshot(stream);
    if (stream.Flush() && !stream.HasFlags(IO::eStream::PastEnd)) {
      bytes.resize(static_cast<size_t>(stream.GetLength()));
      return bytes;
    }
  }
  IO::eMemoryStream stream(512);
  mesh.WriteSnapshot(stream);
  return StreamBytes(stream);
}

Scene::Grass::eManager* LandGrass() {
  const eLandContext& land = LandContext();
  return land.grassExtender ? land.grassExtender->GetGrass() : nullptr;
}

}  // namespace

bool eLandSnapshot::IsEmpty() const { return meshData.empty() && !meshCopy && !heights && grassData.empty(); }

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
      std::string bytes = meshData;
      IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
      stream.Seek(4);
      mesh->RestoreSnapshot(stream);
      mesh->changes.rebuilt = true;
    }
  }
  if (heights) {
    if (eHeightmap* target = land.GetHeightmap()) {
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
  if (Scene::Grass::eManager* grass = LandGrass()) {
    if (grassData == kNoGrass) {
      grass->Clear();
    } else if (!grassData.empty()) {
      std::string bytes = grassData;
      IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
      grass->Load(stream);
    } else if (grass->GetWidth() > 0) {
      grass->UpdateArea(grass->GetGrid());
    }
  }
  if (auto* editor = dynamic_cast<eLandEditor*>(eSceneControl::Get(eLandEditor::kModeName))) {
    editor->RaiseUpdate(eLandEditor::kAllTools, eLandEditor::kCodeUndone);
  }
}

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
  before_.Apply();
  // The land now differs from whatever was saved since the stroke: the
  // kinds it changes are changed again, as a redo's are (the flags the
  // stroke found are kept as well).
  LandContext().changedFlags |= savedFlags_ | static_cast<uint32_t>(kinds_);
}

void eOperationLand::Redo() {
  after_.Apply();
  LandContext().changedFlags |= static_cast<uint32_t>(kinds_);
}

int64_t eOperationLand::GetSize() const { return after_.GetSize() + before_.GetSize() + eOperation::GetSize(); }

void eOperationLand::Commit() {
  before_ = eLandSnapshot();
  before_.Take(kinds_);
  savedFlags_ = LandContext().changedFlags;
  LandContext().changedFlags |= static_cast<uint32_t>(kinds_);
}

void eOperationLand::PrepareUndo() {
  if (after_.IsEmpty()) after_.Take(kinds_);
}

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
