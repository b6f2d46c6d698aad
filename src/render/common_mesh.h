// The common mesh: the one dynamic quad mesh that sprite drawing writes its
// quads into, reset at the start of every frame. The render start-up makes
// it and the shut-down releases it; the minimap swaps its own in while it
// draws into its own target.
#pragma once

class eSpriteMesh;

namespace Render {

// The common mesh; null before the start-up and after the shut-down.
eSpriteMesh* GetCommonMesh();
// Replaces the pointer and returns the mesh; takes and releases no reference.
eSpriteMesh* SetCommonMesh(eSpriteMesh* mesh);

}  // namespace Render
