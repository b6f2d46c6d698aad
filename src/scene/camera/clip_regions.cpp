/*
 * Holds the map's clip regions and applies the current player's one to the camera, the haze and
 * the points that must stay inside the map. The list owns the named regions, while the players and
 * the common region hold copies, so a change to a named region reaches them only through
 * SetForAll, SetForPlayer or Recompute. The camera setters read the limits through CurrentRegion
 * at each call. The bindings at the end hand the same answers to the renderer, views, entities and
 * physics.
 */
#include "scene/camera/clip_regions.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/string_helpers.h"
#include "dda/generic_vector.h"
#include "dda/handlers.h"
#include "dda/operation_record.h"
#include "dda/request.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "geometry/physics_calls.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "platform/char_table.h"
#include "render/camera.h"
#include "render/haze.h"
#include "scene/actor_services.h"
#include "scene/region_values.h"
#include "scene/scene_links.h"
#include "scene/terrain/territory.h"
#include "view/services.h"

namespace Scene {
namespace {

Core::eConsoleVariable s_viewAngleDistanceK("cam_viewAngleDistanceK", 0.5f);
Core::eConsoleVariable s_viewAngleFree("cam_viewAngleFree", true);
Core::eConsoleVariable s_viewAngleFreeMin("cam_viewAngleFreeMin", 5.0f);
Core::eConsoleVariable s_viewAngleFreeMax("cam_viewAngleFreeMax", 85.0f);
Core::eConsoleVariable s_distanceFreeMin("cam_distanceFreeMin", 100.0f);
Core::eConsoleVariable s_distanceFreeMax("cam_distanceFreeMax", 660.0f);
// The renderer's haze reads it by name.
Core::eConsoleVariable s_hazeBoundaryDistance("r_hazeBoundaryDistance", 500);

constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kUnbounded = Render::Services::kUnboundedExtent;

float HazeBoundary() { return static_cast<float>(s_hazeBoundaryDistance.GetInt()); }

// The scene view registers `cam_clip`; until it exists the limits hold.
bool IsCameraClipped() {
  // The look-up is repeated until the variable is found, and the pointer is then kept for later
  // calls.
  static Core::eConsoleVariable* variable = nullptr;
  if (!variable) variable = Core::FindVariable("cam_clip");
  return !variable || variable->GetInt() != 0;
}

bool IsUnboundedView() { return !Render::GetHaze().enabled || EditorBarShown; }

eClipper& CurrentRegion() { return Clippers().GetParams(LinkedCurrentPlayer()); }

}  // namespace

bool EditorBarShown = false;

// --- One region --------------------------------------------------------------------------

void eClipper::CopyFrom(const eClipper& other, bool withName) {
  world = other.world;
  pather = other.pather;
  camera = other.camera;
  viewAngle = other.viewAngle;
  distance = other.distance;
  if (withName) name = other.name;
}

// Null counts as an empty name. Lower-casing here is what lets a look-up with a lower-cased tag
// find the region whatever case the map used.
void eClipper::SetName(const char* text) {
  std::string lower = text ? text : "";
  Platform::ToLowerInPlace(lower);
  name = eTag(lower);
}

bool eClipper::ClampPoint(Vec3& point, float margin) const {
  const Vec3 before = point;
  // Unlike std::clamp, this stays defined when a large margin makes low exceed high. With a world
  // from 0 to 1000 and a margin of 50, x = 20 becomes 50 and x = 990 becomes 950.
  const auto clamp = [](float& value, float low, float high) {
    if (value < low) {
      value = low;
    } else if (value > high) {
      value = high;
    }
  };
  clamp(point.x, world.min.x + margin, world.max.x - margin);
  clamp(point.y, world.min.y + margin, world.max.y - margin);
  clamp(point.z, margin - 1024.0f, 4096.0f - margin);
  return point.x != before.x || point.y != before.y || point.z != before.z;
}

Box2 eClipper::GetPatherArea() const {
  const float widen = HazeBoundary();
  return Box2({pather.min.x - widen, pather.min.y - widen}, {pather.max.x + widen, pather.max.y + widen});
}

float eClipper::AngleForDistance(float value) const {
  // An empty or reversed distance range would divide by zero or turn the law round, so the minimum
  // angle is used.
  if (!(distance.max > distance.min)) return viewAngle.min;
  // With distances 100 to 500, angles 30 to 70 and a share of 0.5, a distance of 300 gives 30 +
  // 0.5 * 40 * 0.5 = 40 degrees, and 500 gives 50.
  return viewAngle.min + (value - distance.min) / (distance.max - distance.min) * (viewAngle.max - viewAngle.min) *
                             s_viewAngleDistanceK.GetFloat();
}

Render::Services::eClipperParams eClipper::GetParams() const {
  Render::Services::eClipperParams params;
  params.world = world;
  params.camera = camera;
  params.pather = pather;
  params.viewAngle = viewAngle;
  params.distance = distance;
  return params;
}

void eClipper::DDA_Handle() {
  DDA::Parameter<Box2>("world", &world);
  DDA::Parameter<Box2>("camera", &camera);
  DDA::Parameter<Box2>("pather", &pather);
  DDA::Parameter<tRange<float>>("distance", &distance);
  DDA::Parameter<tRange<float>>("viewAngle", &viewAngle);
  // The territory's water level is no field of a region but is read and
  // written as one of its properties; every region shows the same level.
  eTerritory* territory = GetCurrentTerritory();
  float water = territory ? territory->GetWaterLevel() : 0.0f;
  const float before = water;
  DDA::eParamHints waterHints;
  // A level of practically 0 is left out when the region is written.
  waterHints.SetFlag(DDA::eParamHints::FlagWrite, std::fabs(water) >= 0.00001f);
  DDA::Parameter<float>("water", &water, &waterHints);
  // The level goes back to the territory only if the parameter call changed it, so merely writing
  // or showing a region does not set it.
  if (territory && water != before) territory->SetWaterLevel(water);
}

// --- The regions -------------------------------------------------------------------------

eClippers::~eClippers() { DeleteAll(); }

eClippers& Clippers() {
  static eClippers clippers;
  return clippers;
}

eClipper& eClippers::GetParams(uint8_t player) { return player < kPlayers ? players_[player] : common_; }

eClipper& eClippers::GetForEntity(const eEntity* entity) {
  if (entity && (entity->GetKind() & eEntity::KindActor)) {
    eActorCalls& actors = ActorCalls();
    // The cast only satisfies the service's signature; the actor is used as const from here on.
    if (const eActor* actor = actors.fromEntity(const_cast<eEntity*>(entity)))
      return GetParams(actors.getPlayer(actor));
  }
  return common_;
}

eClipper& eClippers::FindByName(const eTag& name) {
  // If two regions share a name, the first in the list wins.
  for (eClipper* region : *this) {
    if (region->name == name) return *region;
  }
  // One scratch region serves every failed look-up, and the next miss overwrites it. Callers
  // should copy what they need, as SetForAll does, and not keep the reference.
  static eClipper scratch;
  scratch.CopyFrom(common_, false);
  scratch.name = eTag();
  return scratch;
}

void eClippers::SetForAll(const eTag& name) {
  forAll_ = name;
  const eClipper& region = FindByName(name);
  // The name is copied too, so after a miss the players' regions carry an empty name while forAll_
  // keeps the one asked for.
  for (eClipper& player : players_) player.CopyFrom(region, true);
}

void eClippers::SetForPlayer(uint8_t player, const eClipper& region) {
  if (player < kPlayers) players_[player].CopyFrom(region, true);
}

void eClippers::EnsureAuto() {
  if (!empty()) return;
  auto* region = new eClipper();
  region->SetName("[auto]");
  push_back(region);
}

// Grows the first region in place, so it never shrinks back here; running it again without other
// changes gives the same boxes. A first world box spanning x 0 to 100 and another spanning -50 to
// 80 give -50 to 100. The angle and distance ranges are not merged: the common region gets those
// of the first.
void eClippers::Recompute() {
  EnsureAuto();
  eClipper& first = *front();
  const auto enclose = [](Box2& box, const Box2& other) {
    box.min.x = std::min(box.min.x, other.min.x);
    box.min.y = std::min(box.min.y, other.min.y);
    box.max.x = std::max(box.max.x, other.max.x);
    box.max.y = std::max(box.max.y, other.max.y);
  };
  for (size_t i = 1; i < size(); ++i) {
    const eClipper& other = *(*this)[i];
    enclose(first.world, other.world);
    enclose(first.pather, other.pather);
    enclose(first.camera, other.camera);
  }
  common_.CopyFrom(first, false);
}

// The list holds owning raw pointers, so it must be cleared right after the deletes or it would
// keep dangling ones.
void eClippers::DeleteAll() {
  for (eClipper* region : *this) delete region;
  clear();
}

void eClippers::Reset() {
  forAll_ = eTag();
  edited_ = eTag();
  // Must precede EnsureAuto, which adds its region only to an empty list.
  DeleteAll();
  EnsureAuto();
  common_ = eClipper();
  for (eClipper& player : players_) player = eClipper();
}

DDA::eServer* eClippers::CreateItem(const char* name) {
  auto* region = new eClipper();
  region->SetName(name);
  const DDA::eRequest* request = DDA::CurrentRequest();
  // While a request unpacks data the region keeps its default values for the data to fill;
  // otherwise it starts as a copy of the common one, under its own name.
  if (!request || request->Mode() != DDA::eRequest::Unpack) region->CopyFrom(common_, false);
  return region;
}

void eClippers::DDA_Handle() {
  DDA::eNamedVector<eClipper>::DDA_Handle();
  if (DDA::DeclareEditorAction("Set For All Players", "")) {
    // The last action's path text serves as the region's name and is lower-cased to match the
    // stored tags.
    std::string name = DDA::EditorActionPath().ToString();
    Platform::ToLowerInPlace(name);
    SetForAll(eTag(name));
  }
}

// --- Haze and the edge of the map --------------------------------------------------------------

float GetHazeFactor(const Vec3& point) {
  if (IsUnboundedView()) return 1.0f;
  const Box2 area = CurrentRegion().GetPatherArea();
  const float fade = HazeBoundary();
  // The distance to the nearer of the two edges, 0 for a point outside. The area is widened by the
  // same length as the fade, so the factor reaches 1 just at the pather box itself.
  const float dx = std::max(0.0f, std::min(point.x - area.min.x, area.max.x - point.x));
  const float dy = std::max(0.0f, std::min(point.y - area.min.y, area.max.y - point.y));
  float factor = 1.0f;
  // The two axes multiply: with a fade of 500, a point 250 from the x edge and 100 from the y edge
  // gets 0.5 * 0.2 = 0.1. A fade of 0 never divides, as dx cannot be below it.
  if (dx < fade) factor *= dx / fade;
  if (dy < fade) factor *= dy / fade;
  return std::clamp(factor, 0.0f, 1.0f);
}

bool IsOutsidePatherArea(const Box3& box) {
  const Box2& pather = CurrentRegion().pather;
  // Tests the plain pather box, not the widened one; a box that just touches the edge still counts
  // as inside.
  return box.min.x < pather.min.x || box.min.y < pather.min.y || box.max.x > pather.max.x || box.max.y > pather.max.y;
}

Box2 GetVisibleArea() {
  if (IsUnboundedView()) return Box2({-kUnbounded, -kUnbounded}, {kUnbounded, kUnbounded});
  return CurrentRegion().GetPatherArea();
}

// --- The camera ---------------------------------------------------------------------------------

Vec3 GetCameraTarget() { return eCamera::Perspective().GetTarget(); }

void SetCameraDistance(float value) {
  eCamera& camera = eCamera::Perspective();
  const eClipper& region = CurrentRegion();
  const bool clipped = IsCameraClipped();
  if (!clipped) {
    value = std::max(value, 1.0f);
  } else {
    // With a free range of 100 to 660, a region allowing 200 to 900 gives 100 to 900.
    const float low = std::min(region.distance.min, s_distanceFreeMin.GetFloat());
    const float high = std::max(region.distance.max, s_distanceFreeMax.GetFloat());
    value = std::clamp(value, low, std::max(low, high));
  }
  // Read before the new distance is set, because the angle law below needs both.
  const float old = camera.GetDistance();
  camera.SetDistance(value);
  if (clipped && region.viewAngle.min > 0.0f && !s_viewAngleFree.GetBool()) {
    // Zooming keeps the angle where it stood within the region's angle law.
    const float before = region.AngleForDistance(old);
    // Scales the angle by the ratio of the law's two values: if the law goes from 40 to 50, an
    // angle of 44 becomes 55. The camera already has its new distance, so SetViewAngle clamps
    // against the limit that belongs there. A law value of 0 cannot be divided by and leaves the
    // angle alone.
    if (before != 0.0f) SetViewAngle(GetViewAngle() * region.AngleForDistance(value) / before);
  }
}

float GetViewAngle() { return eCamera::Perspective().GetViewAngle() * kRadiansToDegrees; }

void SetViewAngle(float degrees) {
  eCamera& camera = eCamera::Perspective();
  if (!IsCameraClipped()) {
    degrees = std::clamp(degrees, 0.0f, 90.0f);
  } else if (s_viewAngleFree.GetBool()) {
    const float low = s_viewAngleFreeMin.GetFloat();
    degrees = std::clamp(degrees, low, std::max(low, s_viewAngleFreeMax.GetFloat()));
  } else {
    const eClipper& region = CurrentRegion();
    const float low = region.AngleForDistance(camera.GetDistance());
    // The law runs on past the region's greatest distance, so low can exceed the maximum angle;
    // std::clamp needs its bounds in order, hence the inner max.
    degrees = std::clamp(degrees, low, std::max(low, region.viewAngle.max));
  }
  camera.SetViewAngle(degrees * kDegreesToRadians);
}

float GetYawAngle() { return eCamera::Perspective().GetYawAngle() * kRadiansToDegrees; }

void SetYawAngle(float degrees) { eCamera::Perspective().SetYawAngle(degrees * kDegreesToRadians); }

namespace {

// The renderer's haze and clip region, the views' fade and ground clip, the
// entities' clip shaders and the physics' clamp all ask the regions.
const Core::tBinding g_clipperParams(Render::Services::Scene().getClipperParams,
                                     [](uint8_t player) { return Clippers().GetParams(player).GetParams(); });
const Core::tBinding g_visibleArea(Render::Services::Scene().getVisibleArea, &GetVisibleArea);
const Core::tBinding g_hazeFactor(View::SceneCalls().getHazeFactor, &GetHazeFactor);
const Core::tBinding g_viewsOutside(View::SceneCalls().isOutsidePatherArea, &IsOutsidePatherArea);
const Core::tBinding g_entitiesOutside(Entity::SceneCalls().isOutsidePatherArea, &IsOutsidePatherArea);
const Core::tBinding g_clampPoint(Physics::SceneCalls().clampToClipper,
                                  [](const Physics::eSimulatedEntity& simulated, Vec3& point, float margin) {
                                    // A simulated object that is no game entity gives null here,
                                    // which GetForEntity answers with the common region.
                                    const auto* entity = dynamic_cast<const eGameEntity*>(&simulated);
                                    return Clippers().GetForEntity(entity).ClampPoint(point, margin);
                                  });

}  // namespace

}  // namespace Scene
