// The views library: the objects through which entities are seen and the
// meshes they draw. The view base and the factory that makes views by kind
// word from entity descriptions and view files, with the texture variants
// that rewrite a view's textures (view.h, tex_mod.h; kinds not built yet
// stand in, stand_in_views.cpp); the poly view that shows a mesh on a bone
// (poly_view.h); the light view that lights the scene from a bone
// (light_view.h); the line mesh that debug drawing and the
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
// The fog of war's vision meshes: discs, wedges and polygons laid on the
// ground, built once per sector and cached (fog_vision_mesh.h,
// fog_vision_rings.h); the perception asks for them. The big mesh: a map's
// static geometry in a grid of cells, its map files and undo snapshots, and
// its cell queries (big_mesh.h); the big poly view that draws it by visible
// cells through pool items of 52000 faces (big_poly_view.h,
// big_mesh_pool_item.h).
#pragma once

#include "view/big_mesh.h"
#include "view/big_mesh_pool_item.h"
#include "view/big_poly_view.h"
#include "view/fog_vision_mesh.h"
#include "view/group_mesh.h"
#include "view/light_view.h"
#include "view/line_mesh.h"
#include "view/mesh_decal_mesh.h"
#include "view/mesh_decal_view.h"
#include "view/mesh_decal_view_pool.h"
#include "view/mesh_materials.h"
#include "view/multi_mesh.h"
#include "view/poly_mesh.h"
#include "view/poly_view.h"
#include "view/screen_sprites.h"
#include "view/services.h"
#include "view/shape_area.h"
#include "view/shape_draw.h"
#include "view/shape_mesh.h"
#include "view/tex_mod.h"
#include "view/triangle_clipper.h"
#include "view/view.h"
#include "view/wind_sway.h"
