// The meshes a decal may lie on: the poly views (and big poly views) of the
// decal-receiving entities, those whose root bone puts them on the scene's
// bone-flag list (the land entity among them). The decal view asks when it
// builds its mesh; the walk runs on the render step.
#pragma once

#include <vector>

#include "view/poly_view.h"

class eBoundingVolume;

namespace Scene {

// Appends the decal target record of every poly view of the listed entities
// whose bounds meet the volume, with its bone's world matrix, walking each
// entity's bone tree depth first.
void CollectDecalPolygons(const eBoundingVolume& volume, std::vector<ePolyView::eDecalTarget>& out);

}  // namespace Scene
