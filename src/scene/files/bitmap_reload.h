// Reloading the pictures a level's entities show: when the texture quality
// changes, the video options have every picture the land and the scene's
// entities use built again from its image files, each once. Pictures placed
// on a shared common texture are not reloaded (said in a warning each).
//
// Main thread.
#pragma once

#include <set>
#include <vector>

#include "platform/counted_ref.h"

class eBitmap;
class eBone;
class eGameEntity;

namespace Scene {

// Pictures ordered by folder and name (then by address), each once.
struct eBitmapOrder {
  bool operator()(const eBitmap* a, const eBitmap* b) const;
};
using eBitmapSet = std::set<eBitmap*, eBitmapOrder>;

// With a current scene, the land's pictures, then those of the scene's
// entities.
void ReloadBitmaps();
// The pictures of the entities' bone trees, each reloaded once.
void ReloadEntityBitmaps(const std::vector<tRef<eGameEntity>>& entities);
// Adds the pictures of the bone's views and of its children's: every
// texture of a mesh view's sub-meshes, and of a decal view's material.
void CollectViewBitmaps(const eBone* bone, eBitmapSet& set);

}  // namespace Scene
