// A squad's membership, commander, formation slots, movement and quant.
#include "actor/squad.h"

#include <cmath>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/move_task.h"
#include "actor/route.h"
#include "actor/route_cursor.h"
#include "actor/services.h"
#include "actor/squad_placer.h"
#include "actor/vitality_extender.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"
#include "mission/command_context.h"
#include "mission/threads/thread_executer.h"
#include "mission/waypoints/waypoint.h"
#include "order/complex_order.h"
#include "order/order_flags.h"
#include "scene/id_registries.h"
#include "scene/play_flag.h"
#include "scene/scene_record.h"

namespace Actor {

namespace {

// World units per metre. The squad's parameters are kept in metres, so the default radius of 7
// becomes 140 units.
constexpr float kSquadScale = 20.0f;
// The anchor lies 4 m ahead of the commander on its path.
constexpr float kSquadAnchorAhead = 80.0f;
// A reference more than 3 m from the anchor makes the squad regroup.
constexpr float kSquadRegroupDistance = 60.0f;
// Milliseconds between anchor checks. The anchor moves on this beat, but Update compares it with
// the reference in each quant.
constexpr int32_t kSquadAnchorPeriod = 300;
// Milliseconds between looks for members who have strayed too far from the reference.
constexpr int32_t kSquadStrayPeriod = 5000;
constexpr int32_t kSquadTargetMs = 2000;
// Queue and reset.
constexpr uint32_t kSquadCommanderMoveFlags = Order::eOrderFlags::Queue | Order::eOrderFlags::Reset;
// What a halted member's brain drops: queue, held orders, route, external
// target, squad movement.
constexpr uint32_t kSquadHaltBits = 0x487;

int32_t SquadNow() { return Core::GetQuantControl().GetTime(); }
// While this holds, AddMember and SetCommander leave the brains' StatusKeepsFormation as it is.
bool SquadSceneLoading() { return Scene::GetState() == Scene::StateLoading; }

Vec2 SquadPlaneOf(const eActor& actor) {
  Vec3 at;
  actor.GetPosition(at);
  return Vec2(at.x, at.y);
}

// The point at the distance along the route (from the walk's start, the
// last stored point), clamped to its ends.
Vec2 SquadPointAlong(const eRoute& route, float distance) {
  // Needs at least one point, and UpdateAnchor lets no route with fewer than two through. The
  // points are stored backwards, so the walk runs from the last index down to 0. With (100,0),
  // (40,0), (0,0) stored and a distance of 70, the first segment uses up 40 and the remaining 30
  // is half of the second, giving (70,0).
  const size_t count = route.points.size();
  Vec3 at = route.points.back();
  for (size_t i = count - 1; i > 0; --i) {
    const Vec3& from = route.points[i];
    const Vec3& to = route.points[i - 1];
    const float length = std::hypot(to.x - from.x, to.y - from.y);
    if (distance <= length) {
      // Two equal points make a segment of length 0; taking t as 1 avoids dividing zero by zero.
      const float t = length > 0.0f ? distance / length : 1.0f;
      return Vec2(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
    }
    distance -= length;
    at = to;
  }
  // The distance outran the route, so the answer is its end, points[0].
  return Vec2(at.x, at.y);
}

// The distance along the route of the cursor (its segment counted from the
// walk's start, its parameter the part of that segment walked).
float SquadCursorDistance(const eRoute& route, const eRouteCursor& cursor) {
  // Needs cursor.segment from 0 to count - 2, otherwise the unsigned index count - 2 - segment
  // wraps round. UpdateAnchor checks this before calling. On the route (100,0), (40,0), (0,0),
  // segment 1 with parameter 0.5 gives 40 + 60 x 0.5 = 70.
  const size_t count = route.points.size();
  float distance = 0.0f;
  for (int32_t s = 0; s < cursor.segment; ++s) {
    const Vec3& from = route.points[count - 1 - static_cast<size_t>(s)];
    const Vec3& to = route.points[count - 2 - static_cast<size_t>(s)];
    distance += std::hypot(to.x - from.x, to.y - from.y);
  }
  const Vec3& from = route.points[count - 1 - static_cast<size_t>(cursor.segment)];
  const Vec3& to = route.points[count - 2 - static_cast<size_t>(cursor.segment)];
  return distance + std::hypot(to.x - from.x, to.y - from.y) * cursor.parameter;
}

}  // namespace

// An unregistered squad keeps the Id -1 and uses up no number.
eSquad::eSquad(bool unregistered) {
  if (!unregistered) {
    id_ = GetNextSquadId();
    RegisterSquad(this);
  }
}

// Leaves the list before disbanding: Disband can notify the remaining members, and their handlers
// should not find a half-dissolved squad there.
eSquad::~eSquad() {
  UnregisterSquad(this);
  Disband();
  target_.Clear();
}

// --- Membership ----------------------------------------------------------------------------------

bool eSquad::HasMember(const eActor* actor) const {
  for (const eActor* member : members_) {
    if (member == actor) return true;
  }
  return false;
}

// Adding an actor twice changes nothing, which lets SetCommander call this for one who is already
// a member. An actor without a brain may join; it is then passed over wherever the squad gives
// orders through brains.
void eSquad::AddMember(eActor* actor) {
  if (!actor || actor->HasState(eEntity::StateShutDown) || HasMember(actor)) return;
  if (eBrain* brain = actor->GetBrain()) {
    if (brain->GetSquad() != this) brain->SetSquad(this);
    if (!SquadSceneLoading()) brain->SetStatus(eBrain::StatusKeepsFormation, true);
  }
  // The mask includes both bits of 0x6 that OnSenderLost tests. RemoveMember ends the
  // subscription.
  Entity::Delivery::SenderOf(actor).Subscribe(7, this);
  members_.push_back(actor);
  // While the squad has a current waypoint, the next Update answers this by setting out for it
  // again instead of testing for arrival.
  membersChanged_ = true;
}

// Undoes AddMember: brain, subscription, list entry. An actor who is not a member is left
// untouched.
void eSquad::RemoveMember(eActor* actor) {
  size_t index = 0;
  while (index < members_.size() && members_[index] != actor) ++index;
  if (index == members_.size()) return;
  if (eBrain* brain = actor->GetBrain(); brain && brain->GetSquad()) brain->SetSquad(nullptr);
  if (Entity::Delivery::eSender* sender = Entity::Delivery::FindSender(actor)) sender->Unsubscribe(this);
  members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(index));
  // Keeps no pointer to the leaver. A commander elected later differs from this null, so the route
  // step of Update sends him to the current waypoint.
  if (commanderAtMove_ == actor) commanderAtMove_ = nullptr;
  // Comes after the erase, so the notification sent by SetCommander reaches only those who stay.
  // SetCommander(nullptr) elects nobody; reelect_ leaves that to the next Update.
  if (commander_ == actor) {
    SetCommander(nullptr);
    reelect_ = true;
  }
}

void eSquad::RemoveAllMembers() {
  while (!members_.empty()) RemoveMember(members_.back());
}

// Stop has to run before the members go, because it reaches their brains through members_ to clear
// the squad movement.
void eSquad::Disband() {
  name_ = eTag();
  Stop();
  RemoveAllMembers();
}

void eSquad::OnSenderLost(const Entity::Delivery::eNotification& notification) {
  eActor* actor = Actor::FromEntity(static_cast<eEntity*>(notification.entity));
  if (!actor || !HasMember(actor)) return;
  // For a vehicle that can no longer be operated the notification's bits do not matter. It is
  // deselected while still a member, then removed.
  if (IsVehicle(actor) && !actor->HasActorState(eActor::StateOperatable)) {
    if (actor->HasActorState(eActor::StateSelected)) {
      actor->SetActorState(eActor::StateSelected, false);
      actor->NotifySelection();
    }
    RemoveMember(actor);
    return;
  }
  // A vehicle that can still be operated is judged here like any other member. One that is alive
  // and reported with neither bit of 0x6 stays in the squad.
  const eVitalityExtender* vitality = eVitalityExtender::Of(actor);
  // A member whose entity is being destroyed leaves too: the squad must not
  // keep it.
  if ((notification.bits & 0x6u) != 0 || (vitality && vitality->IsDead())) RemoveMember(actor);
}

// --- Commander -----------------------------------------------------------------------------------

void eSquad::SetCommander(eActor* actor) {
  // A change of commander, even to none, ends the sharing of the old target.
  target_.Clear();
  commander_ = actor;
  if (actor) {
    // With all three points on the new commander, no distance from the previous commander's path
    // is carried into the regroup test of Update.
    reference_ = anchor_ = pathEnd_ = SquadPlaneOf(*actor);
    // Has to come before Regroup: PlaceMembers looks for the commander's circle among the members.
    AddMember(actor);
    if (!SquadSceneLoading()) MarkMembersFollow();
    Regroup();
  }
  NotifyMembers();
}

void eSquad::MarkMembersFollow() {
  for (eActor* member : members_) {
    if (eBrain* brain = member->GetBrain()) brain->SetStatus(eBrain::StatusKeepsFormation, true);
  }
}

void eSquad::NotifyMembers() {
  // A handler may change the list: walk a copy.
  const std::vector<eActor*> members = members_;
  for (eActor* member : members) {
    eEntityEvent event{eActor::EventSelectionChanged, 0, 0};
    member->HandleEvent(event);
  }
}

// Takes the first operable member in list order, so the earliest to join has precedence.
void eSquad::ElectCommander() {
  eActor* elected = nullptr;
  for (eActor* member : members_) {
    if (IsOperable(member)) {
      elected = member;
      break;
    }
  }
  // With nobody operable the present commander stays. As long as he is inoperable, each Update
  // tries the election again.
  if (!elected) return;
  SetCommander(elected);
  const uint8_t player = elected->GetPlayer();
  // The new commander becomes selected only if his player may select him and has no other actor
  // selected, so an existing selection is never added to.
  if (!elected->IsSelectableBy(player) || elected->HasActorState(eActor::StateSelected)) return;
  for (const auto& [id, actor] : Scene::GetActorMap()) {
    if (actor && actor->GetPlayer() == player && actor->HasActorState(eActor::StateSelected)) return;
  }
  elected->SetActorState(eActor::StateSelected, true);
  elected->NotifySelection();
}

// --- Formation ---------------------------------------------------------------------------------

void eSquad::UpdateAnchor() {
  if (!commander_) return;
  eBrain* brain = commander_->GetBrain();
  Order::eComplexOrder* order = brain ? brain->GetStateOrder() : nullptr;
  Order::eOrderQuery query;
  // The answer to this query is a pair of pointers, read below: the route in words[0] and the
  // cursor on it in words[1].
  query.kind = 2;
  if (!order || !order->Query(query)) {
    // Without a path the formation stands round the commander himself.
    anchor_ = pathEnd_ = SquadPlaneOf(*commander_);
    return;
  }
  const auto* route = reinterpret_cast<const eRoute*>(query.words[0]);
  const auto* cursor = reinterpret_cast<const eRouteCursor*>(query.words[1]);
  // An unusable route or cursor leaves the anchor where it was. The segment test also protects the
  // index arithmetic of SquadCursorDistance.
  if (!route || !cursor || route->points.size() < 2 || cursor->segment < 0 ||
      static_cast<size_t>(cursor->segment) + 1 >= route->points.size()) {
    return;
  }
  // A commander 70 units along his route gets an anchor at 150 units, or at the route's end if
  // that comes sooner.
  const float at = SquadCursorDistance(*route, *cursor);
  anchor_ = SquadPointAlong(*route, at + kSquadAnchorAhead);
  pathEnd_ = SquadPointAlong(*route, at + kSquadAnchorAhead + cursor->length);
}

// Works out the layout where the members stand now, then carries it over to the anchor. The
// commander's circle is put at the front of the others, the placer relaxes all circles, and each
// slot is the anchor plus the member's offset from the commander's circle. Only the slots are
// stored; Regroup or ReturnToSlot makes the members walk.
void eSquad::PlaceMembers() {
  if (members_.empty() || !commander_) return;
  UpdateAnchor();
  // circles[i] belongs to members_[i] throughout, so members_ must not change before the slots are
  // handed out.
  std::vector<ePlacerPoint> circles;
  circles.reserve(members_.size());
  size_t commanderIndex = 0;
  for (size_t i = 0; i < members_.size(); ++i) {
    circles.push_back(eSquadPlacer::MakePoint(*members_[i]));
    if (members_[i] == commander_) commanderIndex = i;
  }
  float sumX = 0.0f;
  float sumY = 0.0f;
  size_t others = 0;
  for (size_t i = 0; i < circles.size(); ++i) {
    if (i == commanderIndex) continue;
    sumX += circles[i].x;
    sumY += circles[i].y;
    ++others;
  }
  // The commander is not part of the mean. If he is alone the sums are 0, and the divisor 1 avoids
  // dividing by zero.
  const float divisor = others > 1 ? static_cast<float>(others) : 1.0f;
  const Vec2 mean(sumX / divisor, sumY / divisor);
  ePlacerPoint& head = circles[commanderIndex];
  float dx = anchor_.x - head.x;
  float dy = anchor_.y - head.y;
  // A commander standing exactly on the anchor gives no heading, so the direction from the others'
  // mean to him is used instead.
  if (head.x == anchor_.x && head.y == anchor_.y) {
    dx = head.x - mean.x;
    dy = head.y - mean.y;
  }
  // This heading stays when the difference is too short to normalise.
  Vec2 d(1.0f, 0.0f);
  const float squared = dx * dx + dy * dy;
  if (squared > 0.00001f) {
    const float length = std::sqrt(squared);
    d = Vec2(dx / length, dy / length);
  }
  // The distance from the mean to the foremost other member along d, at least 0. With a mean of
  // (0,0), others at (-30,0) and (30,0) and d = (1,0), lead is 30.
  float lead = 0.0f;
  for (size_t i = 0; i < circles.size(); ++i) {
    if (i == commanderIndex) continue;
    lead = std::fmax(lead, (circles[i].x - mean.x) * d.x + (circles[i].y - mean.y) * d.y);
  }
  lead += commanderAhead * kSquadScale;
  // The 0.2 shifts the commander sideways, at right angles to d. In the example above with
  // commanderAhead 0 he gets (30,-0.2) and so does not coincide with the member at (30,0).
  head.x = mean.x + lead * d.x + 0.2f * d.y;
  head.y = mean.y + lead * d.y + 0.2f * -d.x;

  const float radius = radius_ * kSquadScale;
  const float gap = distanceMin * kSquadScale;
  eSquadPlacer placer(circles, gap, distanceMax * kSquadScale, radius);
  // Runs whatever autoPlacer says; that switch is only asked in MoveFormation.
  placer.PullIn(Vec2(circles[commanderIndex].x, circles[commanderIndex].y), radius, gap);
  placer.Place();

  // The members' own obstacle areas are off during the search for reachable points and come back
  // on after it. A return between the two loops would leave them off.
  for (size_t i = members_.size(); i-- > 0;) members_[i]->SetObstacleAreasFlag(false);
  const bool running = Scene::GetState() == Scene::StateRunning;
  ePathfindingCalls& pather = PathfindingCalls();
  const ePlacerPoint& placed = circles[commanderIndex];
  for (size_t i = 0; i < members_.size(); ++i) {
    if (i == commanderIndex) continue;
    // With the anchor at (500,300), the commander's circle at (30,0) and a member's at (-30,0),
    // the slot is (440,300).
    Vec2 slot(anchor_.x + (circles[i].x - placed.x), anchor_.y + (circles[i].y - placed.y));
    if (running) slot = pather.findReachablePoint(pather.makeUnit(*members_[i], 0), anchor_, slot);
    if (eBrain* brain = members_[i]->GetBrain()) brain->SlotPoint() = slot;
  }
  for (size_t i = members_.size(); i-- > 0;) members_[i]->SetObstacleAreasFlag(true);
}

// The slots must be placed first, since the brains are then sent back to them. Without a commander
// PlaceMembers returns at once and the old slots remain.
void eSquad::Regroup() {
  PlaceMembers();
  for (eActor* member : members_) {
    if (member == commander_) continue;
    if (eBrain* brain = member->GetBrain()) brain->ReturnToSlot(true);
  }
}

// --- Movement ------------------------------------------------------------------------------------

void eSquad::SetMembersStayInCover(bool on) {
  for (eActor* member : members_) {
    if (eBrain* brain = member->GetBrain()) brain->SetStatus(eBrain::StatusStayInCover, on);
  }
}

// With a commander only he is sent; the others follow as his anchor moves and Update regroups
// them. Without one, each member gets a destination of its own that keeps its place in the group.
void eSquad::MoveFormation(const Vec2& point) {
  SetMembersStayInCover(false);
  moving_ = true;
  movePosition_ = point;
  if (members_.empty()) return;
  // Marks the move as part of a waypoint route or, when false, clears that mark from the brains.
  const bool onRoute = route_.GetCurrent() != nullptr;
  const auto move = [onRoute](eActor* member, const Vec2& to) {
    eBrain* brain = member->GetBrain();
    if (!brain) return;
    brain->MoveInFormation(to);
    brain->SetStatus(eBrain::StatusSquadMovement, onRoute);
  };
  if (commander_) {
    // Update compares this with the current commander to notice that a successor has not yet been
    // sent to the waypoint.
    commanderAtMove_ = commander_;
    move(commander_, point);
    return;
  }
  std::vector<ePlacerPoint> circles;
  circles.reserve(members_.size());
  for (eActor* member : members_) circles.push_back(eSquadPlacer::MakePoint(*member));
  // With the placer off, the members keep their present arrangement at the destination.
  if (autoPlacer) {
    eSquadPlacer(circles, distanceMin * kSquadScale, distanceMax * kSquadScale, radius_ * kSquadScale).Place();
  }
  float sumX = 0.0f;
  float sumY = 0.0f;
  for (const ePlacerPoint& circle : circles) {
    sumX += circle.x;
    sumY += circle.y;
  }
  const float count = static_cast<float>(circles.size());
  const Vec2 mean(sumX / count, sumY / count);
  // A brain's move may change the list: move by index over a copy.
  const std::vector<eActor*> members = members_;
  // Circles at x = 0 and 40 have their mean at 20, so a move to x = 500 sends the two members to
  // 480 and 520.
  for (size_t i = 0; i < members.size(); ++i) {
    move(members[i], Vec2(point.x + (circles[i].x - mean.x), point.y + (circles[i].y - mean.y)));
  }
}

void eSquad::ClearWaypoint() { route_.Start(Helper::eRemapableId(), nullptr); }

void eSquad::MoveTo(const Vec2& point) {
  // Has to come first: MoveFormation takes a current waypoint as the sign of a route walk.
  ClearWaypoint();
  MoveFormation(point);
}

void eSquad::SpreadAround(const Vec2& point) {
  ClearWaypoint();
  // Holds until the next Update, which derives the flag afresh from the brains' StatusSpread.
  spreading_ = true;
  spreadPoint_ = point;
  for (eActor* member : members_) {
    if (eBrain* brain = member->GetBrain()) brain->SpreadTo(point);
  }
}

void eSquad::FollowWaypoint(const Helper::eRemapableId& name) {
  // Stop clears the route, so it has to come before the new one starts.
  Stop();
  route_.Start(name, nullptr);
  waypointExecuted_ = false;
  GoToWaypoint();
}

void eSquad::GoToWaypoint() {
  // A suspended route keeps its waypoint and merely sends nobody; a route with no waypoint left is
  // cleared.
  if (route_.IsSuspended() || !route_.GetCurrent()) {
    if (!route_.GetCurrent()) ClearWaypoint();
    return;
  }
  const Vec3& target = route_.GetCurrent()->GetPosition();
  MoveFormation(Vec2(target.x, target.y));
}

// Runs the waypoint's commands once, then moves on unless the route is suspended. During a
// suspension waypointExecuted_ stays true, so later calls from Update do not run the commands
// again and advance once the suspension ends.
void eSquad::OnWaypointReached() {
  Helper::eWaypoint* waypoint = route_.GetCurrent();
  if (!waypointExecuted_ && waypoint) {
    waypointExecuted_ = true;
    Helper::eCommandContext context;
    context.waypoint = waypoint;
    context.squad = this;
    context.code = &waypoint->GetCommands();
    Helper::Thread::Start(context);
  }
  // The route is asked again rather than through the pointer above, because the commands just
  // started may have suspended or changed it.
  if (!route_.IsSuspended() && route_.GetCurrent()) {
    waypointExecuted_ = false;
    route_.Advance();
    GoToWaypoint();
  }
}

void eSquad::Stop() {
  ClearWaypoint();
  commanderGoing_ = false;
  SetMembersStayInCover(false);
  // A squad that was moving takes the mean of its members' places as its move position; an empty
  // one takes (0,0) without dividing by its count of 0.
  if (moving_) {
    moving_ = false;
    float sumX = 0.0f;
    float sumY = 0.0f;
    for (const eActor* member : members_) {
      const Vec2 at = SquadPlaneOf(*member);
      sumX += at.x;
      sumY += at.y;
    }
    const float count = static_cast<float>(members_.size());
    movePosition_ = members_.empty() ? Vec2(0.0f, 0.0f) : Vec2(sumX / count, sumY / count);
  }
  if (spreading_) {
    spreading_ = false;
    spreadPoint_ = Vec2(0.0f, 0.0f);
  }
  for (eActor* member : members_) {
    if (eBrain* brain = member->GetBrain()) {
      brain->ClearSquadMovement();
      brain->ClearWaypoint();
    }
  }
}

// Accepts null, which HaltFollowers passes when the squad has no commander.
void eSquad::HaltMember(eActor* actor) {
  if (eBrain* brain = actor ? actor->GetBrain() : nullptr) brain->Reset(kSquadHaltBits);
}

void eSquad::Halt() {
  Stop();
  const std::vector<eActor*> members = members_;
  for (eActor* member : members) HaltMember(member);
}

void eSquad::HaltFollowers() {
  Stop();
  HaltMember(commander_);
  // Puts a check still to come 50 ms into the past: with 120 ms remaining, (120 / 50 + 1) x 50 =
  // 170 is subtracted. A check already due is left alone.
  const int32_t remaining = anchorCheckDue_ - SquadNow();
  if (remaining >= 1) {
    anchorCheckDue_ -= static_cast<int32_t>((static_cast<float>(remaining) / 50.0f + 1.0f) * 50.0f);
  }
  // The next anchor check halts everyone but the commander and then regroups.
  haltPending_ = true;
}

// Only remembers the point. If the commander falls out before the destination is dropped, Update
// orders his successor there.
void eSquad::SetCommanderDestination(const Vec2& point) {
  commanderGoing_ = true;
  commanderDestination_ = point;
}

void eSquad::SetMovement(int32_t type, int32_t mode) {
  eChassisCalls& chassis = ChassisCalls();
  for (eActor* member : members_) {
    eBrain* brain = member->GetBrain();
    eResource* body = member->GetChassis();
    if (type != -1) {
      if (brain) {
        // Replaces only the four bits of the movement type and keeps the other modes. The brain
        // stores the low four bits of the value, while the chassis gets it whole.
        brain->SetModes((brain->GetModes() & ~eBrain::ModeMovementTypeMask) |
                        ((static_cast<uint32_t>(type) & 15u) << eBrain::ModeMovementTypeShift));
      }
      if (body) chassis.setMovementType(body, type);
    }
    if (mode != -1) {
      if (brain) {
        brain->SetModes((brain->GetModes() & ~eBrain::ModeMovementModeMask) |
                        ((static_cast<uint32_t>(mode) & 15u) << eBrain::ModeMovementModeShift));
      }
      if (body) chassis.setMovementMode(body, mode);
    }
  }
}

void eSquad::SetMoveMode(int32_t mode) {
  for (eActor* member : members_) {
    if (eBrain* brain = member->GetBrain()) brain->SetMoveMode(mode);
  }
}

void eSquad::SetTarget(const eTarget& target) {
  target_.Assign(target);
  // Each call starts the time anew. Update calls this in every quant in which a member fires
  // manually, so the target lapses 2 s after the last of them.
  targetExpiry_ = Core::DeadlineAfter(kSquadTargetMs);
}

// Without a target the caller's position is left unchanged.
bool eSquad::GetSharedTarget(Vec3& position) const {
  if (target_.GetKind() == eTarget::kNone) return false;
  position = target_.GetPosition();
  return true;
}

uint8_t eSquad::GetPlayer() const { return members_.empty() ? eActor::kNoPlayer : members_.front()->GetPlayer(); }

// --- The quant -----------------------------------------------------------------------------------

void eSquad::Update() {
  // 1. What the members do now.
  moving_ = false;
  // What MoveFormation and SpreadAround set lasts only until here; from now on the members' brains
  // decide.
  spreading_ = false;
  underFire_ = false;
  for (eActor* member : members_) {
    if (const eWeaponry* weaponry = member->GetWeaponry(); weaponry && (weaponry->GetFlags() & eWeaponry::FlagManualFire)) {
      const eWeapon* weapon = weaponry->GetCurrentWeapon();
      // If several members fire, the last in list order determines the shared target.
      if (weapon && weapon->Has(eWeapon::Firing)) SetTarget(weapon->GetTarget());
    }
    if (const eBrain* brain = member->GetBrain()) {
      moving_ = moving_ || brain->HasStatus(eBrain::StatusMoveTask);
      spreading_ = spreading_ || brain->HasStatus(eBrain::StatusSpread);
      underFire_ = underFire_ || brain->HasStatus(eBrain::StatusFiredUpon);
    }
  }

  // 2. The commander.
  if ((commander_ && !IsOperable(commander_)) || (!commander_ && reelect_)) {
    reelect_ = false;
    ElectCommander();
    if (commander_ && commanderGoing_) {
      // Asked again because the election may have found nobody and left the inoperable commander
      // in place; the destination is then given up.
      if (IsOperable(commander_)) {
        commander_->AddOrder(Order::eMoveTask::CreateToPoint(commanderDestination_),
                             Order::eOrderFlags(kSquadCommanderMoveFlags, 0));
        // The reset that comes with the order drops the destination from
        // the commander's squad; it is still pending.
        commanderGoing_ = true;
      } else {
        commanderGoing_ = false;
      }
    }
  }

  // 3. The anchor check.
  bool regroup = false;
  if (Core::CheckPeriod(&anchorCheckDue_, kSquadAnchorPeriod)) {
    if (haltPending_) {
      const std::vector<eActor*> members = members_;
      for (eActor* member : members) {
        if (member != commander_) HaltMember(member);
      }
      haltPending_ = false;
      // Forces the regroup below even if the anchor has hardly moved, since the halted members
      // need to be sent to their slots.
      regroup = true;
    }
    if (commander_) UpdateAnchor();
  }

  // 4. The formation.
  if (commander_) {
    const float dx = anchor_.x - reference_.x;
    const float dy = anchor_.y - reference_.y;
    if (regroup || dx * dx + dy * dy > kSquadRegroupDistance * kSquadRegroupDistance) {
      // The reference makes up 80% of the gap. From 100 units 20 remain, below the limit of 60, so
      // the squad does not regroup again at once. From 400 units 80 remain, and the next Update
      // regroups once more.
      reference_.x += 0.8f * dx;
      reference_.y += 0.8f * dy;
      Regroup();
    } else if (Core::CheckPeriod(&strayCheckDue_, kSquadStrayPeriod)) {
      // The radius plus 3 m: with the default radius of 7 m that is 200 units from the reference.
      const float stray = GetStrayDistance();
      bool strayed = false;
      for (eActor* member : members_) {
        if (member == commander_) continue;
        const Vec2 at = SquadPlaneOf(*member);
        const float ax = at.x - reference_.x;
        const float ay = at.y - reference_.y;
        if (ax * ax + ay * ay > stray * stray) {
          if (eBrain* brain = member->GetBrain()) brain->ReturnToSlot(true);
          strayed = true;
        }
      }
      if (strayed) PlaceMembers();
    }
  }

  // 5. The route.
  if (Helper::eWaypoint* waypoint = route_.GetCurrent()) {
    // The walk to the same waypoint is ordered again, and arrival is not tested before the next
    // Update.
    if (membersChanged_ || commander_ != commanderAtMove_) {
      GoToWaypoint();
    } else {
      const Vec3& point = waypoint->GetPosition();
      const float r2 = waypoint->radius * waypoint->radius;
      const auto inside = [&point, r2](const eActor& actor) {
        const Vec2 at = SquadPlaneOf(actor);
        const float ax = at.x - point.x;
        const float ay = at.y - point.y;
        // The comparison is strict, so with a radius of 0 nobody is ever inside and arrival
        // depends on the move tasks alone.
        return ax * ax + ay * ay < r2;
      };
      const auto movesTask = [](const eActor& actor) {
        const eBrain* brain = actor.GetBrain();
        return brain && brain->HasStatus(eBrain::StatusMoveTask);
      };
      bool arrived = false;
      if (commander_) {
        // The commander alone decides. He has arrived inside the radius or wherever his move task
        // has ended, so a walk that broke off does not hold up the route.
        arrived = !movesTask(*commander_) || inside(*commander_);
      } else {
        // Without a commander, one member inside is enough at a waypoint that has no commands.
        // Otherwise each member must be inside or have no move task left. With no members at all,
        // every stays true and the waypoint counts as reached.
        const bool noCommands = waypoint->GetCommands().Size() == 0;
        bool every = true;
        for (const eActor* member : members_) {
          if (noCommands && inside(*member)) {
            arrived = true;
            every = false;
            break;
          }
          if (movesTask(*member) && !inside(*member)) every = false;
        }
        if (!arrived && every) {
          for (eActor* member : members_) {
            if (eBrain* brain = member->GetBrain()) brain->ClearSquadMovement();
          }
          arrived = true;
        }
      }
      if (arrived) OnWaypointReached();
    }
  }

  // 6. The shared target.
  if (targetExpiry_ != 0 && Core::DeadlinePassed(&targetExpiry_)) target_.Clear();

  // Cleared only after the route step has read it.
  membersChanged_ = false;
}

}  // namespace Actor
