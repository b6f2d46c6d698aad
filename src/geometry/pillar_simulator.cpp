#include "geometry/pillar_simulator.h"

#include <vector>

#include "core/tag.h"
#include "core/unit_constants.h"
#include "geometry/body_contact.h"
#include "geometry/interaction_info.h"
#include "geometry/physics_calls.h"
#include "geometry/simulated_entity.h"
#include "geometry/volume_record.h"
#include "render/shadow/shadow_map.h"

namespace {

const eBodySimulatorRegistrar g_pillar("pillar", CreateSimulator<ePillarSimulator>);

// Sample points act as spheres of this radius.
constexpr float kPointRadius = 1.0f;
constexpr float kFriction = 1.5f;
constexpr float kPillarRestitution = 0.4f;
constexpr int kPillarMaxContacts = 4;
constexpr float kPillarImpactSpeed = 2.5f * Core::UnitsPerMetre / Core::MsPerSecond;
// The renderer's shadow mode that draws owner shadows.
constexpr int kOwnerShadows = 1;
// The part flag that hides a view.
constexpr uint32_t kHiddenPart = 1u << 3;
constexpr float kPillarNone = 1e38f;

const eTag& FallenTag() {
  static const eTag tag("fallen");
  return tag;
}

const eTag& ShadowTag() {
  static const eTag tag("shadow");
  return tag;
}

}  // namespace

void ePillarSimulator::OnSimulation(bool started) {
  eBodySimulator::OnSimulation(started);
  if (started && entity_) basePosition_ = entity_->GetTransform().T;
}

void ePillarSimulator::Simulate() {
  if (!entity_) return;
  Physics::eSimulatedEntity& e = *entity_;
  Physics::eSceneCalls& scene = Physics::SceneCalls();

  // No spin about its own axis: the turn about the entity's local z goes.
  const Mat34& frame = e.GetTransform();
  Vec3 spin;
  Mat3::Transform(spin, frame, body_.GetAngularVelocity());
  spin.z = 0.0f;
  Vec3 world;
  body_.SetAngularVelocity(RotateVector(world, spin, frame));
  // Standing, it may fall but not rise.
  if (!fallen_ && body_.GetVelocity().z > 0.0f) {
    Vec3 v = body_.GetVelocity();
    v.z = 0.0f;
    body_.SetVelocity(v);
  }

  // The volumes' points, and between each pair of opposite ones three more:
  // the middle, and the middles between it and each end.
  std::vector<eSamplePoint>& points = SamplePoints();
  points.clear();
  CollectPoints(e, Physics::eVolumeRecord::kContactGround, points);
  const size_t count = points.size();
  for (size_t i = 0; i < count / 2; ++i) {
    const eSamplePoint near = points[i];
    const Vec3 far = points[count - 1 - i].point;
    Vec3 middle, towardsNear, towardsFar;
    middle.SetAddScaled(near.point, far, 1.0f).Scale(0.5f);
    towardsNear.SetAddScaled(middle, near.point, 1.0f).Scale(0.5f);
    towardsFar.SetAddScaled(middle, far, 1.0f).Scale(0.5f);
    points.push_back({middle, near.volume});
    points.push_back({towardsNear, near.volume});
    points.push_back({towardsFar, near.volume});
  }

  float lowestGround = kPillarNone;
  Vec3 groundFoot;
  Physics::eVolumeRecord* groundVolume = nullptr;
  bool touching = false;
  eContactReducer reducer;
  reducer.Begin(kPillarMaxContacts);
  for (const eSamplePoint& sample : points) {
    const Vec3& p = sample.point;
    const float height = scene.getTerrainHeight(p);
    const Vec3 normal = scene.getTerrainNormal(p);
    const float distance = DotProduct(normal, p) - DotProduct(normal, Vec3(p.x, p.y, height));
    if (!(distance < kPointRadius)) continue;
    touching = true;
    Vec3 foot;
    foot.SetAddScaled(p, normal, -distance);
    const float approach = DotProduct(body_.GetPointVelocity(foot), normal);
    if (approach < lowestGround) {
      lowestGround = approach;
      groundFoot = foot;
      groundVolume = sample.volume;
    }
    Physics::PostContact(
        eBodyContact(&body_, nullptr, p, normal, kPointRadius - distance, kFriction, kPillarRestitution));
  }
  reducer.End();

  if (lowestGround < -kPillarImpactSpeed) RaiseImpact(-lowestGround, groundVolume, groundFoot);
  e.SetOnGround(touching);
  if (fallen_) return;

  // Standing on its base: the base does not slide (the body itself is left
  // where it is).
  Mat34& transform = e.GetTransform();
  transform.T.x = basePosition_.x;
  transform.T.y = basePosition_.y;
  e.OnTransformChanged(1, 0);

  if (!(transform.R2.z < kFallenUp)) return;
  fallen_ = true;
  e.SetPillarFallen();
  Interaction::eInfo(entity_).Raise(FallenTag());
  if (Render::GetShadowMode() == kOwnerShadows) {
    Physics::ePartSearch search;
    search.name = ShadowTag();
    if (Physics::BoneCalls().findPart(e.GetSkeleton(), search, -1) && search.foundFlags) {
      *search.foundFlags |= kHiddenPart;
    }
  }
}
