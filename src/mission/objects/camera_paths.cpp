/*
 * Plays camera paths and owns the named collection of them. Start looks a path up by tag and hands
 * a clone to Play, which works out the tangents, resets the clock and subscribes to the event sent
 * before each quant. From then on StepQuant advances the clock, samples the curve with
 * ePlayback::Evaluate and passes the view to SetCamera, until the path ends or Stop drops the
 * subscription. ApplyAt takes the same sampling route for a single view without touching the
 * playback. The bindings at the end let the scenario messages and the scene loader reach the
 * collection.
 */
#include "mission/objects/camera_paths.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/error.h"
#include "core/eventable.h"
#include "core/format.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/service.h"
#include "core/unit_constants.h"
#include "dda/server.h"
#include "dda/value_buffer.h"
#include "mission/helper_block.h"
#include "mission/search_processor.h"
#include "platform/char_table.h"
#include "render/camera.h"
#include "scene/files/scene_file.h"
#include "scene/play/scenario_message.h"
#include "scene/scene_record.h"

namespace Helper::Camera {
namespace {

// One threshold serves three tests: a sum of eases, a tension, and the seconds between two keys.
constexpr float kPathEpsilon = 0.00001f;
constexpr float kPathHalfPi = 1.5707964f;
// A tension of (nearly) 0 is taken as this.
constexpr float kSmallestTension = 0.1f;
// The approach to a path's first key from the camera: seconds per unit of
// distance.
constexpr float kApproachPerUnit = 0.05f;
constexpr float kApproachScale = 0.01f;
// The three approach factors multiply to 0.00075 seconds per unit of distance.
constexpr float kApproachFactor = 1.5f;
constexpr int kEventBeforeQuant = eQuantControl::kEventSingleStep;  // 1024
constexpr int kEventCameraMoved = 108;
const char* const kStartView = "startview";

Vec3 ScaledPathStep(const Vec3& v, float s) { return Vec3(v.x * s, v.y * s, v.z * s); }

// h00 a + h10 ta + h01 b + h11 tb, one float at a time.
struct eHermite {
  float h00, h10, h01, h11;
  float Blend(float a, float ta, float b, float tb) const { return h00 * a + h10 * ta + h01 * b + h11 * tb; }
  Vec3 Blend(const Vec3& a, const Vec3& ta, const Vec3& b, const Vec3& tb) const {
    return Vec3(Blend(a.x, ta.x, b.x, tb.x), Blend(a.y, ta.y, b.y, tb.y), Blend(a.z, ta.z, b.z, tb.z));
  }
};

// The seconds from one game time to another, without the difference
// leaving the clock's range (key times read from a file may sit at either
// end of it); the same float as MsToSeconds of the difference wherever that
// fits.
float SecondsBetween(int32_t from, int32_t to) {
  // Widening one operand is enough to make the subtraction run in 64 bits.
  return static_cast<float>(static_cast<int64_t>(to) - from) * Core::SecondsPerMs;
}

// A key time moved later, held at the end of the clock.
int32_t LaterTime(int32_t time, int32_t shift) {
  return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(time) + shift, INT32_MIN, INT32_MAX));
}

// Only what the camera shows is copied; the time, eases, tension and tangents of the output stay
// as they were.
void CopyView(const eKeyFrame& from, eKeyFrame& out) {
  out.position = from.position;
  out.lookAt = from.lookAt;
  out.fov = from.fov;
}

}  // namespace

// Integrates a speed that ramps up over a, holds, and ramps down over b, scaled by k so that the
// whole covers 1. With a = b = 0.5, k is 1: t = 0.25 gives 2 * 0.0625 = 0.125, and t = 0.5 gives 1
// - 2 * 0.25 = 0.5.
float EaseParameter(float t, float a, float b) {
  const float s = a + b;
  if (std::fabs(s) < kPathEpsilon) return t;
  if (s > 1.0f) {
    a /= s;
    b /= s;
  }
  // The scaling above keeps the sum at 1 or less, so this divisor stays at about 1 or more.
  const float k = 1.0f / (2.0f - a - b);
  if (a > 0.0f && t < a) return k / a * t * t;
  if (t < 1.0f - b) return k * (2.0f * t - a);
  if (b > 0.0f) return 1.0f - k / b * (1.0f - t) * (1.0f - t);
  // Reached with no ease-out once t is 1 or more: the parameter is held at the second key.
  return 1.0f;
}

