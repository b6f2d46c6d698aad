#include "render/light_constants.h"

#include "math/mat34.h"
#include "render/camera.h"
#include "render/pass_state.h"
#include "render/primitive.h"
#include "render/render_device.h"

namespace Render {

void UploadEyePosition(const ePrimitive& primitive) {
  eDevice* device = GetDevice();
  if (!device || IsDepthOnlyPass()) return;
  Vec3 eye = eCamera::Perspective().GetEye();
  if (primitive.flags & ePrimitive::ObjectSpace) InverseTransformPoint(eye, primitive.world, eye);
  const float constant[4] = {eye.x, eye.y, eye.z, 1.0f};
  device->SetVertexShaderConstantF(6, constant, 1);
}

}  // namespace Render
