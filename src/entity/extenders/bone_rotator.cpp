/*
 * Turns revolute bones of an entity's model on quant events, either spinning them or stepping a
 * watcher's joint chain toward a moving target. Refresh and skeleton events look the bones up by
 * name; until that succeeds Update and Draw pass an item over. Watch starts the watcher by
 * clearing its state, resolving the bones and asking NextTarget for a first target. From then on
 * each quant runs Aim, and a finished aim fetches the next target or ends the run. Properties and
 * the reflected function both come in through DDA_Handle.
 */
#include "entity/extenders/bone_rotator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "bone/parametric_bone.h"
#include "bone/skeleton.h"
#include "core/console.h"
#include "core/quant_control.h"
#include "core/unit_constants.h"
#include "dda/handlers.h"
#include "dda/operation_record.h"
#include "dda/param_hints.h"
#include "dda/request.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "render/layer_registry.h"
#include "view/shape_draw.h"

namespace Entity {

namespace {

// Draws the watcher's target, its aim and the bone's own x axis.
Core::eConsoleVariable v_watcher("v_watcher", false);

// One turn of the radius sweep is cut into 32 targets, 11.25 degrees apart.
constexpr int32_t kSweepTargets = 32;
// A leg between two waypoints is walked in this many targets.
constexpr int32_t kLegTargets = 10;
constexpr float kMinRadius = 0.00001f;
constexpr float kCrossHalf = 10.0f;
constexpr uint32_t kTargetColour = 0xFFFFFF00;
constexpr uint32_t kAxisColour = 0xFFFF00FF;
constexpr uint32_t kAimColour = 0xFF00FFFF;

// The combo stores an index into this table, so the order has to match eWatchMode: 0 radius, 1
// waypoint, 2 stop. The null closes the list.
const char* const kWatchModes[] = {"radius", "waypoint", "stop", nullptr};

const DDA::eParamHints& WatchModeHints() {
  static const DDA::eParamHints hints = [] {
    DDA::eParamHints made;
    made.SetEditor(DDA::eParamHints::EditorCombo)
        .SetListMode(DDA::eParamHints::ListIndex)
        .SetStringTable(kWatchModes)
        .SetFlag(DDA::eParamHints::FlagBound, true)
        .SetFlag(DDA::eParamHints::FlagFreeText, false);
    return made;
  }();
  return hints;
}

// The arguments of Watch: the radius only for "radius", the waypoint only
// for "waypoint".
void DeclareWatchArguments(int32_t& mode, float& radius, std::string& waypoint) {
  // The mode is declared first because its value, once read, decides which argument follows.
  DDA::Parameter<int>("mode", &mode, &WatchModeHints());
  if (mode == eBoneRotatorExtender::WatchRadius) DDA::Parameter<float>("radius", &radius);
  if (mode == eBoneRotatorExtender::WatchWaypoint) DDA::NonEmptyStringParameter("waypoint", &waypoint);
}

// An entity that is not an actor is never idle in this sense, so its bones keep turning.
bool IsIdleActor(const eGameEntity& owner) {
  if ((owner.GetKind() & eEntity::KindActor) == 0) return false;
  const eActorCalls& actors = ActorCalls();
  return !actors.isActive(&owner) || actors.isAiming(&owner);
}

const eExtenderRegistrar g_boneRotatorKind("bone_rotator", &MakeExtender<eBoneRotatorExtender>);
DDA::tFunctionRegistration<eFunctionWatch> g_watchFunction("bone_rotator/Watch");

}  // namespace

// --- Items -----------------------------------------------------------------------------------------

void eBoneRotatorExtender::eItem::Resolve(eSkeleton* skeleton) {
  // An empty name, a missing skeleton and a bone of another type all end as null, which the
  // callers test before using the bone.
  eBone* found = skeleton && !boneName.IsEmpty() ? skeleton->FindBone(boneName) : nullptr;
  bone = dynamic_cast<eRevoluteBone*>(found);
}

void eBoneRotatorExtender::eItemRotated::Update() {
  // Degrees per second over milliseconds, in radians; the joint's own speed
  // and limits are for the solvers, not for a spinning part.
  float value = bone->GetValue() + speed * static_cast<float>(Core::GetQuantControl().GetQuantStep()) *
                                       std::numbers::pi_v<float> / 180000.0f;
  // At 45 degrees per second and a quant of 40 ms the step is 45 * 40 * pi / 180000, about 0.0314
  // radians or 1.8 degrees.
  bone->Normalize(value);
  bone->SetValue(value);
}

void eBoneRotatorExtender::eItemRotated::DDA_Handle() {
  DDA::Parameter<bool>("on", &active);
  DDA::Parameter<float>("speed", &speed);
}

bool eBoneRotatorExtender::eItemWatcher::Aim() {
  Bone::eIkTarget aim;
  aim.kind = Bone::eIkTarget::Direction;
  aim.vector = Difference(target, bone->GetWorldMatrix().T);
  // The solver works on the chain itself, so the pose is saved before and restored after it; the
  // joints then move from their real pose through IK_ChainApply.
  bone->IK_SaveChain();
  const bool converged = bone->IK_SolveChain(aim, nullptr, 0);
  bone->IK_RestoreChain();
  bone->IK_ChainApply(1);
  return converged || bone->IK_RemainingTime() == 0;
}

void eBoneRotatorExtender::eItemWatcher::Update() {
  if (!Aim()) return;
  active = NextTarget();
  if (active) {
    (void)Aim();
  } else {
    Reset();
  }
}

// The bone, its name and the active flag are left to the caller. The counter goes to -1 because
// NextTarget adds one before use, which makes the first target number 0.
void eBoneRotatorExtender::eItemWatcher::Reset() {
  radius = 0.0f;
  target = Vec3::Zero;
  step = Vec3::Zero;
  waypoint = eTag();
  counter = -1;
}

// Needs target to stand on the current waypoint already, since the step is measured from it. For a
// leg of 50 units along x the step is 5. The step is zeroed first, so each failure leaves the
// target standing still.
bool eBoneRotatorExtender::eItemWatcher::PrepareLeg() {
  step = Vec3::Zero;
  const eMissionCalls& mission = MissionCalls();
  const Helper::eWaypoint* current = mission.findWaypoint(waypoint);
  if (!current) return false;
  const eTag next = mission.chooseNextWaypoint(current, nullptr);
  if (next.IsEmpty()) return false;
  waypoint = next;
  const Helper::eWaypoint* found = mission.findWaypoint(next);
  if (!found) return false;
  step = Difference(mission.getWaypointPosition(found), target);
  step.Scale(1.0f / static_cast<float>(kLegTargets));
  return true;
}

bool eBoneRotatorExtender::eItemWatcher::NextTarget() {
  // A waypoint name takes precedence over the radius; Watch sets only one of them after its reset.
  if (waypoint.IsEmpty()) {
    if (radius < kMinRadius) return false;
    // Counts 0 to 31 and wraps, so the sweep has no end of its own. Counter 8 gives a quarter
    // turn, straight along y from the centre.
    counter = counter + 1 >= kSweepTargets ? 0 : counter + 1;
    const float angle = static_cast<float>(counter) * 2.0f * std::numbers::pi_v<float> / kSweepTargets;
    // The centre is read again for each target, so the circle follows an entity that moves.
    Vec3 centre = skeleton_ ? skeleton_->GetWorldMatrix().T : Vec3::Zero;
    const eSceneCalls& scene = SceneCalls();
    // On the ground, or on the water where the ground lies under it.
    centre.z = std::max(scene.getTerrainHeight(centre), scene.getWaterLevel());
    target = Vec3(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), centre.z);
    return true;
  }
  const eMissionCalls& mission = MissionCalls();
  ++counter;
  if (counter == 0) {
    const Helper::eWaypoint* current = mission.findWaypoint(waypoint);
    if (!current) return false;
    target = mission.getWaypointPosition(current);
    // A path of one waypoint holds it with a zero step.
    (void)PrepareLeg();
    return true;
  }
  // The new leg starts from the waypoint's own position instead of the summed steps, so rounding
  // does not build up along the path. Without a next waypoint the run ends here.
  if (counter >= kLegTargets) {
    counter = 0;
    const Helper::eWaypoint* current = mission.findWaypoint(waypoint);
    if (!current) return false;
    target = mission.getWaypointPosition(current);
    if (!PrepareLeg()) return false;
  }
  target.Add(step);
  return true;
}

