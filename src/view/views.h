// The views library: the objects through which entities are seen and the
// meshes they draw. So far the mesh resource of every model: the ".ply" mesh
// file format with its multi-mesh (sub-meshes sharing one vertex and index
// buffer, their materials, skin-bone names), the poly mesh that binds the
// vertex programs' registers for skinned, swaying and texture-scrolled
// draws, and triangle adjacency. It builds on the renderer (GPU meshes,
// primitives, materials, layers), the devices and the geometry, and reaches
// the bones and the scene above it only through its service groups
// (services.h). Entity views (poly views, above all) call it to load and
// submit their meshes.
#pragma once

#include "view/mesh_materials.h"
#include "view/multi_mesh.h"
#include "view/poly_mesh.h"
#include "view/services.h"
#include "view/wind_sway.h"
