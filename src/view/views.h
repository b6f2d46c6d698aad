// The views library: the objects through which entities are seen and the
// meshes they draw. The view base and the factory that makes views by kind
// word from entity descriptions and view files, with the texture variants
// that rewrite a view's textures (view.h, tex_mod.h; kinds not built yet
// stand in, stand_in_views.cpp); the poly view that shows a mesh on a bone
// (poly_view.h); the line mesh that debug drawing and the
// editors fill per frame, and the sprites anchored at world points and drawn
// on the screen (line_mesh.h, screen_sprites.h); the debug shapes: outlines
// of bounding areas, ellipses, lines and rectangles, each drawn as a line
// strip from a throw-away mesh (shape_area.h, shape_draw.h, shape_mesh.h;
// here rather than in the renderer because outlines read the geometry's
// bounding areas). The mesh resource of every
// model: the ".ply" mesh file format with its multi-mesh (sub-meshes sharing
// one vertex and index buffer, their materials, skin-bone names), the poly
// mesh that binds the vertex programs' registers for skinned, swaying and
// texture-scrolled draws, and triangle adjacency. It builds on the renderer
// (GPU meshes, primitives, materials, layers, cameras, sprites), the devices,
// the geometry (bounding objects, the volumes' debug lines), io and the core,
// and reaches the bones, the entities and the scene above it only through its
// service groups (services.h). The bones, entities and scene call it.
#pragma once

#include "view/entity_generator.h"
#include "view/line_mesh.h"
#include "view/mesh_materials.h"
#include "view/multi_mesh.h"
#include "view/particle_view.h"
#include "view/particle_visualizer.h"
#include "view/point_mesh.h"
#include "view/poly_mesh.h"
#include "view/poly_view.h"
#include "view/screen_sprites.h"
#include "view/services.h"
#include "view/shape_area.h"
#include "view/shape_draw.h"
#include "view/shape_mesh.h"
#include "view/tex_mod.h"
#include "view/view.h"
#include "view/wind_sway.h"