// --- The extender ---------------------------------------------------------------------------------

eBoneRotatorExtender::eBoneRotatorExtender() {
  for (int32_t bit : {int32_t{EventRefresh}, 2, 3, 5, int32_t{EventSkeleton}, int32_t{EventQuant}, int32_t{EventDraw}})
    Subscribe(bit, true);
}

tRef<eResource> eBoneRotatorExtender::New() const { return tRef<eResource>(new eBoneRotatorExtender(), kAdoptRef); }

eResource* eBoneRotatorExtender::CopyFrom(const eResource& source, uint32_t flags) {
  eExtender::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const eBoneRotatorExtender*>(&source);
  // Copying from itself has to stop here, as the Clear below would empty the source too.
  if (!other || other == this) return this;
  rotated_.Clear();
  for (const eItemRotated* item : other->rotated_) {
    // The bone pointer is not copied because it belongs to the source's model; the copy stays idle
    // until ResolveBones finds its own.
    auto* copy = new eItemRotated();
    copy->boneName = item->boneName;
    copy->active = item->active;
    copy->speed = item->speed;
    rotated_.AppendItem(copy);
  }
  // Only the bone's name is taken over; a watch in progress on the source does not carry on in the
  // copy.
  watcher_.boneName = other->watcher_.boneName;
  return this;
}

