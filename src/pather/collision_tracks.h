// Collision tracks: how moving units learn whom they must give way to.
// Units do not plan around each other; a chassis that starts or re-plans a
// movement publishes a track, its unit's predicted positions at regular
// times from now with its footprint, and the move order asks the registry
// whether its unit must yield. The registry finds the earliest predicted
// meeting with any other track (stepping 200 ms at a time until either
// prediction runs out) and decides it by the tracks' forced marks, then the
// profiles' priorities, then the actors' MIDs: the lower one gives way. A
// yielding unit waits, refreshing its track so that its predictions start
// from now again, until the way is free. Foot soldiers among themselves,
// and trains among themselves, never yield through tracks.
//
// One global registry holds one track per actor, by MID. A track keeps its
// actor by a soft link: a track whose actor is gone is dropped at the next
// query or walk and never read. The entity's removal takes its track away,
// and scene destruction empties the registry, so no track crosses missions.
// Everything runs on the quant thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "actor/services.h"
#include "core/soft_link.h"
#include "geometry/bounding_area.h"
#include "math/vec2.h"

class eActor;
class eGameEntity;
struct Segment2;

namespace Pather {

class eCollisionTrack {
 public:
  // Empty, for a unit without actor.
  eCollisionTrack() = default;

  // Starts a track of the actor: now as its start time, the step between
  // samples (at least 1 ms), the forced mark, the actor's profile id with
  // the profile's radius and priority, the chassis kind, and how far the
  // actor's obstacle area reaches behind and ahead beyond the radius; no
  // samples. False for an actor without a profile (which is warned about
  // once): such a track is never stored.
  bool Init(const eActor& actor, int32_t step, bool forced);

  // The predicted position at the game time: before the start, the actor's
  // current position; between two samples, their linear blend; false past
  // the last sample or without an actor.
  bool GetPositionAt(int32_t time, Vec2& out) const;
  // Stretches a movement segment by `back` behind its start and `front`
  // beyond its end.
  void ExtendSegment(Segment2& segment) const;

  // Null once the actor is gone.
  eActor* GetActor() const;
  int32_t GetPriority() const { return priority_; }
  uint8_t GetProfileId() const { return profileId_; }
  int32_t GetStartTime() const { return startTime_; }
  void SetStartTime(int32_t time) { startTime_ = time; }
  int32_t GetStep() const { return step_; }
  bool IsForced() const { return forced_; }
  int32_t GetChassisKind() const { return chassisKind_; }
  float GetRadius() const { return radius_; }
  float GetBack() const { return back_; }
  float GetFront() const { return front_; }
  const eBoundingBox2& GetBounds() const { return bounds_; }
  const std::vector<Vec2>& GetSamples() const { return samples_; }
  // The chassis' prediction, sample by sample.
  void AddSample(const Vec2& point) { samples_.push_back(point); }
  std::vector<Vec2>& Samples() { return samples_; }
  // The box of the samples grown by the radius.
  void ComputeBounds();

 private:
  SoftLink<eActor> actor_;
  int32_t priority_ = 0;
  uint8_t profileId_ = 255;
  int32_t startTime_ = 0;
  int32_t step_ = 1;
  std::vector<Vec2> samples_;
  bool forced_ = false;
  int32_t chassisKind_ = 0;
  float radius_ = 0.0f;
  float back_ = 0.0f;
  float front_ = 0.0f;
  eBoundingBox2 bounds_;
};

// The registry of every moving unit's track.
class eCollisionTracks {
 public:
  // The chassis kinds whose units do not yield to their own kind.
  static constexpr int32_t kFootChassis = 1;
  static constexpr int32_t kRailwayChassis = 4;
  // The time step of the meeting search.
  static constexpr int32_t kMeetingStep = 200;

  // Stores a copy of the track under its actor's MID, replacing the actor's
  // old one, with its bounds computed. A track without samples, without an
  // actor or without a profile stores nothing and still removes the old one.
  static void Insert(const eCollisionTrack& track);
  // Removes the track of the actor (a game entity that is no actor has
  // none).
  static void Remove(const eGameEntity* actor);
  // Empties the registry.
  static void Clear();
  // The track stored under the MID, or null (dropped when its actor is
  // gone).
  static const eCollisionTrack* Find(uint16_t mid);
  // When the actor's track starts before now, it starts now.
  static void Refresh(const eActor& actor);
  // Whether the actor must give way now.
  static bool MustYield(const eActor& actor);
  // The earliest time from now at which the two tracks come within their
  // radii, or false.
  static bool FindMeeting(const eCollisionTrack& a, const eCollisionTrack& b, int32_t& time);

  // Every live track in MID order, as the danger scanners read them; valid
  // until the next call or change of the registry.
  static std::span<const Actor::ePathfindingCalls::eCollisionTrack> GetList();
  static size_t GetCount();
};

}  // namespace Pather
