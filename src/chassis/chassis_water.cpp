#include "chassis/chassis_water.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "chassis/car_path_builder.h"
#include "chassis/chassis_manager.h"
#include "chassis/chassis_registry.h"
#include "core/error.h"
#include "core/format.h"
#include "dda/handlers.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/body_simulator.h"
#include "geometry/volume_record.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "pather/locomotion_path.h"
#include "pather/path_buffer.h"
#include "pather/two_point_candidates.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "view/view.h"

namespace {

using Actor::eChassis;
using Actor::eChassisWater;

constexpr const char* kWaterSource = "eChassisWater";
constexpr float kWaterLeast = 0.00001f;
constexpr float kWaterMetres = 20.0f;
constexpr float kWaterMetresPerSecond = 0.02f;

enum eWaterKeyword : int32_t {
  kWaterLine = 345,
  kCurWaterLine = 346,
  kSinkSpeed = 347,
};

eSDLKeyword* g_waterKeywords = nullptr;
const eSDLKeyword g_wkWaterLine(g_waterKeywords, "WaterLine", kWaterLine);
const eSDLKeyword g_wkCurWaterLine(g_waterKeywords, "CurWaterLine", kCurWaterLine);
const eSDLKeyword g_wkSinkSpeed(g_waterKeywords, "SinkSpeed", kSinkSpeed);

const Actor::eChassisRegistration g_waterChassis("water", [] {
  return tRef<eChassis>(new eChassisWater(), kAdoptRef);
});

// A saved float as it stands in the file: a number past the float range
// comes back as an infinity for the caller to refuse, where GetFloat would
// end the load.
float WaterSavedFloat(eSDLReader& reader) {
  const eSDLToken& token = reader.Next();
  if (token.kind != eSDLToken::Int && token.kind != eSDLToken::Float) {
    reader.PutBack();
    return reader.GetFloat();
  }
  return token.floatValue;
}

void WriteWaterFloat(eSDLWriter& writer, int32_t keyword, float value) {
  writer.OpenBlock(keyword);
  writer.Stream().WriteFloat(value);
  writer << eSDLWriter::EndBlock;
}

// The vector of unit length, the zero vector for a (near) zero one.
Vec2 WaterUnit(const Vec2& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y);
  if (!(length >= kWaterLeast) || !std::isfinite(length)) return Vec2(0.0f, 0.0f);
  return Vec2(v.x / length, v.y / length);
}

float WaterGroundAt(const Vec3& point) {
  const eTerritory* territory = Scene::GetCurrentTerritory();
  return territory ? territory->GetHeight(point) : 0.0f;
}

// Every view of the bone active (a bone without views plays vacuously).
bool ViewsPlaying(const eBone& bone) {
  return std::all_of(bone.GetViews().begin(), bone.GetViews().end(), [](const ViewEntry& entry) {
    return !entry.view || entry.view->HasFlag(eView::FlagActive);
  });
}

void SetViewsActive(eBone& bone, bool on) {
  for (const ViewEntry& entry : bone.GetViews()) {
    if (entry.view) entry.view->SetActive(on ? eView::CommandActivate : eView::CommandDeactivate);
  }
}

}  // namespace

