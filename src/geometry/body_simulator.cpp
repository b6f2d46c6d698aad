/*
 * Ties a simulated entity to its rigid body. SetupBody derives centre, moments and extents from
 * the entity's volumes; Simulate samples the volumes' outline points against water and terrain,
 * raises splashes and impacts and posts ground contacts; Advance steps the body and writes the
 * transform back to the entity. Simulators are created by name from a list that registrar objects
 * fill.
 */
#include "geometry/body_simulator.h"

#include <algorithm>
#include <cmath>

#include "core/game_time.h"
#include "core/named_entry.h"
#include "core/quant_control.h"
#include "core/tag.h"
#include "core/unit_constants.h"
#include "geometry/body_contact.h"
#include "geometry/interaction_info.h"
#include "geometry/material_record.h"
#include "geometry/physics_calls.h"
#include "geometry/simulated_entity.h"
#include "geometry/volume_record.h"

namespace {

struct eKind {
  const char* name;
  eBodySimulatorCreator creator;
};

// In the order of registration.
std::vector<eKind>& Kinds() {
  // Local to the function, so it exists as soon as the first registrar needs it, even during
  // static initialisation.
  static std::vector<eKind> kinds;
  return kinds;
}

const eBodySimulatorRegistrar g_generic("generic", CreateSimulator<eBodySimulator>);

// 1 m/s in units per millisecond.
constexpr float kMetrePerSecond = Core::UnitsPerMetre / Core::MsPerSecond;
// A ground or water point approaching faster than this is an impact.
constexpr float kImpactSpeed = 2.5f * kMetrePerSecond;
// Splashes of a body that stays out of the water come at most this often.
constexpr int32_t kSplashPeriod = 80;
// A point this far above the water surface still counts as in it.
constexpr float kWaterReach = 1.0f;
// In water when more than this share of the sample points is.
constexpr float kInWaterShare = 0.2f;
constexpr int kMaxContacts = 4;
// Start value for searches of a minimum: any real speed is below it, and if no point qualifies it
// stays and fails the impact tests.
constexpr float kNone = 1e38f;

bool IsWaterKind(int kind) { return kind == 3 || kind == 4 || kind == 5; }

const eTag& WaterTag() {
  static const eTag tag("water");
  return tag;
}

const Physics::eMaterialRecord& DefaultMaterial() { return *Physics::EntityCalls().getDefaultMaterial(); }

// The material registered under the name of the terrain kind at the point.
const Physics::eMaterialRecord& GroundMaterial(const Vec3& point) {
  Physics::eSceneCalls& scene = Physics::SceneCalls();
  const eTag name = scene.getTerrainTypeName(scene.getTerrainKind(point));
  // A kind without a name, or whose name has no material, falls back to the default, as a volume
  // without its own material does.
  const Physics::eMaterialRecord* material = name.IsEmpty() ? nullptr : Physics::EntityCalls().findMaterial(name);
  return material ? *material : DefaultMaterial();
}

const Physics::eMaterialRecord& VolumeMaterial(const Physics::eVolumeRecord& volume) {
  return volume.description->material ? *volume.description->material : DefaultMaterial();
}

float QuantLength() { return static_cast<float>(Core::GetQuantControl().GetQuantStep()); }

}  // namespace

eBodySimulatorRegistrar::eBodySimulatorRegistrar(const char* name, eBodySimulatorCreator creator) {
  Kinds().push_back({name, creator});
}

std::unique_ptr<eBodySimulator> eBodySimulator::Create(const std::string& name) {
  // Case is ignored, and of two kinds with the same name the one registered first wins.
  for (const eKind& kind : Kinds()) {
    if (Core::NamesEqualNoCase(kind.name, name.c_str())) return kind.creator();
  }
  return nullptr;
}

std::vector<eBodySimulator::eSamplePoint>& eBodySimulator::SamplePoints() {
  // One buffer shared by all simulators, so that its memory is reused. The samples last only until
  // the next user clears it.
  static std::vector<eSamplePoint> points;
  return points;
}

