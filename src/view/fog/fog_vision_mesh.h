// The vision meshes of the fog of war: what a unit sees, drawn into the fog
// map (render/fog_overlay.h) as a flat mesh laid on the ground. The
// visibility module asks for the mesh of each sector in view every frame
// and submits it to the fog-of-war layer (id 17) itself; nothing here
// submits.
//
// A mesh is a poly mesh of positions only (FVF XYZ) with one sub-mesh, drawn
// without culling, whose material is a new "vertex_color" material (the fog
// layer swaps it for the fog material at draw time). Its shape comes from
// fog_vision_rings.h and is built once per sector key; the key is a number
// and a pointer that the caller picks. Vertex x and y stay in the sector's
// own coordinates; z is the ground under the vertex's world point (raised
// to the water surface where there is water) plus 10, written again only
// when the sector's 16-bit version counter differs from the one the mesh
// was last laid for. The ground and the water are asked of the scene
// (services.h: eHeightmap::GetCellHeight, eTerritory::ClampToWater).
//
// The cache lives as long as the program and is emptied by ClearMeshCache,
// which the visibility module calls when it is set up again. Render thread
// only.
#pragma once

#include <cstdint>

#include "math/mat34.h"
#include "platform/counted_ref.h"
#include "view/fog/fog_vision_rings.h"
#include "view/mesh/poly_mesh.h"

class eBoundingPolygon2;

namespace Render::Fog {

// Draped vertices stand this far above the ground.
inline constexpr float kVisionLift = 10.0f;

// The mesh of a round sector (angle 2 pi, exponent 1) or a cone (twice its
// half angle, the exponent of its outline), built on the first request for
// the key; laid on the ground under `matrix` whenever *version differs from
// the version it was last laid for. A null version is laid once.
tRef<ePolyMesh> GetSectorMesh(uint32_t keyNumber, const void* keyPointer, const uint16_t* version, const Mat34& matrix,
                              float radius, float angle, float exponent);
// The same for a polygonal area: each edge's triangle with the area's
// centre, in edge order.
tRef<ePolyMesh> GetAreaMesh(uint32_t keyNumber, const void* keyPointer, const uint16_t* version, const Mat34& matrix,
                            const eBoundingPolygon2& area);
// Drops every cached mesh.
void ClearMeshCache();
// How many meshes the cache holds.
size_t GetMeshCacheSize();

// A poly mesh of the build's vertices and triangles: FVF XYZ, one sub-mesh
// (first triangle 0, every triangle, no culling) with a new "vertex_color"
// material.
tRef<ePolyMesh> CreateSectorMesh(const eVisionBuild& build);
// Lays the mesh on the ground: each vertex's z becomes the height under
// its world point (matrix applied), raised to the water surface, plus 10.
void DrapeMesh(ePolyMesh& mesh, const Mat34& matrix);

}  // namespace Render::Fog
