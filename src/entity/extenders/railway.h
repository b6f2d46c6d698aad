// The railway extender ("railway"): a piece of railway track. A piece has a
// few link points in its own plane and at most two paths between them, each
// a straight line (two link points) or a circular arc (start, a point on the
// arc, end); a piece with two paths is a switch, whose active path ("right"
// 0 or "left" 1) decides where a train goes:
//
//   {Extender "railway" {LinkPoint 0 0} {LinkPoint 40 0} {LinkPoint 80 10}
//       {Path 0 2} {Path 0 1 2}}
//
// The geometry (eRail) is shared by the description and every copy; an
// entity keeps its paths in world coordinates as trajectory segments, made
// by locomotion (services.h) at every move. Rail vehicles ask the pieces of
// the registry which track is nearest, and lock a piece while a wheel set
// stands on it: a locked switch does not switch. Switching plays the
// model's "switch" animation, shows the side view of the active path and
// raises "switch_right" or "switch_left"; a broken piece shows its "broken"
// view only, and keeps a switch asked of it for when it is mended. Only
// the active path and the broken state are saved with a scene entity.
#pragma once

#include <cstdint>
#include <vector>

#include "core/referenced.h"
#include "entity/extenders/extender.h"
#include "math/vec2.h"
#include "platform/counted_ref.h"

class eEntity;

namespace Trajectory {
// A segment of a path, made and owned by locomotion.
class eBasic;
}  // namespace Trajectory

namespace Entity {

class eRailway : public eExtender {
 public:
  static constexpr uint8_t kNoPoint = 255;
  static constexpr int32_t kMaxPaths = 2;

  // The geometry of a track piece, in the entity's own coordinates.
  class eRail : public eReferenced {
   public:
    std::vector<Vec2> linkPoints;
    // Each path's link point numbers: first, second, third (kNoPoint: none;
    // a third point makes an arc through the second).
    uint8_t paths[kMaxPaths][3] = {{kNoPoint, kNoPoint, kNoPoint}, {kNoPoint, kNoPoint, kNoPoint}};
    int32_t pathCount = 0;
  };

  // The kind as the registry makes it: its event mask set.
  eRailway();
  // Leaves the registry and lets its segments and rail go.
  ~eRailway() override;

  const char* GetServerName() const override { return "railway"; }
  void DDA_Handle() override;
  void HandleEvent(const eExtenderEvent& event) override;
  void Read(int32_t phase, eSDLReader& reader) override;
  using eExtender::Write;
  void Write(eSDLWriter& writer, const eExtender* reference) override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // Brings the views, the animation and the events in line with the broken
  // state and the active path.
  virtual void OnStateChanged();

  // The railway extender of the entity; null for null or another entity
  // than a game entity, or one without it.
  static eRailway* Find(eEntity* entity);
  // What the interaction actions "rail_switch" and "rail_break" do to their
  // context entity: switch its piece to the path (-1 toggles), or break it
  // when it is whole. Nothing for an entity without a piece.
  static void SwitchRail(eEntity* context, int32_t path);
  static void BreakRail(eEntity* context);
  // The pieces with at least one path, each once, in the order they were
  // refreshed.
  static const std::vector<eRailway*>& GetRegistry();

  // The squared distance from the point to the active path's segment, with
  // the nearest point on it; 1e38 (the point untouched) when broken or when
  // the active path has no segment.
  float GetDistance(const Vec2& point, Vec2* nearest) const;
  // A wheel set enters (true) or leaves the piece.
  void Lock(bool on) { lockCount_ += on ? 1 : -1; }
  // Switches to the path (-1 toggles); nothing while locked. A broken piece
  // only keeps the path.
  void SwitchTo(int32_t path);
  // Moves the owner onto the link points of the other pieces of the
  // registry closer than a metre to its own.
  void SnapToNeighbours();

  const eRail* GetRail() const { return rail_.Get(); }
  // For reading and tests: the rail, made when missing.
  eRail& GetOrCreateRail();
  int32_t GetActivePath() const { return activePath_; }
  bool IsBroken() const { return broken_; }
  int32_t GetLockCount() const { return lockCount_; }
  const std::vector<Vec2>& GetWorldPoints() const { return worldPoints_; }
  const Trajectory::eBasic* GetSegment(int32_t path) const { return segments_[path]; }

 private:
  struct eBare {};
  // The kind's blank copy: no rail and an empty event mask.
  explicit eRailway(eBare) {}

  // Event 7: the world points and segments from the owner's matrix.
  void RebuildSegments();
  void DeleteSegments();
  // The rail's link points moved by minus the origin of the first sprite
  // view's sprite in the owner's model (a description's end of reading).
  void AlignToSprite();
  void Draw(intptr_t context) const;

  tRef<eRail> rail_;
  std::vector<Vec2> worldPoints_;
  Trajectory::eBasic* segments_[kMaxPaths] = {};
  int32_t activePath_ = 0;
  bool broken_ = false;
  int32_t lockCount_ = 0;
};

}  // namespace Entity
