/*
 * Keeps a piece of track: its shared geometry, its paths in world coordinates, and its switched or
 * broken state. Read fills the geometry from a description; later a transform event makes
 * RebuildSegments turn it into trajectory segments, which GetDistance and Draw use. A refresh
 * event enters the piece in a registry of plain pointers, which the destructor must leave again.
 * Changes of state go through SwitchTo and OnStateChanged, which bring the views, the animation
 * and the raised events in line with the fields. Segments belong to locomotion and are released
 * through its calls.
 */
#include "entity/extenders/railway.h"

#include <algorithm>
#include <cmath>

#include "bone/animation.h"
#include "bone/animation_system.h"
#include "bone/skeleton.h"
#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "entity/entity_api.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "render/layer_registry.h"
#include "render/sprite/sprite.h"
#include "view/shape_draw.h"
#include "view/sprite_view.h"

namespace Entity {

namespace {

// The ids that Read gets back from the reader and that Write opens its blocks with.
enum : int32_t { kRailActivePath = 325, kRailLinkPoint = 326, kRailPath = 327, kRailBroken = 328 };

eSDLKeyword* g_railKeywords = nullptr;
const eSDLKeyword g_railActivePath(g_railKeywords, "ActivePath", kRailActivePath);
const eSDLKeyword g_railLinkPoint(g_railKeywords, "LinkPoint", kRailLinkPoint);
const eSDLKeyword g_railPath(g_railKeywords, "Path", kRailPath);
const eSDLKeyword g_railBroken(g_railKeywords, "Broken", kRailBroken);

Core::eConsoleVariable v_rails("v_rails", 0);

// Index 0 is "right" and 1 is "left", the same numbering as the path numbers and SideView.
const char* const kSideChoices[] = {"right", "left", nullptr};

// A piece closer than this (squared world units: one metre) to another's
// link point snaps onto it.
constexpr float kSnapDistanceSquared = 400.0f;
// Below this the three points of an arc lie on one line.
constexpr float kStraightCross = 1e-6f;
constexpr float kFar = 1e38f;

const eTag& SideView(int32_t path) {
  static const eTag right("right");
  static const eTag left("left");
  return path == 0 ? right : left;
}

// Built at first use, so it is ready whenever the first piece asks for it. The pointers own
// nothing.
std::vector<eRailway*>& Registry() {
  static std::vector<eRailway*> registry;
  return registry;
}

const DDA::eParamHints& SideHints() {
  static const DDA::eParamHints hints = [] {
    DDA::eParamHints made;
    made.SetEditor(DDA::eParamHints::EditorCombo)
        .SetListMode(DDA::eParamHints::ListIndex)
        .SetStringTable(kSideChoices)
        .SetFlag(DDA::eParamHints::FlagBound, true)
        .SetFlag(DDA::eParamHints::FlagFreeText, false);
    return made;
  }();
  return hints;
}

// The argb colour t of the way from red to blue.
uint32_t RedToBlue(float t) {
  // Adding 0.5 rounds to the nearest step: t = 0.5 gives blue 128 and red 127, so 0xff7f0080.
  // Clamping first keeps both channels within a byte.
  const auto blue = static_cast<uint32_t>(std::clamp(t, 0.0f, 1.0f) * 255.0f + 0.5f);
  return 0xff000000u | (255u - blue) << 16 | blue;
}

const eExtenderRegistrar g_railwayKind("railway", &MakeExtender<eRailway>);

}  // namespace

eRailway::eRailway() {
  for (int32_t bit : {4, 2, int32_t{EventRefresh}, int32_t{EventDraw}, 3, int32_t{EventTransform}}) {
    Subscribe(bit, true);
  }
}

eRailway::~eRailway() {
  std::vector<eRailway*>& registry = Registry();
  // A piece that was never registered is simply not found. Leaving one behind would give later
  // users of the registry a dangling pointer.
  registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
  DeleteSegments();
}

// The blank subscribes to nothing and has no rail; CopyFrom supplies the rail.
tRef<eResource> eRailway::New() const { return tRef<eResource>(new eRailway(eBare{}), kAdoptRef); }

// The rail is shared, not duplicated, so a point added through one copy shows up in all that share
// it. World points, segments and the lock count are not taken over: they belong to one placed
// piece, and its next transform event builds the first two.
eResource* eRailway::CopyFrom(const eResource& source, uint32_t flags) {
  eExtender::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const eRailway*>(&source);
  if (!other) return this;
  activePath_ = other->activePath_;
  broken_ = other->broken_;
  rail_ = other->rail_ ? other->rail_ : tRef<eRail>(new eRail(), kAdoptRef);
  return this;
}

eRailway::eRail& eRailway::GetOrCreateRail() {
  if (!rail_) rail_ = tRef<eRail>(new eRail(), kAdoptRef);
  return *rail_;
}

// --- Reading and writing --------------------------------------------------------------

void eRailway::Read(int32_t phase, eSDLReader& reader) {
  // Called for the begin and end phases and, in between, for single entries. Only a prototype
  // replaces its rail at the start and aligns it at the end; another entity goes on with the rail
  // it got from CopyFrom.
  eGameEntity* owner = GetOwner();
  const bool prototype = owner && owner->HasState(eEntity::StatePrototype);
  if (phase == PhaseBegin) {
    // A description says its geometry whole; a scene entity keeps the
    // description's.
    if (prototype) rail_ = tRef<eRail>(new eRail(), kAdoptRef);
    return;
  }
  if (phase == PhaseEnd) {
    if (prototype) AlignToSprite();
    return;
  }
  reader.PushKeywordList(g_railKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    // The rail keywords must be off the reader's stack before the base class reads with its own.
    reader.PopKeywordList();
    eExtender::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kRailActivePath:
      // Stored without a range check. SwitchTo clamps it later, and GetDistance and Draw test the
      // range themselves.
      activePath_ = reader.GetInt();
      break;
    case kRailLinkPoint: {
      Vec2 point;
      point.x = reader.GetFloat();
      point.y = reader.GetFloat();
      // Points are numbered in the order they are read, so they have to come before the paths that
      // name them.
      GetOrCreateRail().linkPoints.push_back(point);
      break;
    }
    case kRailPath: {
      eRail& rail = GetOrCreateRail();
      if (rail.pathCount >= kMaxPaths) ERROR_REPORT("Too many paths for railway segment!");
      uint8_t* numbers = rail.paths[rail.pathCount];
      int32_t count = 0;
      // Two or three numbers are accepted: "Path 0 2" becomes 0, 2, kNoPoint and is a straight
      // line, while "Path 0 1 2" becomes an arc from 0 through 1 to 2.
      while (count < 3 && reader.Peek(eSDLToken::Int)) {
        const int32_t number = reader.GetInt();
        // kNoPoint marks a missing number, so it cannot name a point.
        if (number < 0 || number >= kNoPoint || static_cast<size_t>(number) >= rail.linkPoints.size()) {
          ERROR_REPORT("Invalid LinkPoint number!");
        }
        numbers[count++] = static_cast<uint8_t>(number);
      }
      if (count < 2) ERROR_REPORT("Railway path needs two link points!");
      for (int32_t i = count; i < 3; ++i) numbers[i] = kNoPoint;
      // Raised last, so that the path counts only once all three of its numbers are filled in.
      ++rail.pathCount;
      break;
    }
    case kRailBroken:
      broken_ = reader.GetBool();
      break;
  }
  reader.PopKeywordList();
}

// The geometry is not written, as it comes from the description. A path of 0 and an unbroken state
// are the fields' initial values and are left out.
void eRailway::Write(eSDLWriter& writer, const eExtender* reference) {
  eExtender::Write(writer, reference);
  writer.PushKeywordList(g_railKeywords);
  if (activePath_ != 0) {
    writer.OpenBlock(kRailActivePath);
    writer.Stream().WriteInt(activePath_);
    writer << eSDLWriter::EndBlock;
  }
  if (broken_) {
    writer.OpenBlock(kRailBroken);
    writer.Stream().WriteInt(1);
    writer << eSDLWriter::EndBlock;
  }
  writer.PopKeywordList();
}

// Must run once per rail: each run shifts the points again, and the rail is shared. Read calls it
// only at the end of a prototype, whose rail was made anew at the beginning. A point at (40, 10)
// with a sprite origin of (30, 5) ends up at (10, 5).
void eRailway::AlignToSprite() {
  eGameEntity* owner = GetOwner();
  eSkeleton* skeleton = owner ? owner->GetSkeleton() : nullptr;
  if (!skeleton || !rail_) return;
  std::vector<eView*> views;
  skeleton->CollectAllViews(views);
  const auto first =
      std::find_if(views.begin(), views.end(), [](const eView* view) { return view->GetKind() == eView::KindSprite; });
  if (first == views.end()) return;
  const auto* spriteView = dynamic_cast<const eSpriteView*>(*first);
  const eSprite* sprite = spriteView ? spriteView->GetSprite() : nullptr;
  if (!sprite) return;
  const auto& origin = sprite->GetFrame().origin;
  for (Vec2& point : rail_->linkPoints) {
    point.x -= static_cast<float>(origin.x);
    point.y -= static_cast<float>(origin.y);
  }
}

// --- Properties -------------------------------------------------------------------------

void eRailway::DDA_Handle() {
  // A piece with a single path has nothing to switch and does not show the property.
  if (rail_ && rail_->pathCount > 1) {
    int32_t side = activePath_;
    // The value goes through SwitchTo instead of straight into the field, so a locked piece
    // ignores the edit.
    if (DDA::Parameter<int>("switch", &side, &SideHints())) SwitchTo(side);
  }
  bool broken = broken_;
  DDA::eParamHints hints;
  DDA::MakeSwitchHints(hints, broken);
  // Works on a local copy, so that the views are touched only when the value really changes.
  if (DDA::Parameter<bool>("broken", &broken, &hints) && broken != broken_) {
    broken_ = broken;
    OnStateChanged();
  }
}

// --- Events -------------------------------------------------------------------------------

void eRailway::HandleEvent(const eExtenderEvent& event) {
  switch (event.kind) {
    case EventRefresh: {
      std::vector<eRailway*>& registry = Registry();
      // Refresh can come more than once, so the search keeps each piece in the registry a single
      // time.
      if (rail_ && rail_->pathCount > 0 && std::find(registry.begin(), registry.end(), this) == registry.end()) {
        registry.push_back(this);
      }
      OnStateChanged();
      break;
    }
    case EventTransform:
      RebuildSegments();
      break;
    case EventDraw:
      Draw(event.argument);
      break;
    default:
      break;
  }
}

void eRailway::DeleteSegments() {
  // Cleared to null because this runs on every rebuild and again in the destructor; a pointer left
  // in place would be released twice.
  for (Trajectory::eBasic*& segment : segments_) {
    if (segment) LocomotionCalls().deleteTrajectory(segment);
    segment = nullptr;
  }
}

void eRailway::RebuildSegments() {
  // Comes first so that a path skipped below is left with a null segment, which GetDistance
  // reports as infinitely far, instead of one from the old position.
  DeleteSegments();
  eGameEntity* owner = GetOwner();
  if (!rail_ || !owner) {
    worldPoints_.clear();
    return;
  }
  // A scene entity may add points and paths to the shared rail after its
  // world points were sized; everything below reads within the new size.
  worldPoints_.resize(rail_->linkPoints.size());
  const Mat34& world = owner->GetWorldMatrix();
  const eLocomotionCalls& locomotion = LocomotionCalls();
  for (int32_t p = 0; p < std::min(rail_->pathCount, kMaxPaths); ++p) {
    const uint8_t* numbers = rail_->paths[p];
    for (int32_t i = 0; i < 3; ++i) {
      // kNoPoint is tested apart from the size: with more than 255 link points, 255 would pass as
      // a valid index.
      if (numbers[i] == kNoPoint || numbers[i] >= worldPoints_.size()) continue;
      const Vec2& local = rail_->linkPoints[numbers[i]];
      Vec3 point;
      TransformPoint(point, Vec3(local.x, local.y, 0.0f), world);
      worldPoints_[numbers[i]] = Vec2(point.x, point.y);
    }
    if (numbers[0] >= worldPoints_.size() || numbers[1] >= worldPoints_.size()) continue;
    const Vec2 a = worldPoints_[numbers[0]];
    const Vec2 b = worldPoints_[numbers[1]];
    if (numbers[2] == kNoPoint || numbers[2] >= worldPoints_.size()) {
      segments_[p] = locomotion.makeLine(a, b);
      continue;
    }
    const Vec2 c = worldPoints_[numbers[2]];
    const Vec2 u(b.x - a.x, b.y - a.y);
    const Vec2 v(c.x - a.x, c.y - a.y);
    // Twice the signed area of the triangle a, b, c; zero means that the points lie on one line.
    // It becomes a divisor below, hence the test before it is used.
    const float cross = v.y * u.x - v.x * u.y;
    if (std::fabs(cross) <= kStraightCross) {
      // Three points on one line (or two of them the same) have no circle:
      // the path runs straight to its end.
      ERROR_WARNING_FMT(eFormat("Railway arc of %1% is straight") << GetDebugName(owner));
      segments_[p] = locomotion.makeLine(a, c);
      continue;
    }
    const float lu = u.x * u.x + u.y * u.y;
    const float lv = v.x * v.x + v.y * v.y;
    // Centre of the circle through three points. For (0, 0), (40, 0), (80, 10): cross is 400, lu
    // 1600, lv 6500 and k 0.00125, which gives the centre (20, 165) and a radius of about 166.2,
    // the same from all three points.
    const float k = 0.25f / (cross * 0.5f);
    const Vec2 centre(a.x + k * (v.y * lu - u.y * lv), a.y + k * (u.x * lv - v.x * lu));
    const float radius = std::hypot(a.x - centre.x, a.y - centre.y);
    // The middle point only serves to find the circle; the segment itself runs from the first
    // point to the third.
    segments_[p] = locomotion.makeArc(a, c, centre, radius);
  }
}

// --- Switching and breaking --------------------------------------------------------------

void eRailway::OnStateChanged() {
  eGameEntity* owner = GetOwner();
  if (!owner) return;
  static const eTag broken("broken");
  static const eTag working("working");
  // Both sides and "working" get one operation and "broken" the other; a mended piece reverses it
  // for "broken" and leaves the rest to SwitchTo.
  if (broken_) {
    ProcessView(*owner, 4, SideView(0), eTag());
    ProcessView(*owner, 4, SideView(1), eTag());
    ProcessView(*owner, 4, working, eTag());
    ProcessView(*owner, 3, broken, eTag());
    return;
  }
  ProcessView(*owner, 4, broken, eTag());
  // Passes the path already set, so a spawned piece only gets its side view again, with no motion
  // and no event. This is also how a path chosen while broken takes effect.
  SwitchTo(activePath_);
}

void eRailway::SwitchTo(int32_t path) {
  if (lockCount_ != 0) return;
  const int32_t old = activePath_;
  // With two paths a negative number turns 0 into 1 and 1 into 0.
  if (path < 0) path = 1 - old;
  const int32_t count = rail_ ? rail_->pathCount : 0;
  // With two paths a request for 5 becomes 1; with none, count - 1 is -1 and the outer max brings
  // it back to 0.
  activePath_ = std::max(0, std::min(path, count - 1));
  // The path is already stored at this point, so a broken piece remembers it but changes neither
  // its views nor its animation.
  if (broken_) return;
  eGameEntity* owner = GetOwner();
  if (!owner) return;
  if (count <= 1) {
    static const eTag working("working");
    ProcessView(*owner, 3, working, eTag());
    return;
  }
  const bool spawned = owner->HasState(eEntity::StateSpawned);
  // Only a spawned piece may stop here. One not yet in the world goes on even with an unchanged
  // path, because its pose still has to be set.
  if (activePath_ == old && spawned) {
    ProcessView(*owner, 3, SideView(activePath_), eTag());
    return;
  }
  ProcessView(*owner, 4, SideView(1 - activePath_), eTag());
  ProcessView(*owner, 3, SideView(activePath_), eTag());
  static const eTag animation("switch");
  if (spawned) {
    // One animation serves both ways: forward for path 0, backward for path 1.
    owner->GetAnimationSystem().Animate(animation, Bone::ANM_START, activePath_ == 0 ? 1.0f : -1.0f, 0);
  } else {
    // Not in the world yet: the end pose at once, without the motion.
    constexpr uint32_t kForward = 0x400;
    owner->GetAnimationSystem().SetFinalPose(animation, activePath_ == 0 ? kForward : Bone::ANM_REVERSE);
  }
  static const eTag switchRight("switch_right");
  static const eTag switchLeft("switch_left");
  // Raised for pieces not yet spawned as well, after the views and the pose have been set.
  InteractionCalls().raise(owner, activePath_ == 0 ? switchRight : switchLeft);
}

eRailway* eRailway::Find(eEntity* entity) {
  auto* game = dynamic_cast<eGameEntity*>(entity);
  if (!game) return nullptr;
  static const eTag kind("railway");
  return dynamic_cast<eRailway*>(game->FindExtender(kind));
}

void eRailway::SwitchRail(eEntity* context, int32_t path) {
  if (eRailway* railway = Find(context)) railway->SwitchTo(path);
}

void eRailway::BreakRail(eEntity* context) {
  eRailway* railway = Find(context);
  // An already broken piece is left alone. The lock count is not asked, so a piece can break while
  // a wheel set stands on it.
  if (!railway || railway->broken_) return;
  railway->broken_ = true;
  railway->OnStateChanged();
}

const std::vector<eRailway*>& eRailway::GetRegistry() { return Registry(); }

float eRailway::GetDistance(const Vec2& point, Vec2* nearest) const {
  // The range test comes before the array access because a path read from a file may still be
  // unclamped.
  if (broken_ || activePath_ < 0 || activePath_ >= kMaxPaths) return kFar;
  const Trajectory::eBasic* segment = segments_[activePath_];
  if (!segment) return kFar;
  Vec2 on;
  const float distance = LocomotionCalls().getDistance(segment, point, on);
  if (nearest) *nearest = on;
  return distance;
}

void eRailway::SnapToNeighbours() {
  eGameEntity* owner = GetOwner();
  if (!owner) return;
  // Moving the owner rebuilds the points being walked, so each is taken by
  // its index afresh.
  for (eRailway* other : std::vector<eRailway*>(Registry())) {
    if (other == this) continue;
    for (size_t i = 0; i < worldPoints_.size(); ++i) {
      const Vec2 p = worldPoints_[i];
      for (const Vec2& q : other->worldPoints_) {
        const float dx = q.x - p.x;
        const float dy = q.y - p.y;
        if (dx * dx + dy * dy >= kSnapDistanceSquared) continue;
        owner->WorldMatrix().T.x += dx;
        owner->WorldMatrix().T.y += dy;
        owner->OnTransformChanged(eEntity::ChangedPosition, 0);
        // The move has made p out of date, so the other piece's remaining points are not compared
        // with it; the next index reads the rebuilt points.
        break;
      }
    }
  }
}

void eRailway::Draw(intptr_t argument) const {
  eGameEntity* owner = GetOwner();
  // The argument is the render context passed as an integer; zero means that there is nothing to
  // draw into.
  if (!v_rails.GetInt() || broken_ || !argument || !owner) return;
  if (owner->GetLayer() != SceneCalls().getEditingLayer()) return;
  const Trajectory::eBasic* segment = activePath_ >= 0 && activePath_ < kMaxPaths ? segments_[activePath_] : nullptr;
  if (!segment) return;
  auto& context = *reinterpret_cast<Render::eContext*>(argument);
  const eLocomotionCalls& locomotion = LocomotionCalls();
  const eSceneCalls& scene = SceneCalls();
  // Dashes of about 10 world units: a length of 200 gives a step of 0.05 and 20 dashes. The lower
  // bound avoids dividing by zero, and a very short segment becomes one dash.
  const float step = 10.0f / std::max(locomotion.getLength(segment), 0.00001f);
  auto onGround = [&](float t) {
    const Vec2 point = locomotion.getPoint(segment, t);
    Vec3 ground(point.x, point.y, 0.0f);
    ground.z = scene.getTerrainHeight(ground);
    return ground;
  };
  Vec3 from = onGround(0.0f);
  bool green = true;
  for (float t = 0.0f; t < 1.0f;) {
    // Capping at exactly 1 puts the last dash on the segment's end and stops the loop.
    t = std::min(t + step, 1.0f);
    const Vec3 to = onGround(t);
    // Every second dash runs from red near the start to blue near the end, which shows the
    // direction of the path.
    Render::DrawLine(context, from, to, green ? 0xff00ff00u : RedToBlue(t), Render::LAYER_DEBUG);
    green = !green;
    from = to;
  }
}

}  // namespace Entity
