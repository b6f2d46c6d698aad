/*
 * Keeps predicted paths for moving actors and decides which of two must wait when their paths
 * meet. A track is set up by Init, filled with position samples elsewhere, and handed to Insert,
 * which stores a copy with its bounds under the actor's mid. MustYield compares the asking actor's
 * track with the others over time windows, and the earliest meeting settles who waits. All
 * functions work on one shared registry. Tracks whose actor has gone are dropped as the registry
 * is used, so readers must allow for entries vanishing between calls.
 */
#include "pather/collision_tracks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "actor/actor.h"
#include "core/game_time.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "math/segment2.h"
#include "pather/profiles.h"
#include "pather/unit.h"

namespace Pather {

namespace {

// One track per mid. The map's ascending order matters: MustYield keeps the first of several
// equally early meetings, so the lowest mid wins that choice.
struct eTrackRegistry {
  std::map<uint16_t, eCollisionTrack> tracks;
  // What GetList last handed out.
  std::vector<Actor::ePathfindingCalls::eCollisionTrack> list;
};

eTrackRegistry& Tracks() {
  static eTrackRegistry registry;
  return registry;
}

// Whether the track still has its actor; one whose actor is gone is never
// read again.
bool TrackAlive(const eCollisionTrack& track) { return track.GetActor() != nullptr; }

void DropDeadTracks(std::map<uint16_t, eCollisionTrack>& tracks) {
  std::erase_if(tracks, [](const auto& entry) { return !TrackAlive(entry.second); });
}

// Boxes that merely touch count as overlapping.
bool BoundsOverlap(const eBoundingBox2& a, const eBoundingBox2& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

// How far the obstacle area of the description reaches behind and ahead of
// the actor's origin along its heading.
void ObstacleReach(const eActor& actor, float& back, float& front) {
  // Both stay 0 without an obstacle area or for another shape. A circle of radius 3 centred 1
  // ahead of the origin gives back 2 and front 4.
  back = 0.0f;
  front = 0.0f;
  const eGameEntityZone* zone = actor.GetObstacleArea();
  const eBoundingObject* shape = zone ? zone->GetLocal() : nullptr;
  if (const auto* circle = dynamic_cast<const eBoundingCircle2*>(shape)) {
    back = circle->radius - circle->centre.x;
    front = circle->centre.x + circle->radius;
  } else if (const auto* box = dynamic_cast<const eBoundingObb2*>(shape)) {
    back = box->halfAlong - box->centre.x;
    front = box->centre.x + box->halfAlong;
  }
}

}  // namespace

// --- A track --------------------------------------------------------------------------------------

bool eCollisionTrack::Init(const eActor& actor, int32_t step, bool forced) {
  actor_.Set(const_cast<eActor*>(&actor));
  // At least 1, because GetPositionAt divides by the step.
  step_ = std::max(step, 1);
  forced_ = forced;
  startTime_ = Core::GetTime();
  profileId_ = static_cast<uint8_t>(actor.GetActorState() & eActor::StatePatherMask);
  samples_.clear();
  bounds_ = eBoundingBox2();
  const eProfile* profile = ProfileOf(actor);
  radius_ = profile ? profile->radius : 0.0f;
  priority_ = profile ? profile->priority : 0;
  chassisKind_ = actor.GetChassis() ? Actor::ChassisCalls().kind(actor.GetChassis()) : 0;
  float back = 0.0f;
  float front = 0.0f;
  ObstacleReach(actor, back, front);
  // Only the reach beyond the radius is kept, since FindMeeting already allows for the radius
  // around the segment. Back 2 and front 4 with radius 2.5 become 0 and 1.5.
  back_ = std::max(back - radius_, 0.0f);
  front_ = std::max(front - radius_, 0.0f);
  return profile != nullptr;
}

eActor* eCollisionTrack::GetActor() const { return actor_.Get(); }

// Interpolates between the two samples around the given time. With start 1000 and step 100, time
// 1250 lies halfway between samples 2 and 3. Returns false, leaving the output alone, when the
// actor is gone or no later sample remains to interpolate towards.
bool eCollisionTrack::GetPositionAt(int32_t time, Vec2& out) const {
  const eActor* actor = actor_.Get();
  if (!actor) return false;
  const int32_t elapsed = time - startTime_;
  // Before its start the track stands wherever the actor is now, not at its first sample.
  if (elapsed < 0) {
    const Vec3& at = actor->GetPosition();
    out = Vec2(at.x, at.y);
    return true;
  }
  const int32_t i = elapsed / step_;
  if (static_cast<size_t>(i) + 1 >= samples_.size()) return false;
  const float fraction = static_cast<float>(elapsed - step_ * i) / static_cast<float>(step_);
  const Vec2& a = samples_[static_cast<size_t>(i)];
  const Vec2& b = samples_[static_cast<size_t>(i) + 1];
  out = Vec2(a.x + (b.x - a.x) * fraction, a.y + (b.y - a.y) * fraction);
  return true;
}

// Lengthens the segment at both ends by the reach beyond the radius; start, end and length have to
// change together.
void eCollisionTrack::ExtendSegment(Segment2& segment) const {
  segment.start.AddScaled(segment.direction, -back_);
  segment.end.AddScaled(segment.direction, front_);
  segment.length += back_ + front_;
}

void eCollisionTrack::ComputeBounds() {
  if (samples_.empty()) {
    bounds_ = eBoundingBox2();
    return;
  }
  Vec2 low = samples_.front();
  Vec2 high = samples_.front();
  for (const Vec2& sample : samples_) {
    low = Vec2(std::min(low.x, sample.x), std::min(low.y, sample.y));
    high = Vec2(std::max(high.x, sample.x), std::max(high.y, sample.y));
  }
  bounds_ = eBoundingBox2(Vec2(low.x - radius_, low.y - radius_), Vec2(high.x + radius_, high.y + radius_));
}

// --- The registry ---------------------------------------------------------------------------------

void eCollisionTracks::Insert(const eCollisionTrack& track) {
  const eActor* actor = track.GetActor();
  if (!actor) return;
  std::map<uint16_t, eCollisionTrack>& tracks = Tracks().tracks;
  const uint16_t mid = actor->GetMid();
  // The old track goes before the new one is checked, so inserting a track without samples or
  // without a valid profile simply removes the actor's track.
  tracks.erase(mid);
  if (track.GetSamples().empty() || !GetProfile(track.GetProfileId())) return;
  eCollisionTrack& stored = tracks.insert_or_assign(mid, track).first->second;
  // Computed on the stored copy, as the caller's track is const and its bounds may be out of date.
  stored.ComputeBounds();
}

void eCollisionTracks::Remove(const eGameEntity* actor) {
  if (!actor) return;
  // Matches by actor, not by mid, and sweeps out dead tracks on the same pass.
  std::erase_if(Tracks().tracks, [actor](const auto& entry) {
    const eActor* owner = entry.second.GetActor();
    return !owner || owner == actor;
  });
}

void eCollisionTracks::Clear() {
  Tracks().tracks.clear();
  Tracks().list.clear();
}

// The pointer leads into the map: it survives other insertions but not the removal or replacement
// of this actor's track.
const eCollisionTrack* eCollisionTracks::Find(uint16_t mid) {
  std::map<uint16_t, eCollisionTrack>& tracks = Tracks().tracks;
  const auto found = tracks.find(mid);
  if (found == tracks.end()) return nullptr;
  if (!TrackAlive(found->second)) {
    tracks.erase(found);
    return nullptr;
  }
  return &found->second;
}

void eCollisionTracks::Refresh(const eActor& actor) {
  std::map<uint16_t, eCollisionTrack>& tracks = Tracks().tracks;
  const auto found = tracks.find(actor.GetMid());
  if (found == tracks.end() || found->second.GetActor() != &actor) return;
  const int32_t now = Core::GetTime();
  // Shifts the whole prediction later and never earlier. With start 1000 and now 1400, a sample
  // due at 1600 is now due at 2000.
  if (found->second.GetStartTime() < now) found->second.SetStartTime(now);
}

// Compares both paths window by window from now on. Within a window each path is one straight
// segment, so two units crossing the same spot at different moments of it still meet. The time
// returned is the window's start, and it is written only on success.
bool eCollisionTracks::FindMeeting(const eCollisionTrack& a, const eCollisionTrack& b, int32_t& time) {
  const int32_t step = std::min(a.GetStep(), b.GetStep());
  const int32_t now = Core::GetTime();
  const float reach = a.GetRadius() + b.GetRadius();
  // Predictions run out within the shorter track; the bound only guards a
  // track whose start lies far ahead of now.
  constexpr int32_t kMaxMeetingSteps = 1 << 16;
  for (int32_t k = 0; k < kMaxMeetingSteps; ++k) {
    const int32_t t0 = now + kMeetingStep * k;
    const int32_t t1 = t0 + step;
    Vec2 a0, a1, b0, b1;
    // Either track running out ends the search without a meeting.
    if (!a.GetPositionAt(t0, a0) || !a.GetPositionAt(t1, a1) || !b.GetPositionAt(t0, b0) || !b.GetPositionAt(t1, b1)) {
      return false;
    }
    Segment2 first;
    Segment2 second;
    first.Init(a0, a1);
    second.Init(b0, b1);
    a.ExtendSegment(first);
    b.ExtendSegment(second);
    // Compared squared to spare a root: radii 2 and 3 meet at a squared distance of 25 or less.
    if (Segment2::DistanceSquared(first, second) <= reach * reach) {
      time = t0;
      return true;
    }
  }
  return false;
}

bool eCollisionTracks::MustYield(const eActor& actor) {
  std::map<uint16_t, eCollisionTrack>& tracks = Tracks().tracks;
  DropDeadTracks(tracks);
  const auto own = tracks.find(actor.GetMid());
  // A track under this mid that belongs to a different actor does not count as its own.
  if (own == tracks.end() || own->second.GetActor() != &actor) return false;
  const eCollisionTrack& mine = own->second;
  const eCollisionTrack* earliest = nullptr;
  uint16_t earliestMid = 0;
  int32_t earliestTime = std::numeric_limits<int32_t>::max();
  for (const auto& [mid, other] : tracks) {
    if (mid == own->first) continue;
    if (!BoundsOverlap(mine.GetBounds(), other.GetBounds())) continue;
    const int32_t kind = mine.GetChassisKind();
    // Two units on foot, or two on rails, never yield to each other here.
    if (kind == other.GetChassisKind() && (kind == kFootChassis || kind == kRailwayChassis)) continue;
    int32_t time = 0;
    if (!FindMeeting(mine, other, time)) continue;
    // The first found among equal times stays.
    if (!earliest || time < earliestTime) {
      earliest = &other;
      earliestMid = mid;
      earliestTime = time;
    }
  }
  if (!earliest) return false;
  // A forced track on the other side wins regardless of priority.
  if (earliest->IsForced()) return true;
  if (mine.GetPriority() != earliest->GetPriority()) return mine.GetPriority() < earliest->GetPriority();
  // With equal priorities the lower mid waits: of 12 and 40, 12 yields and 40 goes, so two units
  // facing only each other do not both wait.
  return own->first < earliestMid;
}

// Rebuilt on each call in ascending mid order. The span is good only until the next GetList or
// Clear, which reuse or empty the same list.
std::span<const Actor::ePathfindingCalls::eCollisionTrack> eCollisionTracks::GetList() {
  eTrackRegistry& registry = Tracks();
  DropDeadTracks(registry.tracks);
  registry.list.clear();
  registry.list.reserve(registry.tracks.size());
  for (const auto& [mid, track] : registry.tracks) {
    Actor::ePathfindingCalls::eCollisionTrack& entry = registry.list.emplace_back();
    entry.entity = track.GetActor();
    entry.unitId = mid;
    entry.points = track.GetSamples();
    entry.halfWidth = track.GetRadius();
    entry.rear = track.GetBack();
    entry.front = track.GetFront();
    entry.boxMin = track.GetBounds().min;
    entry.boxMax = track.GetBounds().max;
  }
  return registry.list;
}

size_t eCollisionTracks::GetCount() {
  DropDeadTracks(Tracks().tracks);
  return Tracks().tracks.size();
}

}  // namespace Pather
