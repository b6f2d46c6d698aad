/*
 * Stores one global mesh pointer; a swapping caller must read the old one first, since
 * SetCommonMesh returns the new.
 */
#include "render/common_mesh.h"

namespace Render {
namespace {

eSpriteMesh* g_commonMesh = nullptr;

}  // namespace

eSpriteMesh* GetCommonMesh() { return g_commonMesh; }

eSpriteMesh* SetCommonMesh(eSpriteMesh* mesh) {
  g_commonMesh = mesh;
  return mesh;
}

}  // namespace Render
