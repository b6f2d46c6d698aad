// The cover request's evaluation: the unit's threats (and a danger point),
// its target, the path network's flood and the weapon's range, the sight of
// every threat visor on every spot, the eight criteria and the score; and
// the re-check of a spot an actor holds.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "actor/actor.h"
#include "core/error.h"
#include "core/tag.h"
#include "entity/entity.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"
#include "math/box3.h"
#include "pather/network.h"
#include "pather/network_search.h"
#include "perception/sensor.h"
#include "perception/sensor_entry.h"
#include "perception/view_cone.h"
#include "perception/vision.h"
#include "perception/visor.h"
#include "cover/cover_edges.h"
#include "cover/cover_request.h"
#include "cover/cover_spot.h"
#include "cover/cover_terrain.h"
#include "cover/services.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/territory.h"

namespace Cover {
namespace {

using Actor::Sensor::eMemoryEntry;

constexpr const char* kEvaluateSource = "eCoverRequest";
// The raw path cost of a spot the flood did not reach.
constexpr float kUnreachedCost = 100000.0f;
// A target nearer than this is never in range.
constexpr float kNearestInRange = 7.0f * kMetre;
// The danger point's eye above it.
constexpr float kDangerEyeHeight = 1.64f * kMetre;
// A threat's eye above its position in the terrain shadow test.
constexpr float kShadowEyeHeight = 1.35f * kMetre;
// The re-check's probes: the margin round the cover line, the top and the
// reach in front of the spot.
constexpr float kCheckMargin = 1.5f * kMetre;
constexpr float kCheckTop = 1.64f * kMetre;
constexpr float kCheckReach = 1.5f * kMetre;
// A score closer to 0 than this counts as no score in the re-check.
constexpr float kZeroScore = 0.00001f;

// Said once a mission (ResetRequestWarnings at the scene's set-up).
bool g_noDangerVisionWarned = false;

// One threat of an evaluation: a sensor entry of the unit with an actor,
// or the danger point's own entry.
struct eThreat {
  // Borrowed, either from the unit's sensor or from a local of Evaluate, so a threat must not
  // outlive that call.
  const eMemoryEntry* entry = nullptr;
  // Null for the danger point; the sight loop handles that entry before it touches the actor.
  const eActor* actor = nullptr;
};

float LevelHeight(int32_t level) {
  switch (level) {
    case 1:
      return 0.54f * kMetre;
    case 2:
      return 1.16f * kMetre;
    case 3:
      return 1.47f * kMetre;
    default:
      return 0.0f;
  }
}

// The height exposed when firing. A spot without a fire level falls back to its hide level: fire
// level 0 with hide level 2 gives 1.16 m. Snipe covers ignore the levels.
float FireHeight(const eSpot& spot) {
  if (spot.kind == KindSnipeCover) return 1.6f * kMetre;
  return LevelHeight(spot.fireLevel != 0 ? spot.fireLevel : spot.hideLevel);
}

float HideHeight(const eSpot& spot) {
  if (spot.kind == KindSnipeCover) return 1.16f * kMetre;
  return LevelHeight(spot.hideLevel);
}

float PlaneDistance(const Vec2& p, const Vec2& q) {
  const Vec2 d(p.x - q.x, p.y - q.y);
  return std::sqrt(d.LengthSquared());
}

Vec2 Plane(const Vec3& p) { return Vec2(p.x, p.y); }

float CheckGroundAt(const Vec2& point) {
  const eTerritory* territory = Scene::GetCurrentTerritory();
  const eHeightmap* map = territory && territory->HasTerrain() ? territory->GetHeightmap() : nullptr;
  if (!map) return 0.0f;
  return map->GetHeight(Vec3(point.x, point.y, 0.0f), 0);
}

// The seen bits of every spot within the range of the eye's cone.
void MarkSeen(std::vector<eSpot>& spots, const Visibility::eEye& eye, float range, Visibility::eOccluder* own,
              const Vec2& from, bool isTarget) {
  // The cone must be ended with the same occluder it was begun with, after the last clearance is
  // read.
  Visibility::BeginCone(eye, range, own);
  const uint32_t fireBit = isTarget ? eEvaluation::kTargetSeesFire : eEvaluation::kSeenFire;
  const uint32_t hideBit = isTarget ? eEvaluation::kTargetSeesHide : eEvaluation::kSeenHide;
  for (eSpot& spot : spots) {
    if (PlaneDistance(spot.position, from) > range) continue;
    // The clearance is the height from which the eye sees something at the spot, so a body part
    // above it is seen. With a clearance of 1.3 m, a spot that fires at 1.47 m and hides at 1.16 m
    // gets the fire bit but not the hide bit, which later makes its concealment 0.5.
    const float h = Visibility::GetClearance(Vec3(spot.position.x, spot.position.y, 0.0f));
    if (h < FireHeight(spot)) spot.evaluation.seen |= fireBit;
    if (h < HideHeight(spot)) spot.evaluation.seen |= hideBit;
  }
  Visibility::EndCone(own);
}

}  // namespace

void ResetRequestWarnings() { g_noDangerVisionWarned = false; }

// Works in a fixed order: reset, threats and target, paths, sight, criteria and score, then the
// filter. The path step needs the target and writes criteria that the scoring loop reads, so it
// must come after the reset and before the scores. Sorting is left to Find.
void eRequest::Evaluate() {
  for (eSpot& spot : results) {
    spot.evaluation.seen &= ~eEvaluation::kResetMask;
    spot.evaluation.coveredWeight = 0.0f;
    spot.evaluation.totalWeight = 0.0f;
    for (float& value : spot.criteria.values) value = 0.0f;
    // The bias is not reset here: it belongs to the spot and is added to the new score below.
    spot.criteria.score = 0.0f;
  }

  // The threats: the hostile or threatening actors the unit's sensor knows.
  std::vector<eThreat> threats;
  // Without a unit there are no sensor threats; a danger point can still be one.
  const Actor::eSensor* sensor = unit ? Actor::AsSensor(unit->GetSensor()) : nullptr;
  if (sensor) {
    for (const eMemoryEntry* entry : sensor->GetLists()[eMemoryEntry::ListEnemy]) {
      if (!entry || !entry->actor || entry->Is(eMemoryEntry::Inert)) continue;
      if (entry->Is(eMemoryEntry::Hostile) || entry->Is(eMemoryEntry::ThreatKnown)) threats.push_back({entry, entry->actor});
    }
  }
  // Set before the paths, which need it for the range criterion. For a unit that is no human, or
  // for none, the target stays as the caller left it.
  if (unit && (unit->GetKind() & eEntity::KindHuman) != 0) target = HumanCalls().currentTarget(unit);

  // The danger point: one more threat, owned by the evaluation, that sees
  // all round from above the point.
  eMemoryEntry danger;
  const Actor::eVision* dangerVision = nullptr;
  if (options.hasDanger) {
    dangerVision = Actor::FindVision(eTag("cover-detector"));
    if (!dangerVision) {
      if (!g_noDangerVisionWarned) {
        g_noDangerVisionWarned = true;
        Error::Warning(kEvaluateSource, __LINE__, "Cover: no vision \"cover-detector\"");
      }
    } else {
      // The weapon range feeds the threat radius test: only spots less than 1 unit from the danger
      // point in the plane count as within its radius.
      danger.weaponRange = 1.0f;
      danger.position = dangerPoint;
      threats.push_back({&danger, nullptr});
    }
  }

  EvaluatePaths();

  // Sight: every visor of every threat, widened to a full circle.
  constexpr float kFullCircle = 2.0f * std::numbers::pi_v<float>;
  for (const eThreat& threat : threats) {
    // Compared by address, so the target is recognised only if it is the very entry taken from the
    // sensor's enemy list.
    const bool isTarget = target && threat.entry == target;
    if (threat.entry == &danger) {
      Visibility::eEye eye;
      eye.position = Vec3(dangerPoint.x, dangerPoint.y, dangerPoint.z + kDangerEyeHeight);
      eye.hFov = kFullCircle;
      eye.vFov = dangerVision->vFov;
      eye.uncover = dangerVision->uncover;
      eye.power = dangerVision->power;
      const float range = unit ? dangerVision->GetRangeFor(unit) : dangerVision->range;
      MarkSeen(results, eye, range, nullptr, Plane(danger.position), false);
      continue;
    }
    const Actor::eSensor* theirs = Actor::AsSensor(threat.actor->GetSensor());
    // A threat without a sensor marks no spot as seen, yet it still counts in the threat radius
    // and covered tests below.
    if (!theirs) continue;
    for (const std::unique_ptr<Actor::eVisor>& visor : theirs->GetVisors()) {
      const Actor::eVision* vision = visor ? visor->GetVision() : nullptr;
      if (!vision || !visor->IsActive()) continue;
      Visibility::eEye eye = visor->GetEye();
      // With a full circle the way the threat faces at this moment does not matter: what counts is
      // what it could see by turning.
      eye.hFov = kFullCircle;
      eye.wide = false;
      const float range = unit ? vision->GetRangeFor(unit) : vision->range;
      MarkSeen(results, eye, range, threat.actor->GetOccluder(), Plane(threat.entry->position), isTarget);
    }
  }

  // The criteria.
  const float* w = weights.values;
  // When neither weight is above 0 the walk over the threats is skipped for each spot. Clear and,
  // outside bushes, Covered then come out as 1, which adds nothing at weight 0.
  const bool weighsCover = w[eCriteria::Covered] > 0.0f || w[eCriteria::Clear] > 0.0f;
  for (eSpot& spot : results) {
    eEvaluation& e = spot.evaluation;
    float* c = spot.criteria.values;
    // The target criterion has three steps: 0 when the target does not see the firing height, 0.5
    // when it does, and 1 when the cover line also lies between them.
    if (w[eCriteria::Target] > 0.0f && target && (e.seen & eEvaluation::kTargetSeesFire) != 0) {
      c[eCriteria::Target] = spot.CrossesCoverLine(Plane(target->position), spot.position) ? 1.0f : 0.5f;
    }
    if (weighsCover) {
      for (const eThreat& threat : threats) {
        const Vec2 from = Plane(threat.entry->position);
        // One threat in reach is enough to set the bit. It comes before the skip below, so that
        // bushes and requests without a Covered weight still get their Clear criterion.
        if (PlaneDistance(spot.position, from) < threat.entry->weaponRange) e.seen |= eEvaluation::kInThreatRadius;
        if (!(w[eCriteria::Covered] > 0.0f) || spot.group == GroupBush) continue;
        // A spot that is neither terrain nor directional keeps this value and counts as covered
        // from the threat.
        bool covered = true;
        if (spot.group == GroupTerrain) {
          const Vec3 eye(threat.entry->position.x, threat.entry->position.y,
                         threat.entry->position.z + kShadowEyeHeight);
          covered = GetTerrainShadow(eye, spot.position, kTerrainProbeHeight) != 0.0f;
        } else if (spot.directional) {
          covered = spot.CrossesCoverLine(from, spot.position);
        }
        // Threats count by their weight at the spot: with weights 3 and 1 and cover only from the
        // first, the criterion becomes 3 / 4 = 0.75.
        const float weight = Actor::eSensor::GetThreatAt(*threat.entry, spot.position).x;
        e.totalWeight += weight;
        if (covered) e.coveredWeight += weight;
      }
    }
    c[eCriteria::Clear] = (e.seen & eEvaluation::kInThreatRadius) == 0 ? 1.0f : 0.0f;
    c[eCriteria::FrontRow] = !spot.directional || spot.row == 0 ? 1.0f : 0.0f;
    if (spot.group != GroupBush) {
      // No threat weight at all counts as fully covered and avoids a division by 0. Bushes never
      // get here, so their Covered criterion stays 0.
      c[eCriteria::Covered] = e.totalWeight > 0.0f ? e.coveredWeight / e.totalWeight : 1.0f;
      // Being seen while hiding outweighs being seen while firing, so the hide bits are tested
      // first.
      if ((e.seen & (eEvaluation::kSeenHide | eEvaluation::kTargetSeesHide)) != 0) {
        c[eCriteria::Concealment] = 0.0f;
      } else if ((e.seen & (eEvaluation::kSeenFire | eEvaluation::kTargetSeesFire)) != 0) {
        c[eCriteria::Concealment] = 0.5f;
      } else {
        c[eCriteria::Concealment] = 1.0f;
      }
    } else {
      // A bush is judged by its own quality and not by the seen bits.
      c[eCriteria::Concealment] = e.quality > 0.95f ? 1.0f : 0.5f;
    }
    c[eCriteria::Preferred] = spot.link.entity == preferredEntity ? 1.0f : 0.0f;
    float score = 0.0f;
    for (int i = 0; i < eCriteria::kCount; ++i) score += w[i] * c[i];
    spot.criteria.score = score + spot.criteria.bias;
  }

  // The filter, from the last to the first.
  const bool weighsPath = w[eCriteria::Path] > 0.0f;
  // Walking backwards keeps the indices still to come valid after an erase, and the remaining
  // spots keep their order.
  for (size_t i = results.size(); i-- > 0;) {
    const eSpot& spot = results[i];
    const bool rejected = validator && validator->Reject(spot);
    const bool unreached = weighsPath && (spot.evaluation.seen & kUnreachedFlag) != 0;
    if (rejected || unreached) results.erase(results.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // The flag has served the filter; cleared here, it does not travel on in the spots a caller
  // copies.
  for (eSpot& spot : results) spot.evaluation.seen &= ~kUnreachedFlag;
}

void eRequest::EvaluatePaths() {
  const Vec2 start = unit ? Plane(unit->GetPosition()) : centre;
  // The budget is the way to the far side of the circle times the factor: a start 10 from the
  // centre, radius 20 and factor 2 give 60. Without a unit the start is the centre itself.
  const float budget = (PlaneDistance(start, centre) + radius) * pathFactor;
  const float* w = weights.values;
  if (w[eCriteria::Path] > 0.0f) {
    std::vector<float> raw(results.size(), kUnreachedCost);
    float largest = 0.0f;
    Pather::Network::Goal::eEvaluateNetwork flood(patherUnit, start, budget, options.networkFlag);
    if (patherUnit.HasProfile()) flood.Run();
    if (const Pather::Network::eNetwork* network = flood.SearchedNetwork()) {
      for (size_t i = 0; i < results.size(); ++i) {
        const int32_t node = network->FindNodeIndex(results[i].position);
        // Spots on nodes the flood did not settle keep the unreached cost and do not raise the
        // largest cost.
        if (!Pather::Network::IsSettled(*network, node)) continue;
        const Pather::Network::eNode& record = network->Nodes()[static_cast<size_t>(node)];
        float cost = record.G();
        // A cost of 0, as on the start node, would rank every spot there alike, so the straight
        // distance times the node's cost stands in: 5 away at cost 2 gives 10.
        if (cost == 0.0f) cost = PlaneDistance(start, results[i].position) * record.cost;
        raw[i] = cost;
        largest = std::max(largest, cost);
      }
    }
    // The floor of 1 keeps the division below defined when all costs are 0. With a largest cost of
    // 80 and a budget of 60 the normaliser is 60: a cost of 30 scores 0.5, one of 80 scores 0 and
    // is flagged.
    float normaliser = std::min(largest, budget);
    if (normaliser < 1.0f) normaliser = 1.0f;
    for (size_t i = 0; i < results.size(); ++i) {
      eSpot& spot = results[i];
      spot.criteria.values[eCriteria::Path] = 1.0f - std::clamp(raw[i] / normaliser, 0.0f, 1.0f);
      // Only what the flood did not reach, or reached beyond the budget, is
      // dropped: the farthest reached spot has a path criterion of 0 too.
      if (raw[i] >= kUnreachedCost || raw[i] > budget) spot.evaluation.seen |= kUnreachedFlag;
    }
  }
  // Without a target, a unit or a weapon in hand the criterion stays at the 0 Evaluate gave it.
  if (target && w[eCriteria::InRange] > 0.0f && unit) {
    const Actor::eWeaponry* weaponry = unit->GetWeaponry();
    const Actor::eWeapon* weapon = weaponry ? weaponry->GetCurrentWeapon() : nullptr;
    if (weapon) {
      const float range = weapon->GetRange();
      for (eSpot& spot : results) {
        const float d = PlaneDistance(spot.position, Plane(target->position));
        spot.criteria.values[eCriteria::InRange] = d > kNearestInRange && d < range ? 1.0f : 0.0f;
      }
    }
  }
}

// First probes whether the cover still stands, then rates the spot alone through Evaluate. Scene
// covers skip the probe. The spot must not be an element of this request's results, because they
// are emptied before it is copied.
int32_t eRequest::CheckSpot(eSpot& spot) {
  if (!spot.fromScene) {
    if (spot.directional) {
      const Vec2 low(std::min(spot.a.x, spot.b.x) - kCheckMargin, std::min(spot.a.y, spot.b.y) - kCheckMargin);
      const Vec2 high(std::max(spot.a.x, spot.b.x) + kCheckMargin, std::max(spot.a.y, spot.b.y) + kCheckMargin);
      // One ground height, taken at the middle of the box, serves as the floor of the whole probe
      // box.
      const float ground = CheckGroundAt(Vec2((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f));
      eProbeSet probes;
      probes.Init(Box3(Vec3(low.x, low.y, ground), Vec3(high.x, high.y, ground + kCheckTop)), unit,
                  options.wideProbeMask);
      Vec2 u(spot.b.x - spot.a.x, spot.b.y - spot.a.y);
      const float length = std::sqrt(u.LengthSquared());
      u = length > 0.0f ? Vec2(u.x / length, u.y / length) : Vec2(1.0f, 0.0f);
      // The front lies to the left of the line from a to b: with b in the direction of +x from a,
      // the point is 1.5 m away towards +y. Swapping a and b would probe the wrong side.
      const Vec2 front(spot.position.x - u.y * kCheckReach, spot.position.y + u.x * kCheckReach);
      const int32_t kind = GetKindForHeight(probes.GetCoverHeight(spot.position, front));
      // A corner is also accepted when the probe finds standing height, whatever kind the spot
      // holds.
      if (kind != spot.kind && !(spot.group == GroupCorner && kind == KindHideStand)) return 2;
    } else if (spot.group == GroupBush) {
      static constexpr float kBushHeights[4] = {0.0f, 0.7f * kMetre, 1.31f * kMetre, 1.64f * kMetre};
      // The bush is measured at the request's centre, which is why the request must be made at the
      // spot. A level 2 spot needs 1.31 m of bush; levels outside 1 to 3 are not checked.
      if (spot.hideLevel >= 1 && spot.hideLevel <= 3 && GetBushHeight(centre) < kBushHeights[spot.hideLevel]) {
        return 2;
      }
    }
  }
  results.clear();
  eSpot& copy = results.emplace_back(spot);
  copy.evaluation.Reset();
  Evaluate();
  // The filter dropped the only spot; the caller's spot keeps its old evaluation and criteria.
  if (results.empty()) return 1;
  spot.evaluation = results.front().evaluation;
  spot.criteria = results.front().criteria;
  // Here the spot already carries the new values, even when the answer is 1.
  return std::fabs(spot.criteria.score) < kZeroScore ? 1 : 0;
}

}  // namespace Cover