void eBodySimulator::OnSimulation(bool started) {
  // A body that no longer moves must not be pushed by contacts it left.
  if (!started) Physics::RemoveContacts(&body_);
}

void eBodySimulator::CollectPoints(Physics::eSimulatedEntity& entity, uint16_t groupMask,
                                   std::vector<eSamplePoint>& out) {
  for (Physics::eVolumeRecord* volume : entity.GetVolumes()) {
    if (!volume || !(volume->flags & groupMask) || !volume->traceVolume) continue;
    // Brings the record up to date before its world matrix is read below.
    volume->Sync();
    for (const Vec3& local : volume->traceVolume->GetOutlinePoints()) {
      // The volume goes along with the point so that a contact can later find its material.
      eSamplePoint sample{Vec3(), volume};
      TransformPoint(sample.point, local, volume->world);
      out.push_back(sample);
    }
  }
}

// Works in two passes, because the moments are taken about the centre of mass, which is known only
// once all the volumes have been weighed.
void eBodySimulator::SetupBody() {
  if (!entity_) return;
  Physics::eSimulatedEntity& e = *entity_;
  const Mat34& transform = e.GetTransform();
  const float mass = e.GetMass();

  float totalWeight = 0.0f;
  Vec3 weightedOrigin;
  for (Physics::eVolumeRecord* volume : e.GetVolumes()) {
    if (!volume || !volume->traceVolume) continue;
    volume->Sync();
    const float weight = volume->description->density * volume->traceVolume->GetVolume();
    totalWeight += weight;
    // Each volume counts at its own origin. Weights 1 and 3 at x = 0 and x = 4 give 12 / 4 = 3.
    weightedOrigin.SetAddScaled(weightedOrigin, volume->world.T, weight);
  }

  if (totalWeight > 0.0f) {
    Vec3 centre;
    centre.SetScaled(weightedOrigin, 1.0f / totalWeight);
    // Must come before the offset is read, as the points below are measured from it.
    body_.SetCentreOfMass(centre, transform);
    const Vec3& localCentre = body_.GetCentreOffset();
    Mat34 inverse;
    const bool invertible = InvertMat34(inverse, transform);

    Vec3 moments;
    // Starts inside out, so that the first point sets both corners. If it is still inside out at
    // the end, there were no points.
    Box3 box(Vec3(kNone, kNone, kNone), Vec3(-kNone, -kNone, -kNone));
    for (Physics::eVolumeRecord* volume : e.GetVolumes()) {
      if (!volume || !volume->traceVolume) continue;
      const std::vector<Vec3>& points = volume->traceVolume->GetOutlinePoints();
      // A volume without inside points weighs in the centre but adds no
      // moment.
      if (points.empty()) continue;
      const float weight = volume->description->density * volume->traceVolume->GetVolume();
      // The volume's weight is shared evenly among its outline points, which then count as point
      // masses.
      const float pointMass = weight / static_cast<float>(points.size());
      for (const Vec3& p : points) {
        Vec3 world, local;
        TransformPoint(world, p, volume->world);
        // A transform that cannot be inverted, such as one with a zero scale, still needs local
        // points, so they come from the other routine.
        if (invertible) {
          TransformPoint(local, world, inverse);
        } else {
          InverseTransformPoint(local, transform, world);
        }
        local.Minus(local, localCentre);
        // A point mass of 2 at (1, 2, 0) adds (8, 2, 10). Only the three moments about the axes
        // are summed, no products of inertia.
        moments.Add(Vec3(pointMass * (local.y * local.y + local.z * local.z),
                         pointMass * (local.x * local.x + local.z * local.z),
                         pointMass * (local.x * local.x + local.y * local.y)));
        box.min = Vec3(std::min(box.min.x, local.x), std::min(box.min.y, local.y), std::min(box.min.z, local.z));
        box.max = Vec3(std::max(box.max.x, local.x), std::max(box.max.y, local.y), std::max(box.max.z, local.z));
      }
    }
    // Density times volume need not add up to the entity's mass. With a mass of 10 and a total
    // weight of 40, the moments shrink to a quarter.
    moments.Scale(mass / totalWeight);
    // Moments the body refuses (already reported) leave it a unit box of the
    // entity's mass rather than with another body's figures.
    if (!body_.SetMass(moments, mass)) {
      [[maybe_unused]] const bool boxSet = body_.SetMass(Physics::BoxInertia(mass, Vec3::One), mass);
    }
    if (box.min.x <= box.max.x) {
      // The extents are symmetric about the centre of mass, so the farther side counts: x from -1
      // to 3 gives 3.
      body_.SetRestExtents(Vec3(std::max(std::fabs(box.min.x), std::fabs(box.max.x)),
                                std::max(std::fabs(box.min.y), std::fabs(box.max.y)),
                                std::max(std::fabs(box.min.z), std::fabs(box.max.z))));
    }
  } else {
    // Nothing has weight, so the entity's origin serves as the centre and a unit box gives the
    // moments.
    body_.SetCentreOfMass(transform.T, transform);
    // A mass the body refuses is reported; the body keeps what it had.
    [[maybe_unused]] const bool set = body_.SetMass(Physics::BoxInertia(mass, Vec3::One), mass);
  }
  PlaceAtEntity(transform);
}

