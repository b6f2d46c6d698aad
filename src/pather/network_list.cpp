/*
 * Holds one set of path networks for the process, placed by profile id, and lets an obstacle be
 * added to, removed from or ignored in them through a single handle. A build sets up each network,
 * has the world's hook add its obstacles through AddObstacleAll, and finishes the networks last.
 * The state sits in one static record, whose handle table translates a handle into an obstacle
 * index per network. DestroyAll drops the table and the terrain but moves the handle numbering on.
 */
#include "pather/network_list.h"

#include <utility>

#include "geometry/bounding_area.h"
#include "pather/pather.h"
#include "pather/profiles.h"

namespace Pather::Network {

namespace {

struct eNetworks {
  std::vector<std::unique_ptr<eNetwork>> list;
  // The networks get a bare pointer to this grid, so this reference has to outlast them;
  // DestroyAll releases it last.
  std::shared_ptr<const eTerrainGrid> terrain;
  // Per handle, the obstacle index in each network (-1 where none).
  std::vector<std::vector<int32_t>> handles;
  // Holds table slots, without base added.
  std::vector<int32_t> freeHandles;
  bool building = false;  // obstacles join the partition still to come
  // Handles count on from every earlier set of networks, so that a handle
  // kept across DestroyAll (an entity's, a fire's) never names an obstacle
  // of the networks built after.
  int32_t base = 0;
};

eNetworks& State() {
  static eNetworks state;
  return state;
}

// The table index of a live handle, -1 for any other.
int32_t Slot(int32_t handle) {
  const eNetworks& state = State();
  if (handle < state.base) return -1;
  const size_t slot = static_cast<size_t>(handle - state.base);
  // An emptied entry marks a removed obstacle. With base 10 and three live entries, handle 12 is
  // slot 2, while 9 and 13 give -1.
  return slot < state.handles.size() && !state.handles[slot].empty() ? static_cast<int32_t>(slot) : -1;
}

}  // namespace

void BuildAll(const eWorld& world) {
  eNetworks& state = State();
  state.terrain = world.terrain;
  state.list.clear();
  state.list.resize(GetProfileCount());
  for (size_t id = 0; id < state.list.size(); ++id) {
    const eProfile* profile = GetProfile(static_cast<uint8_t>(id));
    // The entry stays null here, so that a list position still equals the profile id that
    // GetNetwork looks up.
    if (!profile || !profile->Has(eProfile::Network)) continue;
    state.list[id] = std::make_unique<eNetwork>(static_cast<uint8_t>(id), world.area, state.terrain.get());
    state.list[id]->BeginBuild();
  }
  if (world.addEntityObstacles) {
    state.building = true;
    world.addEntityObstacles();
    state.building = false;
  }
  for (std::unique_ptr<eNetwork>& network : state.list)
    if (network) network->FinishBuild();
}

void DestroyAll() {
  eNetworks& state = State();
  for (std::unique_ptr<eNetwork>& network : state.list)
    if (network) network->Clear();
  state.list.clear();
  // Must come before the table is cleared: base 10 with three slots makes 13 the first handle of
  // the next set.
  state.base += static_cast<int32_t>(state.handles.size());
  state.handles.clear();
  state.freeHandles.clear();
  state.terrain.reset();
}

const std::vector<std::unique_ptr<eNetwork>>& Networks() { return State().list; }

eNetwork* GetNetwork(int32_t profileId) {
  const auto& list = State().list;
  if (profileId < 0 || static_cast<size_t>(profileId) >= list.size()) return nullptr;
  return list[static_cast<size_t>(profileId)].get();
}

int32_t AddObstacleAll(const eBoundingArea& area, const eGameEntity* entity, uint8_t kind) {
  eNetworks& state = State();
  std::vector<int32_t> indices(state.list.size(), -1);
  bool any = false;
  for (size_t k = 0; k < state.list.size(); ++k) {
    eNetwork* network = state.list[k].get();
    if (!network || !network->IsBuilt()) continue;
    indices[k] = state.building ? network->AddKindObstacle(area, entity, kind) : network->AddDynamicObstacle(area, entity, kind);
    any = any || indices[k] >= 0;
  }
  // No slot is taken when no network made the obstacle, so a live table entry holds at least one
  // valid index.
  if (!any) return -1;
  int32_t slot;
  if (!state.freeHandles.empty()) {
    // The slot freed last is reused first, so a handle value can come back within one set of
    // networks.
    slot = state.freeHandles.back();
    state.freeHandles.pop_back();
    state.handles[static_cast<size_t>(slot)] = std::move(indices);
  } else {
    slot = static_cast<int32_t>(state.handles.size());
    state.handles.push_back(std::move(indices));
  }
  return state.base + slot;
}

void RemoveObstacleAll(int32_t handle) {
  const int32_t slot = Slot(handle);
  if (slot < 0) return;
  eNetworks& state = State();
  std::vector<int32_t>& indices = state.handles[static_cast<size_t>(slot)];
  for (size_t k = 0; k < state.list.size() && k < indices.size(); ++k)
    if (state.list[k]) state.list[k]->RemoveObstacle(indices[k]);
  // The empty entry makes Slot refuse a second removal, which would otherwise put the slot on the
  // free list twice.
  indices.clear();
  state.freeHandles.push_back(slot);
}

void SetObstacleIgnoredAll(int32_t handle, bool ignored) {
  const int32_t slot = Slot(handle);
  if (slot < 0) return;
  eNetworks& state = State();
  const std::vector<int32_t>& indices = state.handles[static_cast<size_t>(slot)];
  for (size_t k = 0; k < state.list.size() && k < indices.size(); ++k) {
    eNetwork* network = state.list[k].get();
    if (network && network->IsBuilt()) network->SetObstacleIgnored(indices[k], ignored);
  }
}

void MarkTerrainDirtyAll(const Box2& box) {
  for (std::unique_ptr<eNetwork>& network : State().list)
    if (network) network->MarkTerrainDirty(box);
}

int32_t HandleObstacle(int32_t handle, size_t network) {
  const int32_t slot = Slot(handle);
  if (slot < 0) return -1;
  const std::vector<int32_t>& indices = State().handles[static_cast<size_t>(slot)];
  return network < indices.size() ? indices[network] : -1;
}

bool HasObstacle(const eBoundingArea& shape) {
  for (const std::unique_ptr<eNetwork>& network : State().list) {
    if (!network || !network->IsBuilt()) continue;
    for (const eObstacle& obstacle : network->Obstacles()) {
      // An obstacle that merely makes crossing dearer, with a cost below kImpassableCost, does not
      // count here.
      if (!obstacle.IsLive() || obstacle.Has(eObstacle::Ignored) || obstacle.cost < kImpassableCost || !obstacle.shape)
        continue;
      if (eBoundingArea::Intersects(obstacle.shape->GetType(), *obstacle.shape, shape.GetType(), shape)) return true;
    }
  }
  return false;
}

}  // namespace Pather::Network
