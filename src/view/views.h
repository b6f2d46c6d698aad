// The views library: the objects through which entities are seen and the
// meshes they draw. The view base and the factory that makes views by kind
// word from entity descriptions and view files, with the texture variants
// that rewrite a view's textures (view.h, tex_mod.h); the view kinds: the
// poly view that shows a mesh on a bone (poly_view.h), the sprite view with
// its halos (sprite_view.h), the light view that lights the scene from a
// bone (light_view.h), the decal view that stamps a sprite onto the meshes
// under it (decal_view.h, decal_mesh.h), the mesh decals cast onto a bone's
// meshes (mesh_decal_view.h, mesh_decal_view_pool.h) and the particle view
// with its generators, mover and visualiser (particle_view.h,
// particle_generator.h, entity_generator.h, particle_mover.h,
// particle_visualizer.h). The particle manager owns every particle of the
// scene, its effect list and the batches that draw them (particle_manager.h,
// particle_batch.h, point_mesh.h). The mesh resource of every model: the
// ".ply" mesh file format with its multi-mesh (sub-meshes sharing one
// vertex and index buffer, their materials, skin-bone names), the poly mesh
// that binds the vertex programs' registers for skinned, swaying and
// texture-scrolled draws, triangle adjacency, the mesh groups that draw
// stable static meshes from shared pools (group_mesh.h), the planar
// triangle clipper (triangle_clipper.h) and the big mesh that holds a map's
// ground in a grid of cells with its map files, undo snapshots and cell
// queries and its modifier (big_mesh.h, big_mesh_modifier.h), drawn by visible
// cells through pool items of 52000 faces by the big poly view
// (big_poly_view.h, big_mesh_pool_item.h). Also here: the line mesh that debug drawing and the
// editors fill per frame and the sprites anchored at world points and drawn
// on the screen (line_mesh.h, screen_sprites.h); the debug shapes: outlines
// of bounding areas, ellipses, lines and rectangles (shape_area.h,
// shape_draw.h, shape_mesh.h; here because outlines read the geometry's
// bounding areas); the fog of war's vision meshes laid on the ground
// (fog_vision_mesh.h, fog_vision_rings.h). It builds on the renderer (GPU
// meshes, primitives, materials, layers, cameras, sprites), the devices, the
// geometry (bounding objects, polygons), io and the core, and reaches the
// bones, the entities, the scene, the interaction rules, the actors and the
// perception above it only through its service groups (services.h). The
// bones, entities and scene call it.
#pragma once

#include "view/big_mesh/big_mesh.h"
#include "view/big_mesh/big_mesh_modifier.h"
#include "view/big_mesh/big_mesh_pool_item.h"
#include "view/big_mesh/big_poly_view.h"
#include "view/decal/decal_mesh.h"
#include "view/decal/decal_view.h"
#include "view/decal/mesh_decal_mesh.h"
#include "view/decal/mesh_decal_view.h"
#include "view/decal/mesh_decal_view_pool.h"
#include "view/decal/triangle_clipper.h"
#include "view/fog/fog_vision_mesh.h"
#include "view/fog/fog_vision_rings.h"
#include "view/light_view.h"
#include "view/line_mesh.h"
#include "view/mesh/group_mesh.h"
#include "view/mesh/group_mesh_instance.h"
#include "view/mesh/mesh_materials.h"
#include "view/mesh/multi_mesh.h"
#include "view/mesh/poly_mesh.h"
#include "view/mesh/wind_sway.h"
#include "view/particle/entity_generator.h"
#include "view/particle/particle.h"
#include "view/particle/particle_batch.h"
#include "view/particle/particle_generator.h"
#include "view/particle/particle_manager.h"
#include "view/particle/particle_mover.h"
#include "view/particle/particle_sprite_phase.h"
#include "view/particle/particle_view.h"
#include "view/particle/particle_visualizer.h"
#include "view/particle/point_mesh.h"
#include "view/poly_view.h"
#include "view/screen_sprites.h"
#include "view/services.h"
#include "view/shape_area.h"
#include "view/shape_draw.h"
#include "view/shape_mesh.h"
#include "view/sprite_view.h"
#include "view/tex_mod.h"
#include "view/view.h"
