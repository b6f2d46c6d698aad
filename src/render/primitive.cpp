/*
 * Carries out a primitive's draw through the shared render device: vertex format and shader once,
 * then for each pass the material's set-up, the mesh's draw and the material's closing step. Two
 * console switches alter this for debugging, by replacing textures or by leaving out the first
 * pass's geometry. Storage comes from the primitive pool, so primitives must be made and deleted
 * on the pool's thread.
 */
#include "render/primitive.h"

#include "core/console.h"
#include "render/dummy_texture.h"
#include "render/material/material_texture.h"
#include "render/primitive_pool.h"
#include "render/render_device.h"
#include "render/shader_declarations.h"
#include "render/surface.h"

namespace Render {
namespace {

Core::eConsoleVariable r_modeSimple("r_modeSimple", false);

constexpr int32_t kDialogLayer = 20;

}  // namespace

void* ePrimitive::operator new(size_t) { return PrimitivePool().Allocate(); }

void ePrimitive::operator delete(void* memory) { PrimitivePool().Free(memory); }

ePrimitive::~ePrimitive() {
  material.Reset();
  mesh.Reset();
}

void ePrimitive::SetMaterial(eMaterial* newMaterial) {
  if (material.Get() == newMaterial) return;
  material = tRef<eMaterial>(newMaterial);
}

// A kind outside 1 to 5, such as 7, still sets the flag but keeps the declaration the primitive
// already had.
void ePrimitive::SetVertexDeclarationKind(int kind) {
  flags |= UsesDeclaration;
  if (kind >= 1 && kind <= 5) declaration = Shader::GetVertexDeclaration(kind);
}

void ePrimitive::ApplyVertexFormat() const {
  eDevice* device = GetDevice();
  if (!device) return;
  if (flags & UsesDeclaration) {
    device->SetVertexDeclaration(declaration);
  } else {
    device->SetFVF(vertexFormat);
  }
}

void ePrimitive::ApplyVertexShader() const {
  if (eDevice* device = GetDevice()) device->SetVertexShader(vertexShader);
}

void ePrimitive::Execute(eContext& context) {
  ApplyVertexFormat();
  // Registered by the first draw, like the renderer's other debugging switches
  // that only matter once something is drawn.
  static Core::eConsoleVariable r_skipPass0("r_skipPass0", false);
  ApplyVertexShader();
  eDevice* device = GetDevice();
  for (int pass = 0; pass < passes; ++pass) {
    if (material) material->BeginPass(pass, *this);
    // This has to follow BeginPass, so that the dummy replaces whatever the material bound on
    // stages 0 to 2 before the mesh draws. Without a dummy surface those stages are set to null.
    if (r_modeSimple.GetBool() && layer != kDialogLayer && layer != -1 && device) {
      D3D9::eBaseTexture9* dummy = nullptr;
      if (eMaterialTexture* texture = GetDummyTexture()) {
        if (eSurface* surface = texture->GetSurface()) dummy = surface->GetTexture();
      }
      for (uint32_t stage = 0; stage < 3; ++stage) device->SetTexture(stage, dummy);
    }
    // The first pass's set-up still runs: only its geometry is skipped.
    const bool skipped = pass == 0 && passes > 1 && r_skipPass0.GetBool();
    // With two passes and the switch on, only pass 1 draws; a single-pass primitive is never
    // skipped.
    if (!skipped && mesh) mesh->Bind(context, *this);
    if (material) material->EndPass(pass, *this);
  }
}

}  // namespace Render