void eBoneRotatorExtender::ResolveBones() {
  eSkeleton* skeleton = GetOwner() ? GetOwner()->GetSkeleton() : nullptr;
  for (eItemRotated* item : rotated_) item->Resolve(skeleton);
  watcher_.Resolve(skeleton);
  watcher_.skeleton_ = skeleton;
}

void eBoneRotatorExtender::Watch(int32_t mode, float radius, const std::string& waypoint) {
  // Clearing first keeps a waypoint from an earlier call from overriding a new radius.
  watcher_.Reset();
  switch (mode) {
    case WatchRadius:
      watcher_.radius = radius * Core::UnitsPerMetre;
      break;
    case WatchWaypoint:
      watcher_.waypoint.InitFromString(waypoint);
      break;
    // Any mode number other than the two above stops the watcher, not just WatchStop.
    default:
      watcher_.active = false;
      return;
  }
  // Has to come before NextTarget, which circles the model's root through skeleton_ and would
  // otherwise use the world origin.
  ResolveBones();
  watcher_.active = watcher_.NextTarget();
}

void eBoneRotatorExtender::DDA_Handle() {
  DDA::eParamHints boneHints;
  // The name is offered for writing only when there is one, so an unset watcher adds no property.
  boneHints.SetFlag(DDA::eParamHints::FlagWrite, !watcher_.boneName.IsEmpty());
  DDA::Parameter<eTag>("watchBone", &watcher_.boneName, &boneHints);
  if (DDA::BeginGroup("rotated")) {
    rotated_.DDA_Handle();
    DDA::EndGroup();
  }
  if (DDA::BeginGroup("bone_rotator")) {
    switch (DDA::DeclareFunction("Watch", nullptr)) {
      case DDA::FunctionDescribe:
      case DDA::FunctionCall: {
        int32_t mode = WatchWaypoint;
        float radius = 0.0f;
        std::string waypoint;
        DeclareWatchArguments(mode, radius, waypoint);
        if (DDA::EndFunction()) Watch(mode, radius, waypoint);
        break;
      }
      // Here the arguments were stored in a function object earlier, so they are taken from it and
      // not declared again.
      case DDA::FunctionExecute: {
        const auto* function = DDA::FunctionObject<eFunctionWatch>();
        Watch(function->mode, function->radius, function->waypoint);
        break;
      }
      default:
        break;
    }
    DDA::EndGroup();
  }
  // Names may have changed; reading and writing change none.
  const DDA::eRequest* request = DDA::CurrentRequest();
  const uint32_t mode = request ? request->Mode() : 0;
  if (mode != DDA::eRequest::Pack && mode != DDA::eRequest::Unpack) ResolveBones();
}

void eBoneRotatorExtender::HandleEvent(const eExtenderEvent& event) {
  switch (event.kind) {
    case EventRefresh:
    case EventSkeleton:
      ResolveBones();
      break;
    case EventQuant:
      Update();
      break;
    case EventDraw:
      Draw(event.argument);
      break;
    default:
      break;
  }
}

void eBoneRotatorExtender::Update() {
  // An idle actor skips the whole quant, so the watcher keeps its target and goes on from there
  // later.
  if (GetOwner() && IsIdleActor(*GetOwner())) return;
  for (eItemRotated* item : rotated_) {
    if (item->active && item->bone) item->Update();
  }
  if (watcher_.active && watcher_.bone) watcher_.Update();
}

void eBoneRotatorExtender::Draw(intptr_t argument) {
  if (!v_watcher.GetBool() || !watcher_.active || !watcher_.bone || !argument) return;
  auto& context = *reinterpret_cast<Render::eContext*>(argument);
  const Vec3& target = watcher_.target;
  Render::DrawLine(context, Vec3(target.x - kCrossHalf, target.y, target.z),
                   Vec3(target.x + kCrossHalf, target.y, target.z), kTargetColour, Render::LAYER_DEBUG);
  Render::DrawLine(context, Vec3(target.x, target.y - kCrossHalf, target.z),
                   Vec3(target.x, target.y + kCrossHalf, target.z), kTargetColour, Render::LAYER_DEBUG);
  const Mat34& world = watcher_.bone->GetWorldMatrix();
  const float distance = std::sqrt(Vec3::DistanceSquared(world.T, target));
  Vec3 axis = world.R0;
  // The axis is drawn as long as the way to the target, so the two lines fall together when the
  // bone's x axis points straight at it.
  axis.ScaleToLength(distance);
  Vec3 end = world.T;
  end.Add(axis);
  Render::DrawLine(context, world.T, end, kAxisColour, Render::LAYER_DEBUG);
  Render::DrawLine(context, world.T, target, kAimColour, Render::LAYER_DEBUG);
}

void eFunctionWatch::DeclareArguments() { DeclareWatchArguments(mode, radius, waypoint); }

}  // namespace Entity
