// The air attack: the order that makes an aircraft strike ground units.
// The mission command "air_attack" gives it with a selector of the targets;
// the aircraft flies passes at their average position T along an attack
// direction D, each pass four legs (child orders):
//
//   1 approach    a smooth move through the turn point K, the approach
//                 point B and T
//   2 dive        down to the attack altitude, through B, T, T
//   3 attack run  weapons firing, through T and the exit point E
//   4 pull-out    back to the cruise altitude, through the far point F and
//                 K, K; a new direction is chosen for the next pass
//
// and after the last pass it leaves over the edge of its player's camera
// area (state 5) and removes itself. A leg that fails costs a pause of 3 to
// 5 s (state 6), after which the leg is built again. With a waypoint name
// the aircraft flies that route instead (state 7) and fires while it passes
// near the targets.
//
// Distances are kept in metres (20 world units each); points in world
// units. The selector runs on the order's own generator, seeded with the
// order's seed, so the game generator's draws do not depend on what the
// selection does. Quant step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "actor/waypoint_follower.h"
#include "math/vec3.h"
#include "mission/remapable_id.h"
#include "order/single_order.h"
#include "platform/counted_ref.h"

class eActor;
class eLineMesh;

namespace Helper {
class eSelector;
}

namespace Scene {
class eClipper;
}

namespace Actor {
// The weaponry's next place becomes the current one (after the last, the
// first); nothing without places.
void SelectNextWeapon(eActor& actor);
}  // namespace Actor

namespace Order {

class eAirAttack : public eSingleOrder {
 public:
  enum eState : int32_t {
    StateNone = 0,
    StateApproach = 1,
    StateDive = 2,
    StateAttackRun = 3,
    StatePullOut = 4,
    StateLeave = 5,
    StatePause = 6,
    StateWaypoint = 7,
  };
  // The query kind that draws the remaining legs.
  static constexpr int32_t kQueryDrawPath = 6;
  // The edge search's step (40 m) and its bound.
  static constexpr float kEdgeStep = 800.0f;
  static constexpr int32_t kMaxEdgeSteps = 1000;

  // One line of the debug drawing.
  struct ePathLine {
    Vec3 from;
    Vec3 to;
    uint32_t argb = 0;
  };

  // The registry's order: no selector, state 0, nothing set; Load fills it.
  eAirAttack();
  ~eAirAttack() override;

  // A clone of the selector (null: none, so the attack finds no target),
  // the flags, the passes and the waypoint name; the seed is the game
  // generator's next draw.
  static tRef<eAirAttack> Create(Helper::eSelector* selector, int32_t passes, bool moveFromBack,
                                 bool forcePlacement, bool randomWeapon, const Helper::eRemapableId& waypoint);

  const char* GetClassName() const override { return "eAirAttack"; }
  int32_t Step(int32_t phase) override;
  // Kind 6 on a started order: the remaining legs into the scene's debug
  // line mesh, answered true.
  bool Query(eOrderQuery& query) override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

  // The weaponry fires by hand while the flag is on, and the interaction
  // event "air_attack" is raised when it comes on.
  virtual void OnAttackRun();

  // --- The geometry ----------------------------------------------------------------------
  // T, D and the edge points from the selected units (see the .cpp); false,
  // nothing changed, when none is selected.
  bool LocateTarget(eActor& actor);
  // The approach, pull-out, attack-altitude and aim distances by the type
  // of the current weapon place.
  void ChooseDistances(const eActor& actor);
  // From T along the direction until the first step that the clipper moves,
  // that point plus one more step; at most kMaxEdgeSteps steps (then the
  // last point, with the warning once per order).
  Vec3 FindEdgePoint(const Scene::eClipper& clipper, const Vec3& direction);
  Vec3 GetApproachPoint() const;
  Vec3 GetFarPoint() const;
  Vec3 GetTurnPoint(const Vec3& aircraft) const;
  Vec3 GetAimPoint(const eActor& actor) const;
  // The remaining legs' lines from the aircraft's position.
  void CollectPath(const Vec3& aircraft, std::vector<ePathLine>& out) const;
  // The lines into the mesh.
  void DrawPath(const eActor& actor, eLineMesh& mesh) const;

  // --- Fields ------------------------------------------------------------------------------
  const Helper::eSelector* GetSelector() const { return selector_.get(); }
  int32_t GetState() const { return state_; }
  int32_t GetResumeState() const { return resume_; }
  const Vec3& GetTarget() const { return target_; }
  const Vec3& GetDirection() const { return direction_; }
  void SetDirection(const Vec3& direction) { direction_ = direction; }
  const Vec3& GetStartPoint() const { return start_; }
  const Vec3& GetExitPoint() const { return exit_; }
  float GetCruiseAltitude() const { return cruise_; }
  int32_t GetPassesLeft() const { return passes_; }
  int32_t GetSeed() const { return seed_; }
  bool IsAttackRun() const { return attackRun_; }
  int32_t GetNextCheck() const { return nextCheck_; }
  float GetApproachDistance() const { return approach_; }
  float GetPullOutDistance() const { return pullOut_; }
  float GetAttackAltitude() const { return attackAltitude_; }
  float GetAimDistance() const { return aim_; }
  const Helper::eRemapableId& GetWaypoint() const { return waypoint_; }
  bool IsLoaded() const { return loaded_; }
  Actor::eWaypointFollower& GetFollower() { return follower_; }
  bool GetMoveFromBack() const { return moveFromBack_; }
  bool GetForcePlacement() const { return forcePlacement_; }
  bool GetRandomWeapon() const { return randomWeapon_; }

 private:
  void EnterState(eActor& actor, int32_t state);
  // In metres; only for an aircraft whose airborne chassis is current.
  void SetTargetAltitude(eActor& actor, float metres);
  // Calls OnAttackRun when the flag changes.
  void SetAttackRun(bool on);
  void PlaceAtStart(eActor& actor) const;
  void FaceExit(eActor& actor) const;
  void AimWeapon(const eActor& actor) const;

  std::unique_ptr<Helper::eSelector> selector_;
  bool moveFromBack_ = false;
  bool forcePlacement_ = false;
  bool randomWeapon_ = false;
  int32_t state_ = StateNone;
  int32_t resume_ = StateNone;
  Vec3 target_;
  Vec3 direction_;
  Vec3 start_;
  Vec3 exit_;
  float cruise_ = 0.0f;
  int32_t passes_ = 0;
  int32_t seed_ = 0;
  bool attackRun_ = false;
  int32_t nextCheck_ = 0;
  float approach_ = 0.0f;
  float pullOut_ = 0.0f;
  float attackAltitude_ = 0.0f;
  float aim_ = 0.0f;
  Actor::eWaypointFollower follower_;
  Helper::eRemapableId waypoint_;
  bool loaded_ = false;
  // Warnings given once per order.
  bool warnedEdge_ = false;
  bool warnedAltitude_ = false;
};

}  // namespace Order
