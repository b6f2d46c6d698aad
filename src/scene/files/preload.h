// Preloading around a level load.
//
// After a level is read and the resources nobody uses are purged, the scene
// manager preloads: the resources of a few fixed models and of everything
// the level's units carry are brought into the caches, so that none loads
// during play. The simulation is paused meanwhile (state 1 on the quant
// control) and the load progress advances once per entity. Item types that
// refer to each other through their tag lists are followed once per run.
//
// Main thread only.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/tag.h"
#include "platform/counted_ref.h"

class eEntity;
class eGameEntity;
class eSkeleton;
class eStuff;

namespace Scene {

namespace Preload {

inline constexpr int kEventPreloadBegins = 1009;

// Adds the pair unless present.
void AddEntity(const std::string& name, const eTag& variant);
// The descriptions the key-tree nodes "editor/human_model" and
// "editor/view/cover" name (normalised), and "human_for_cover".
void AddDefaults();
// The pairs waiting, in set order (name, then variant).
std::vector<std::pair<std::string, eTag>> GetSet();
// Preloads the defaults, what every entity of the scene carries and the
// pairs added, then empties the set. The quant control's state is as it was
// before.
void Run();

// The description's prototype: its skeleton's views, what it carries, and an
// actor's "scheme" picture. A missing description warns "Can't preload the
// '%s' entity".
void PreloadEntity(const std::string& name, const eTag& variant);
// The views of the skeleton (with the variant applied to a copy of it).
void PreloadSkeleton(eSkeleton* skeleton, const eTag& variant);
// The item types of the entity's inventory and an actor's weapons.
void PreloadInventory(eEntity* entity);
// The item type's description and the item types its tags refer to.
void PreloadStuff(const eStuff* stuff);
// Loads the picture into the bitmap cache and lets it go again.
void TouchBitmap(const std::string& name);

}  // namespace Preload

}  // namespace Scene