void eBodySimulator::PlaceAtEntity(const Mat34& transform) {
  body_.SetTransform(transform);
  body_.Update();
}

// Expects a positive speed, so callers negate the approach velocity. The entity's own handler
// hears of the impact before the terrain effect is applied.
void eBodySimulator::RaiseImpact(float speed, Physics::eVolumeRecord* volume, const Vec3& foot) {
  Interaction::eInfo impact(entity_);
  impact.SetData(speed);
  impact.SetVolume(volume);
  impact.RunHandler(entity_->GetImpactHandler());
  Interaction::eInfo effect(entity_);
  effect.SetPosition(foot);
  effect.SetEffector(entity_);
  Physics::InteractionCalls().applyTerrainEffect(1, effect);
}

void eBodySimulator::Simulate() {
  if (!entity_) return;
  Physics::eSimulatedEntity& e = *entity_;
  Physics::eSceneCalls& scene = Physics::SceneCalls();

  std::vector<eSamplePoint>& points = SamplePoints();
  points.clear();
  // Only appends, hence the clear before it.
  CollectPoints(e, Physics::eVolumeRecord::kContactGround, points);

  const float waterLevel = scene.getWaterLevel();
  int inWater = 0;
  float lowestWater = kNone;
  Vec3 waterPoint;
  float lowestGround = kNone;
  Vec3 groundFoot;
  Physics::eVolumeRecord* groundVolume = nullptr;
  static std::vector<eGroundContact> contacts;
  contacts.clear();
  for (const eSamplePoint& sample : points) {
    const Vec3& p = sample.point;
    // With the water level at 10, a point at height 10.9 counts and one at 11 does not.
    if (IsWaterKind(scene.getTerrainKind(p)) && p.z < waterLevel + kWaterReach) {
      ++inWater;
      // The most negative rise is the point falling fastest; it alone sets the strength and place
      // of the splash.
      const float rise = body_.GetPointVelocity(p).z;
      if (rise < lowestWater) {
        lowestWater = rise;
        waterPoint = p;
      }
    }
    const float height = scene.getTerrainHeight(p);
    const Vec3 normal = scene.getTerrainNormal(p);
    // Distance to the plane through the terrain directly below or above the point, not the height
    // difference. With normal (0.6, 0, 0.8) and a point 1 below the surface it is -0.8.
    const float distance = DotProduct(normal, p) - DotProduct(normal, Vec3(p.x, p.y, height));
    if (distance < 0.0f) {
      Vec3 foot;
      // Moves the point out along the normal onto that plane. Velocity is taken there, while the
      // contact keeps the sample point itself.
      foot.SetAddScaled(p, normal, -distance);
      const float approach = DotProduct(body_.GetPointVelocity(foot), normal);
      if (approach < lowestGround) {
        lowestGround = approach;
        groundFoot = foot;
        groundVolume = sample.volume;
      }
      contacts.push_back({sample.volume, p, normal, -distance});
    }
  }

  // Asked on every call, outside the condition below, where short-circuiting would often skip it.
  const bool splashDue = Core::CheckPeriod(&splashTimer_, kSplashPeriod);
  const bool wasInWater = e.IsInWater();
  // Of 10 points, 2 are not enough and 3 are. Without points the body is out of the water.
  e.SetInWater(static_cast<float>(inWater) > kInWaterShare * static_cast<float>(points.size()));
  const bool changed = e.IsInWater() != wasInWater;
  // A fast fall splashes when the body enters or leaves the water, or, while too few points are
  // in, once per period. A body that stays in the water raises none.
  if (lowestWater < -kImpactSpeed && (changed || (!e.IsInWater() && splashDue))) {
    Interaction::eInfo splash(entity_);
    splash.SetData(-lowestWater);
    splash.SetName(WaterTag());
    splash.RunHandler(e.GetImpactHandler());
    Interaction::eInfo effect(entity_);
    effect.SetPosition(waterPoint);
    effect.SetEffector(entity_);
    Physics::InteractionCalls().applyTerrainEffect(1, effect);
  }
  if (lowestGround < -kImpactSpeed) RaiseImpact(-lowestGround, groundVolume, groundFoot);

  e.SetOnGround(!contacts.empty());
  if (!contacts.empty()) {
    eContactReducer reducer;
    // Begun just before posting, so contacts already waiting from other bodies are neither counted
    // nor dropped.
    reducer.Begin(kMaxContacts);
    for (const eGroundContact& c : contacts) {
      AddContact(c.point, c.normal, c.depth, GroundMaterial(c.point), VolumeMaterial(*c.volume));
    }
    reducer.End();
  }
  contacts.clear();
}

