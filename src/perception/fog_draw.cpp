// The fog of war's drawing: every sector in the camera's view becomes the
// renderer's vision mesh of its shape, cached under the sector's key and
// laid on the ground again whenever its revision moves on, and is queued on
// the fog-of-war layer, where it marks the fog map as seen. With dbg_fog
// the meshes go to the alpha-tested layer instead, drawn over the scene.
#include <numbers>

#include "geometry/bounding_area.h"
#include "math/frustum.h"
#include "math/mat3.h"
#include "math/mat34.h"
#include "perception/fog_manager.h"
#include "perception/fog_sectors.h"
#include "platform/counted_ref.h"
#include "render/camera.h"
#include "render/layer_registry.h"
#include "view/fog/fog_vision_mesh.h"
#include "view/mesh/poly_mesh.h"

namespace Visibility {

void eFogManager::Draw(Render::eContext& context) {
  constexpr float kFullTurn = 2.0f * std::numbers::pi_v<float>;
  const eFrustum& frustum = eCamera::Perspective().GetFrustum();
  const int32_t layer = FogDebug().GetBool() ? Render::LAYER_ENTITY_ALPHATEST : Render::LAYER_FOGOFWAR;
  for (const std::unique_ptr<eSectorFog>& sector : sectors_) {
    if (!frustum.IntersectsSphere(sector->centre, sector->radius)) continue;
    Mat34 placement = Mat34::Identity;
    placement.T = Vec3(sector->centre.x, sector->centre.y, 0.0f);
    tRef<ePolyMesh> mesh;
    switch (sector->GetKind()) {
      case eSectorFog::KindCircle:
        mesh = Render::Fog::GetSectorMesh(sector->keyNumber, sector->keyPointer, &sector->revision, placement,
                                          sector->radius, kFullTurn, 1.0f);
        break;
      case eSectorFog::KindVisor: {
        const auto& cone = static_cast<const eSectorVisor&>(*sector);
        Mat3::RotationZ(placement, cone.heading);
        mesh = Render::Fog::GetSectorMesh(cone.keyNumber, cone.keyPointer, &cone.revision, placement, cone.radius,
                                          2.0f * cone.halfFov, cone.power == 0.0f ? 1.0f : cone.power);
        break;
      }
      case eSectorFog::KindArea: {
        const eBoundingArea& area = static_cast<const eSectorArea&>(*sector).GetArea();
        if (area.GetType() == eBoundingObject::kCircle2) {
          const auto& circle = static_cast<const eBoundingCircle2&>(area);
          placement.T = Vec3(circle.centre.x, circle.centre.y, 0.0f);
          mesh = Render::Fog::GetSectorMesh(sector->keyNumber, sector->keyPointer, &sector->revision, placement,
                                            circle.radius, kFullTurn, 1.0f);
        } else if (area.GetType() == eBoundingObject::kPolygon2) {
          // The polygon's points are world points already.
          placement = Mat34::Identity;
          mesh = Render::Fog::GetAreaMesh(sector->keyNumber, sector->keyPointer, &sector->revision, placement,
                                          static_cast<const eBoundingPolygon2&>(area));
        }
        break;
      }
    }
    if (mesh) mesh->Submit(context, placement, false, layer, 0);
  }
}

}  // namespace Visibility
