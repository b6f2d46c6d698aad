/*
 * Keeps the storages, debug meshes and particle manager in function-local statics built on first
 * use, so start-up code elsewhere can reach them in any order. The containers are never deleted;
 * the mesh and manager slots are emptied by assigning null instead. Entity code reaches the
 * storages through a binding made at start-up.
 */
#include "scene/scene_storage.h"

#include <array>

#include "entity/services.h"
#include "geometry/spatial_storage.h"
#include "view/line_mesh.h"
#include "view/particle/particle_manager.h"

namespace Scene {

namespace {

struct eLineMeshSpec {
  int32_t capacity;
  int32_t layer;
};
// The position here is the index GetDebugLineMesh takes; its bound of 3 and the slot array's size
// must change with this list.
constexpr std::array<eLineMeshSpec, 3> kDebugLineMeshes{{{32000, -1}, {1, 18}, {10000, 20}}};

std::array<tRef<eLineMesh>, 3>& DebugLineMeshes() {
  static auto* meshes = new std::array<tRef<eLineMesh>, 3>;
  return *meshes;
}

float g_azimuth = 0.0f;

tRef<eParticleManager>& ParticleManagerSlot() {
  static auto* slot = new tRef<eParticleManager>;
  return *slot;
}

// The entities' zone kinds: 1 areas (storage 0), 2 obstacles (storage 1).
eSpatialStorage* StorageOfZoneKind(int32_t kind) {
  // Entity kinds count from 1 and storages from 0, so kind 2 gives storage 1; kind 0 or 3 gives
  // null rather than GetSpatialStorage's fallback.
  if (kind == 1) return &GetSpatialStorage(0);
  if (kind == 2) return &GetSpatialStorage(1);
  return nullptr;
}

const Core::tBinding g_storageForEntities(Entity::SceneCalls().getSpatialStorage, &StorageOfZoneKind);

}  // namespace

eSpatialStorage& GetSpatialStorage(int kind) {
  // Made once, never destroyed: zones of entities released at exit still
  // unregister from them.
  static auto* storages = new std::array<eSpatialStorage, 2>;
  return (*storages)[kind == 0 ? 0 : 1];
}

void CreateDebugLineMeshes() {
  for (size_t i = 0; i < kDebugLineMeshes.size(); ++i) {
    DebugLineMeshes()[i] =
        tRef<eLineMesh>(new eLineMesh(kDebugLineMeshes[i].capacity, kDebugLineMeshes[i].layer), kAdoptRef);
  }
}

void ReleaseDebugLineMeshes() {
  for (tRef<eLineMesh>& mesh : DebugLineMeshes()) mesh = nullptr;
}

eLineMesh* GetDebugLineMesh(int index) {
  // The range test comes before the cast, which would turn -1 into a huge index.
  return index >= 0 && index < 3 ? DebugLineMeshes()[static_cast<size_t>(index)].Get() : nullptr;
}

float GetAzimuth() { return g_azimuth; }

void SetAzimuth(float radians) { g_azimuth = radians; }

void SetParticleManager(tRef<eParticleManager> manager) {
  // Read the pointer before the move below empties the parameter; the slot still holds the
  // previous manager while the current one changes over.
  eParticleManager::SetCurrent(manager.Get());
  ParticleManagerSlot() = std::move(manager);
}

}  // namespace Scene