// --- One path --------------------------------------------------------------------------------

eTrajectory::eTrajectory() {
  SetCapabilities(CapExpanded | CapAdd | CapDelete | CapConfirmDelete);
  SetOptions(OptBareNames | OptMove);
}

eTrajectory::~eTrajectory() { Clear(); }

void eTrajectory::GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) {
  // The name comes from the position, so it changes when keys before it are inserted or removed.
  // An item that is not in the path gets the index one past the last key.
  const auto found = std::find(begin(), end(), static_cast<eKeyFrame*>(item));
  char text[16];
  std::snprintf(text, sizeof(text), "key%03d", static_cast<int>(found - begin()));
  name.Assign(text);
}

// The reference is to the stored key, not to the argument, so later changes must go through it.
eKeyFrame& eTrajectory::AddKey(const eKeyFrame& key) {
  auto* added = new eKeyFrame(key);
  push_back(added);
  return *added;
}

// The name and the disabled flag are copied by hand beside the reflected properties. Tangents do
// not come along, which is why Play computes them again on the copy.
std::unique_ptr<eTrajectory> eTrajectory::Clone() {
  auto copy = std::make_unique<eTrajectory>();
  DDA::CopyProperties(*copy, *this);
  copy->name_ = name_;
  copy->disabled_ = disabled_;
  return copy;
}

// Key times play no part, only neighbours and tension. For positions 0, 10 and 30 on one axis with
// tension 1, the tangents are 10, then 0.5 * 30 = 15, then 20; a tension of 2 halves them all.
void eTrajectory::ComputeTangents() {
  const size_t n = size();
  if (n < 2) return;
  const eTrajectory& keys = *this;
  for (size_t i = 0; i < n; ++i) {
    eKeyFrame& key = *keys[i];
    // Keeps the reciprocal finite: a tension of 0 becomes 0.1 and so multiplies the steps by 10.
    const float tension = std::fabs(key.tension) < kPathEpsilon ? kSmallestTension : key.tension;
    const float r = 1.0f / tension;
    // The first and last keys lean on their one neighbour; the others take
    // half the step across both, which is the mean of their two steps.
    const eKeyFrame& before = *keys[i == 0 ? 0 : i - 1];
    // At either end the missing neighbour is the key itself, so the difference is a single step
    // and needs no halving.
    const eKeyFrame& after = *keys[i + 1 == n ? i : i + 1];
    const float half = i == 0 || i + 1 == n ? 1.0f : 0.5f;
    key.positionTangent = ScaledPathStep(Difference(after.position, before.position), half * r);
    key.lookAtTangent = ScaledPathStep(Difference(after.lookAt, before.lookAt), half * r);
    key.fovTangent = (after.fov - before.fov) * half * r;
  }
}

// --- Playback --------------------------------------------------------------------------------