namespace Actor {

float GetWaterLevel() {
  const eTerritory* territory = Scene::GetCurrentTerritory();
  return territory ? territory->GetWaterLevel() : 0.0f;
}

bool IsWaterAt(const Vec3& point) {
  if (!Scene::GetCurrentTerritory()) return false;
  Scene::eTerrainKind kind;
  return Scene::IsWaterPP(Scene::GetTerrainPPAt(kind, point).pp);
}

eChassisWater::eChassisWater() = default;
eChassisWater::~eChassisWater() = default;

eChassisWater* eChassisWater::From(eResource* resource) { return dynamic_cast<eChassisWater*>(resource); }
const eChassisWater* eChassisWater::From(const eResource* resource) {
  return dynamic_cast<const eChassisWater*>(resource);
}

tRef<eChassis> eChassisWater::CreateNew() const { return tRef<eChassis>(new eChassisWater(), kAdoptRef); }

eResource* eChassisWater::CopyFrom(const eResource& source, uint32_t flags) {
  eChassisWheel::CopyFrom(source, flags);
  const eChassisWater* other = From(&source);
  if (!other || other == this) return this;
  waterLine_ = other->waterLine_;
  sinkSpeed_ = other->sinkSpeed_;
  currentWaterLine_ = other->waterLine_;
  return this;
}

void eChassisWater::SetWaterLine(float line) {
  if (!std::isfinite(line)) return;
  waterLine_ = line;
}

// --- Reading and writing -----------------------------------------------------------------------

void eChassisWater::Read(int32_t phase, eSDLReader& reader) {
  if (phase == PhaseBegin) {
    currentGiven_ = false;
    eChassisWheel::Read(phase, reader);
    return;
  }
  if (phase == PhaseEnd) {
    eChassisWheel::Read(phase, reader);
    if (!currentGiven_) currentWaterLine_ = waterLine_;
    currentGiven_ = false;
    return;
  }
  if (phase != PhaseBlock) {
    eChassisWheel::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_waterKeywords);
  int32_t keyword = 0;
  if (reader.Peek(eSDLToken::Keyword)) keyword = reader.GetKeywordId();
  if (keyword >= kWaterLine && keyword <= kSinkSpeed) {
    ReadWaterItem(keyword, reader);
    reader.PopKeywordList();
  } else {
    if (keyword != 0) reader.PutBack();
    reader.PopKeywordList();
    eChassisWheel::Read(phase, reader);
  }
}

void eChassisWater::ReadWaterItem(int32_t keyword, eSDLReader& reader) {
  switch (keyword) {
    case kWaterLine: {
      // Mission logic may have changed it: a saved game carries it too.
      const float value = WaterSavedFloat(reader);
      if (std::isfinite(value) && std::isfinite(value * kWaterMetres)) {
        waterLine_ = value * kWaterMetres;
      } else {
        WarnNotANumber("WaterLine");
      }
      break;
    }
    case kCurWaterLine: {
      const float value = WaterSavedFloat(reader);
      if (std::isfinite(value) && std::isfinite(value * kWaterMetres)) {
        currentWaterLine_ = value * kWaterMetres;
        currentGiven_ = true;
      } else {
        WarnNotANumber("CurWaterLine");
      }
      break;
    }
    case kSinkSpeed:
      sinkSpeed_ = reader.GetFloat() * kWaterMetresPerSecond;
      break;
    default:
      Error::Report(kWaterSource, __LINE__, "unexpected token");
  }
}

void eChassisWater::WarnNotANumber(const char* what) const {
  const std::string where = owner_ ? Entity::GetDebugName(owner_) : "chassis \"" + kind_.GetText() + "\"";
  Error::WarningFmt(kWaterSource, __LINE__, eFormat("%1%: %2% is not a number") << where << what);
}

void eChassisWater::Write(eSDLWriter& writer, const eChassis& reference) const {
  eChassisWheel::Write(writer, reference);
  const eChassisWater* base = From(&reference);
  const tRef<eChassis> fresh = base ? tRef<eChassis>() : CreateNew();
  if (!base) base = From(fresh.Get());
  writer.PushKeywordList(g_waterKeywords);
  if (std::fabs(waterLine_ - base->waterLine_) > kWaterLineLeast) {
    WriteWaterFloat(writer, kWaterLine, waterLine_ / kWaterMetres);
  }
  if (std::fabs(currentWaterLine_ - waterLine_) > kWaterLineLeast) {
    WriteWaterFloat(writer, kCurWaterLine, currentWaterLine_ / kWaterMetres);
  }
  if (sinkSpeed_ != base->sinkSpeed_) WriteWaterFloat(writer, kSinkSpeed, sinkSpeed_ / kWaterMetresPerSecond);
  writer.PopKeywordList();
}

// --- Properties ----------------------------------------------------------------------------------

void eChassisWater::HandleProperties() {
  eChassisWheel::HandleProperties();
  float metres = waterLine_ / kWaterMetres;
  if (DDA::Parameter<float>("waterline", &metres)) {
    if (std::isfinite(metres) && std::isfinite(metres * kWaterMetres)) {
      waterLine_ = metres * kWaterMetres;
    } else {
      WarnNotANumber("waterline");
    }
  }
}

// --- Questions -------------------------------------------------------------------------------------

bool eChassisWater::IsMoving() const {
  return std::fabs(currentWaterLine_ - waterLine_) > kWaterLineLeast || eChassisWheel::IsMoving();
}

bool eChassisWater::IsSwimming() const { return !IsBroken() && owner_ && IsWaterAt(owner_->GetPosition()); }

bool eChassisWater::IsPlaceAllowed(const Vec3& point) const {
  return IsWaterAt(point) && WaterGroundAt(point) < GetWaterLevel() - waterLine_;
}

float eChassisWater::PathCost(const Locomotion::ePathMetrics& metrics) const {
  if (metrics.turning > 0.0f) return -1.0f;
  return 0.05f * (0.35f * metrics.reverseLength + 0.15f * metrics.forwardLength) +
         static_cast<float>(metrics.directionChanges);
}

// --- Paths -------------------------------------------------------------------------------------------

void eChassisWater::CreateLocomotionPath(const Pather::ePathBuffer& points, Locomotion::ePath& path, bool flag) {
  const std::vector<Vec2> route = RouteFromStart(points);
  if (route.size() < 2 || !owner_) return;
  if (route.size() == 2) {
    const Vec3& at = owner_->GetPosition();
    std::vector<Locomotion::ePath> candidates;
    Locomotion::BuildTwoPointCandidates(Vec2(at.x, at.y), route[1], heading_, turnRadius_, candidates);
    if (ChooseCandidatePath(path, candidates, heading_, flag)) return;
  }
  eCarPathBuilder builder;
  builder.Init(path, route, *owner_, heading_, turnRadius_, 2.0f * turnRadius_);
  builder.Build(kPathHalfLength, !HasFlag(FlagDisableForward), !HasFlag(FlagDisableBackward));
}

int32_t eChassisWater::OrderMove(Order::eOrder& order, int32_t request) {
  if (refuseNextMove_) {
    refuseNextMove_ = false;
    return ResultCannot;
  }
  return eChassisWheel::OrderMove(order, request);
}

// --- Placement and motion ------------------------------------------------------------------------------

void eChassisWater::PlaceOnGround(Mat34& transform, const Vec3* position, const Vec3* direction) {
  Vec3 at = position ? *position : (owner_ ? owner_->GetPosition() : transform.T);
  if (!std::isfinite(at.x) || !std::isfinite(at.y)) at = owner_ ? owner_->GetPosition() : transform.T;
  Vec2 heading = heading_;
  if (direction && std::isfinite(direction->x) && std::isfinite(direction->y)) {
    heading = Vec2(direction->x, direction->y);
  }
  heading = WaterUnit(heading);
  if (heading.x == 0.0f && heading.y == 0.0f) heading = Vec2(1.0f, 0.0f);
  float height = GetWaterLevel() - currentWaterLine_;
  if (!std::isfinite(height)) height = GetWaterLevel();
  const Vec3 up(0.0f, 0.0f, 1.0f);
  const Vec3 forward(heading.x, heading.y, 0.0f);
  Vec3 left;
  left.SetCross(up, forward);
  transform.R0 = forward;
  transform.R1 = left;
  transform.R2 = up;
  transform.T = Vec3(at.x, at.y, height);
}

void eChassisWater::Tick() {
  eChassisWheel::Tick();
  if (!IsOwnerSimulated()) {
    if (std::fabs(currentWaterLine_ - waterLine_) > kWaterLineLeast) {
      // The sink speed is the largest change, whatever its sign in the data.
      const float most = std::fabs(sinkSpeed_);
      const float step = std::clamp(waterLine_ - currentWaterLine_, -most, most);
      currentWaterLine_ += step;
      if (driveState_ == DriveIdle && owner_) {
        const Vec3 at = owner_->GetPosition();
        PlaceOnGround(owner_->GetTransform(), &at, nullptr);
        owner_->NotifyTransform();
      }
    }
  }
  if (IsOwnerSimulated()) UpdateBubbles();
}

void eChassisWater::MoveTo(const Vec3& position, const Vec2& heading, float distance) {
  if (!owner_) return;
  if (!IsWaterAt(position)) {
    refuseNextMove_ = true;
    return;
  }
  Mat34 placed = owner_->GetTransform();
  const Vec3 direction(heading.x, heading.y, 0.0f);
  PlaceOnGround(placed, &position, &direction);

  // The hull points as they would lie after the step.
  std::vector<eBodySimulator::eSamplePoint> hull;
  eBodySimulator::CollectPoints(*owner_, Physics::eVolumeRecord::kContactGround, hull);
  const Mat34& now = owner_->GetWorldMatrix();
  const eTerritory* territory = Scene::GetCurrentTerritory();
  Vec2 push(0.0f, 0.0f);
  bool touched = false;
  for (const eBodySimulator::eSamplePoint& sample : hull) {
    Vec3 local;
    InverseTransformPoint(local, now, sample.point);
    Vec3 point;
    TransformPoint(point, local, placed);
    if (!(WaterGroundAt(point) > point.z)) continue;
    touched = true;
    Vec3 hit;
    if (territory && territory->TraceSegment(placed.T, point, &hit)) {
      push.x += hit.x - point.x;
      push.y += hit.y - point.y;
    }
  }
  Vec3 to = position;
  if (touched) {
    const Vec2 along = WaterUnit(Vec2(velocity_.x, velocity_.y));
    const Vec2 away = WaterUnit(push);
    const float c = along.x * away.x + along.y * away.y;
    if (c < 0.0f) {
      if (eChassisManager* manager = GetChassisManager(owner_)) manager->BeginExitFromWater();
      if (!IsDirectControl()) {
        refuseNextMove_ = true;
        return;
      }
    }
    const float length = std::sqrt(push.x * push.x + push.y * push.y);
    const float limit = c > kShallowTouch ? kShoreNudge : std::min(length, kPushPerSpeed * std::fabs(currentSpeed_));
    if (length > limit && length > 0.0f) {
      push.x = push.x / length * limit;
      push.y = push.y / length * limit;
    }
    if (std::isfinite(push.x) && std::isfinite(push.y)) {
      to.x += push.x;
      to.y += push.y;
    }
  }
  eChassisWheel::MoveTo(to, heading, distance);
}

// --- Bubbles -------------------------------------------------------------------------------------------

void eChassisWater::UpdateBubbles() {
  eSkeleton* root = owner_ ? owner_->GetSkeleton() : nullptr;
  if (!root) return;
  std::vector<eBone*> bones;
  root->CollectByPrefix("fx_bulb", bones);
  const float level = GetWaterLevel();
  for (eBone* bone : bones) {
    const Vec3 at = bone->GetWorldMatrix().T;
    const bool near = IsWaterAt(at) && std::fabs(at.z - level) <= kBubbleReach;
    const bool shown = bone->HasFlag(eBone::FlagVisible) && ViewsPlaying(*bone);
    if (near) {
      if (!shown) {
        bone->SetVisibility(true);
        SetViewsActive(*bone, true);
      }
    } else if (shown) {
      bone->SetVisibility(false);
      SetViewsActive(*bone, false);
    }
  }
}

}  // namespace Actor