void eBodySimulator::AddContact(const Vec3& point, const Vec3& normal, float depth, const Physics::eMaterialRecord& a,
                                const Physics::eMaterialRecord& b) {
  // The null second body stands for the static world, and the normal points from the ground
  // towards this body.
  Physics::PostContact(eBodyContact(&body_, nullptr, point, normal, depth, Physics::CombineFriction(a, b),
                                    Physics::CombineRestitution(a, b)));
}

void eBodySimulator::Advance() {
  if (!entity_) return;
  Physics::eSimulatedEntity& e = *entity_;
  body_.Step(QuantLength());
  // A reference to the entity's own matrix, so the next call writes the new pose straight into the
  // entity.
  Mat34& transform = e.GetTransform();
  body_.GetTransform(transform);
  Vec3 origin = transform.T;
  if (Physics::SceneCalls().clampToClipper(e, origin, e.GetRadius())) {
    transform.T = origin;
    // The body has to follow the clamped origin, or its next step would start from the place
    // outside.
    body_.SetTransform(transform);
    body_.Update();
  }
  // Reported after the clamp, so that the entity reacts to the final pose, and before a resting
  // body is stopped.
  e.OnTransformChanged(3, 2);
  if (body_.IsResting()) e.StopSimulation();
}

// Sets absolute values rather than scaling the current ones, so repeated calls with the same mode
// do not add up. Gravity in water is half of that outside.
void eBodySimulator::SetWaterMode(bool inWater) {
  body_.SetInWater(inWater);
  const float damping = inWater ? 200.0f : 2000.0f;
  body_.SetLinearDamping(damping);
  body_.SetAngularDamping(damping);
  body_.SetGravity(Vec3(0.0f, 0.0f, -Core::Gravity * (inWater ? 0.5f : 1.0f)));
}