bool ePlayback::Evaluate(const eTrajectory& path, int32_t time, eKeyFrame& out) {
  const size_t n = path.size();
  if (n == 0) return false;
  // Finds the segment whose end is the first key not earlier than the time, which needs keys in
  // ascending order. With keys at 0, 1000 and 4000, time 2500 stops at index 2 and steps back to
  // 1, so u is 0.5. Time 4000 still falls in that segment with u = 1; only a later time lands on
  // the last key.
  size_t s = 0;
  while (s < n && path[s]->time < time) ++s;
  if (s > 0) --s;
  const eKeyFrame& start = *path[s];
  // Past the last key, or a path of one key at whatever time: there is no next key to blend with.
  if (s + 1 == n) {
    CopyView(start, out);
    return false;
  }
  const eKeyFrame& next = *path[s + 1];
  const float x = SecondsBetween(start.time, next.time);
  // With ascending keys this happens only when the first two share a time and the time asked is
  // not past it. Taking the second key avoids a division by zero below.
  if (std::fabs(x) < kPathEpsilon) {
    CopyView(next, out);
    return true;
  }
  const float u = SecondsBetween(start.time, time) / x;
  const float e = EaseParameter(u, start.easeFrom, next.easeTo);
  const float e2 = e * e;
  const float e3 = e2 * e;
  // The weights follow the order of the fields in eHermite. At e = 0.5 they are 0.5, 0.125, 0.5
  // and -0.125; at 0 and 1 they leave exactly the first or the second key.
  const eHermite h{2.0f * e3 - 3.0f * e2 + 1.0f, e3 - 2.0f * e2 + e, 3.0f * e2 - 2.0f * e3, e3 - e2};
  out.position = h.Blend(start.position, start.positionTangent, next.position, next.positionTangent);
  out.lookAt = h.Blend(start.lookAt, start.lookAtTangent, next.lookAt, next.lookAtTangent);
  out.fov = h.Blend(start.fov, start.fovTangent, next.fov, next.fovTangent);
  return true;
}

// When a looping path runs out, the output still holds the last key for this step and the clock
// restarts at 0, dropping any overshoot. The path is sampled from its start again on the next
// step.
bool ePlayback::Evaluate(int32_t time, eKeyFrame& out) {
  if (!path_) return false;
  if (Evaluate(*path_, time, out)) return true;
  if (path_->empty() || !(flags_ & PlayLoop)) return false;
  clock_ = 0;
  return true;
}

// --- The collection --------------------------------------------------------------------------

eTrajectories::eTrajectories() {
  SetCapabilities(CapExpanded | CapNamed | CapAdd | CapRename | CapDelete | CapEnable | CapConfirmDelete);
  SetOptions(OptBareNames);
  // The event before the quant is not subscribed here: Play adds it and Stop removes it.
  Subscribe(kEventWorldGone);
  Subscribe(kEventMissionStart);
}

eTrajectories::~eTrajectories() {
  Stop();
  Clear();
}

const char* eTrajectories::GetName() const { return BlockKeyword(kBlockCameras); }

eTrajectories& Trajectories() {
  static eTrajectories trajectories;
  return trajectories;
}

// A null name is looked up as the empty string.
int eTrajectories::FindByName(const char* name) {
  const std::string lower = Platform::ToLowerCopy(name ? name : "");
  return DDA::eNamedVector<eTrajectory>::FindByName(lower.c_str());
}

eTrajectory* eTrajectories::Find(const eTag& name) const {
  for (eTrajectory* path : *this) {
    if (path->GetTag() == name) return path;
  }
  return nullptr;
}

bool eTrajectories::SetItemName(DDA::eServer* item, const char* name) {
  auto* path = static_cast<eTrajectory*>(item);
  // Must be read before SetName overwrites it. An empty old tag means a path getting its first
  // name, and a change of case only gives the same tag; neither counts as a rename.
  const eTag before = path->GetTag();
  path->SetName(name);
  if (before.IsEmpty() || before == path->GetTag()) return true;
  // A rename: the commands that play the path by name follow it.
  if (Scene::GetState() == Scene::StateRunning) Processor::ReplaceName(Processor::AtomCamera, before, path->GetTag());
  Processor::NotifyRenamed();
  return true;
}

void eTrajectories::SetItemEnabled(DDA::eServer* item, bool enabled) {
  // Affects later starts only, since a running playback holds its own copy with its own flag.
  static_cast<eTrajectory*>(item)->SetDisabled(!enabled);
}

bool eTrajectories::IsItemEnabled(DDA::eServer* item) { return !static_cast<eTrajectory*>(item)->IsDisabled(); }

