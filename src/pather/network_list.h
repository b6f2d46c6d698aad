// The path networks of the scene: one entry per pather profile (empty for a
// profile without Network), built at the scene's set-up and by the land
// editor, and the obstacle handles that the owners of blocking areas keep.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "math/box2.h"
#include "pather/network.h"

class eBoundingArea;
class eGameEntity;

namespace Pather::Network {

// What a build reads: the map area, the terrain grid (kept for the
// networks' life) and the entity obstacles present, which the hook adds
// through AddObstacleAll after every network's set-up and before any
// partition, so that each owner keeps its handle.
struct eWorld {
  Box2 area;
  std::shared_ptr<const eTerrainGrid> terrain;
  std::function<void()> addEntityObstacles;
};

// The callers destroy the previous networks first.
void BuildAll(const eWorld& world);
// Clears and deletes every network, empties the list and the handle table.
void DestroyAll();

const std::vector<std::unique_ptr<eNetwork>>& Networks();
// Null without a network for that profile id.
eNetwork* GetNetwork(int32_t profileId);

// A handle into the pather's obstacle table: the obstacle the add made in
// every built network; -1 when none was made. A handle removed twice, or
// never made, changes nothing.
int32_t AddObstacleAll(const eBoundingArea& area, const eGameEntity* entity, uint8_t kind);
void RemoveObstacleAll(int32_t handle);
void SetObstacleIgnoredAll(int32_t handle, bool ignored);
void MarkTerrainDirtyAll(const Box2& box);
// The obstacle index of the handle in the network of that position in the
// list, -1 for none.
int32_t HandleObstacle(int32_t handle, size_t network);

// Some built network holds a live, not ignored obstacle of cost
// kImpassableCost or more whose source area intersects the shape.
bool HasObstacle(const eBoundingArea& shape);

}  // namespace Pather::Network