void eTrajectories::HandleEvent(eEvent& event) {
  switch (event.id) {
    case kEventWorldGone:
      Stop();
      Clear();
      break;
    case kEventBeforeQuant:
      if (!playback_.IsPlaying()) break;
      // The clock stands still as well, so the path goes on from the same point after the pause.
      if (Core::GetQuantControl().IsPaused() && (playback_.flags_ & PlayHoldOnPause)) break;
      StepQuant();
      break;
    case kEventMissionStart:
      if (event.param == 0) break;
      // For a first key at time 0 the weights are 1, 0, 0, 0, so the view is that key and the
      // stored path needs no tangents.
      if (!cameraRestored_) {
        if (const eTrajectory* view = Find(eTag(kStartView))) ApplyAt(*view, 0);
      }
      // A restored view holds back the start view for one mission start only.
      cameraRestored_ = false;
      break;
    default:
      eHelpers::HandleEvent(event);
      break;
  }
}

void eTrajectories::Start(const eTag& name, int32_t flags) {
  if (playback_.IsPlaying()) {
    if (!playback_.path_->GetTag().IsEmpty()) {
      ERROR_WARNING_FMT(eFormat("Start camera \"%1%\" failed: previous camera yet not finished") << name.GetText());
      return;
    }
    // The unnamed path ends before the new name is looked up, so it is gone even if the start is
    // then refused.
    Stop();
  }
  eTrajectory* path = Find(name);
  if (!path) {
    ERROR_WARNING_FMT(eFormat("Set active_trajectory camera trajectory: trajectory '%s' not found!") << name.GetText());
    return;
  }
  if (path->empty()) {
    ERROR_WARNING_FMT(eFormat("Start camera trajectory: trajectory '%s' is empty! Not starting.") << name.GetText());
    return;
  }
  Play(path->Clone(), flags);
}

// A path already playing is replaced without a Stop, its copy destroyed by the move into path_. A
// null or disabled copy changes nothing, so whatever plays goes on.
void eTrajectories::Play(std::unique_ptr<eTrajectory> copy, int32_t flags) {
  if (!copy || copy->IsDisabled()) return;
  if ((flags & PlayFromCamera) && !copy->empty()) {
    eKeyFrame from = eKeyFrame::FromCamera(eCamera::Perspective());
    // Together with an ease_to of 0 this is scaled to a = 1, b = 0, so the approach gathers speed
    // all the way: half its time covers a quarter of the parameter.
    from.easeFrom = 2.0f;
    const float distance = std::sqrt(Vec3::DistanceSquared(from.position, copy->front()->position));
    // A distance of 2000 units gives 1.5 seconds, so the old keys move 1500 ms later.
    const int32_t shift = Core::SecondsToMs(distance * kApproachPerUnit * kApproachScale * kApproachFactor);
    // Shifted before the camera's key goes in, so that key keeps its own time.
    for (eKeyFrame* key : *copy) key->time = LaterTime(key->time, shift);
    copy->insert(copy->begin(), new eKeyFrame(from));
  }
  // Has to follow the insertion, which gives the old first key a neighbour before it.
  copy->ComputeTangents();
  playback_.clock_ = 0;
  playback_.path_ = std::move(copy);
  playback_.flags_ = flags;
  Subscribe(kEventBeforeQuant);
}

void eTrajectories::Stop() {
  if (!playback_.IsPlaying()) return;
  Subscribe(kEventBeforeQuant, false);
  playback_.path_.reset();
  playback_.flags_ = 0;
  playback_.clock_ = 0;
}

// The result of Evaluate can be ignored: a path with keys always fills the view, and an end means
// nothing for one sample.
void eTrajectories::ApplyAt(const eTrajectory& path, int32_t time) {
  eKeyFrame view;
  if (path.empty()) return;
  ePlayback::Evaluate(path, time, view);
  SetCamera(view);
}

void eTrajectories::StepQuant() {
  // The clock moves before the sampling, so the first view shown is one quant into the path.
  playback_.clock_ += Core::GetQuantControl().GetQuantStep();
  eKeyFrame view;
  const bool running = playback_.Evaluate(playback_.clock_, view);
  // Set even when the path has ended, so the camera comes to rest on the last key before Stop
  // destroys the copy.
  SetCamera(view);
  if (!running) Stop();
  // Sent after a possible Stop, so on the last step a listener already finds nothing playing.
  eEvent moved;
  moved.id = kEventCameraMoved;
  eEvent::Send(moved);
}

// The camera is placed by the point it looks at, a distance and two angles, so the eye position is
// turned into those. An eye at (0, -200, 300) looking at the origin gives distance 360.6, view
// angle about 0.98 and yaw about -3.14 radians.
void SetCamera(const eState& view) {
  eCamera& camera = eCamera::Perspective();
  camera.SetLocked(true);
  camera.SetFieldOfView(view.fov);
  camera.SetPosition(view.lookAt);
  Vec3 direction = Difference(view.lookAt, view.position);
  const float lengthSquared = direction.LengthSquared();
  float distance = 0.0f;
  if (lengthSquared > 1e-10f) {
    distance = std::sqrt(lengthSquared);
    direction.Scale(1.0f / distance);
  } else {
    // The eye sits on its target, so there is no direction to normalise; a fixed one keeps the
    // division and the angles defined.
    direction = Vec3(0.0f, 0.0f, 1.0f);
  }
  camera.SetDistance(distance);
  // Rounding can leave the unit vector's z a hair past 1.
  const float z = std::clamp(direction.z / direction.Length(), -1.0f, 1.0f);
  camera.SetViewAngle(std::acos(z) - kPathHalfPi);
  camera.SetYawAngle(-kPathHalfPi - std::atan2(direction.y, direction.x));
  camera.SetLocked(false);
  camera.Update(nullptr);
}

namespace {

// Made at start-up, so that it hears the first scene's events.
const eTrajectories& g_trajectories = Trajectories();

const eBlockBinding g_camerasBlock(kBlockCameras, VectorBlock(Trajectories()));

// A path of one key, unnamed: the way back to a view the scenario messages
// saved.
std::unique_ptr<eTrajectory> OneKeyPath(const eKeyFrame& key) {
  auto path = std::make_unique<eTrajectory>();
  path->AddKey(key);
  return path;
}

// Stands above the bindings because objects in one source file are initialised from top to bottom.
Scene::eCameraPathCalls& g_pathCalls = Scene::CameraPathCalls();
const Core::tBinding g_startPath(g_pathCalls.start,
                                 [](const eTag& name, int32_t flags) { Trajectories().Start(name, flags); });
const Core::tBinding g_stopPath(g_pathCalls.stop, [] { Trajectories().Stop(); });
// Without PlayFromCamera the single key is shown at the first step and, unless looping, the
// playback ends there. With it the camera travels from its present view to the key.
const Core::tBinding g_playKey(g_pathCalls.playKey, [](const eKeyFrame& key, int32_t flags) {
  Trajectories().Play(OneKeyPath(key), flags);
});
const Core::tBinding g_applyKey(g_pathCalls.applyKey, [](const eKeyFrame& key) {
  // With one key the time makes no difference to the view.
  Trajectories().ApplyAt(*OneKeyPath(key), Core::GetTime());
});
const Core::tBinding g_isPlaying(g_pathCalls.isPlaying, [] { return Trajectories().GetPlayback().IsPlaying(); });
const Core::tBinding g_listPaths(g_pathCalls.listNames, [] {
  std::vector<std::string> names;
  for (const eTrajectory* path : Trajectories()) names.push_back(path->GetName());
  return names;
});

// A loaded game keeps the view it was saved with instead of the start view.
const Core::tBinding g_cameraRestored(Scene::SceneFileCalls().cameraRestored,
                                      [] { Trajectories().SetCameraRestored(true); });

}  // namespace

}  // namespace Helper::Camera
