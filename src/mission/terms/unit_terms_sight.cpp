// The terms "see_enemy" and "see_actors": what the units' sensors remember.
#include <algorithm>
#include <memory>

#include "dda/dispatcher.h"
#include "dda/enumeration.h"
#include "dda/handlers.h"
#include "entity/game_entity/game_entity.h"
#include "mission/selection/selection_engine.h"
#include "mission/terms/unit_terms.h"
#include "mission/text_builder.h"
#include "mission/unit_services.h"
#include "scene/actor_services.h"

namespace {

constexpr int32_t kSightTermStandart = 1;
// Check scales both distance limits by this, so 10 metres become 200 world units.
constexpr float kSightWorldUnitsPerMetre = 20.0f;

const DDA::eEnumEntry kSightDistanceModes[] = {{"near_than", Helper::eTerm_see_actors::DistanceNearThan},
                                               {"far_than", Helper::eTerm_see_actors::DistanceFarThan},
                                               {"in_range", Helper::eTerm_see_actors::DistanceInRange},
                                               {nullptr, 0}};

void SightSelectorGroup(const char* name, Helper::eSelector& selector) {
  if (DDA::BeginGroup(name)) {
    selector.DDA_Handle();
    DDA::EndGroup();
  }
}

}  // namespace

// Supplies the mode names to EnumParameter by the type of the field. It has to stand before
// DDA_Handle of see_actors, because a specialisation must be declared before the first use that
// would instantiate it.
template <>
struct DDA::eEnumTraits<Helper::eTerm_see_actors::eDistance> {
  static const DDA::eEnumeration& Get() {
    static const DDA::eEnumeration modes{kSightDistanceModes, nullptr};
    return modes;
  }
};

namespace Helper {

// --- see_enemy -----------------------------------------------------------------------------

eTerm_see_enemy::eTerm_see_enemy() { selector.Init(2, kSightTermStandart); }

void eTerm_see_enemy::DDA_Handle() {
  eTerm::DDA_Handle();
  SightSelectorGroup("selector", selector);
}

void eTerm_see_enemy::Describe(eTextBuilder& builder) { selector.Describe(builder); }

void eTerm_see_enemy::Search(eSearch& search) {
  eTerm::Search(search);
  selector.VisitNames(search);
}

bool eTerm_see_enemy::Check(const eCommandContext&) {
  eSensorCalls& sensors = SensorCalls();
  // The entry's state is compared with the whole mask, since testing for non-zero would accept a
  // perceived unit that is no enemy.
  constexpr uint32_t kHostile = eSensorCalls::StatePerceived | eSensorCalls::StateEnemy;
  for (eGameEntity* unit : selector.SelectActors(nullptr)) {
    // Memory list 1 alone is read here, while see_actors goes through all the lists.
    for (const eSensorEntry& entry : sensors.getMemory(unit, 1)) {
      if ((entry.state & kHostile) == kHostile && entry.unit != nullptr &&
          (entry.flags & eSensorCalls::FlagUnit) != 0) {
        return true;
      }
    }
  }
  return false;
}

// --- see_actors ----------------------------------------------------------------------------

eTerm_see_actors::eTerm_see_actors() {
  selector.Init(2, kSightTermStandart);
  enemy.Init(2, kSightTermStandart);
}

void eTerm_see_actors::DDA_Handle() {
  eTerm::DDA_Handle();
  SightSelectorGroup("selector", selector);
  SightSelectorGroup("enemy", enemy);
  if (DDA::BeginGroup("distance")) {
    // The mode first: "meters" is a different field by mode.
    DDA::EnumParameter("mode", &mode);
    // A single "meters" goes to lower for near_than and to upper for far_than, the fields that
    // in_range fills from "min" and "max". So far_than with 30 sets upper and leaves lower alone.
    // Check picks the limits by mode in the same way, and the two switches have to agree.
    switch (mode) {
      case DistanceNearThan:
        DDA::Parameter<float>("meters", &lower);
        break;
      case DistanceFarThan:
        DDA::Parameter<float>("meters", &upper);
        break;
      case DistanceInRange:
        DDA::Parameter<float>("min", &lower);
        DDA::Parameter<float>("max", &upper);
        break;
      default:
        break;
    }
    DDA::EndGroup();
  }
}

void eTerm_see_actors::Describe(eTextBuilder& builder) {
  builder.Word("A");
  enemy.Describe(builder);
  selector.Describe(builder);
}

void eTerm_see_actors::Search(eSearch& search) {
  eTerm::Search(search);
  selector.VisitNames(search);
  enemy.VisitNames(search);
}

bool eTerm_see_actors::Check(const eCommandContext&) {
  // One list for every term of the kind, kept between tests.
  static Selection::eSelectionList s_watchers;
  // Replaces what the last test left in the shared list. An empty list of seen actors needs no
  // test of its own, as nothing is then found in it and the result is false.
  s_watchers = selector.SelectActors(nullptr);
  const Selection::eHeldSelection seen = enemy.SelectActors(nullptr);
  if (s_watchers.empty()) return false;
  const float low = lower * kSightWorldUnitsPerMetre;
  const float high = upper * kSightWorldUnitsPerMetre;
  // Squared limits spare a square root for each entry. A range of 10 to 20 metres is 200 to 400
  // units, squared 40000 to 160000; a sighting 300 units away gives 90000 and lies inside.
  const float low2 = low * low;
  const float high2 = high * high;
  Scene::eActorCalls& actors = Scene::ActorCalls();
  eSensorCalls& sensors = SensorCalls();
  for (eGameEntity* unit : s_watchers) {
    for (int32_t list = 0; list < eSensorCalls::kMemoryLists; ++list) {
      for (const eSensorEntry& entry : sensors.getMemory(unit, list)) {
        // StateEnemy is not asked for, unlike in see_enemy: the "enemy" selector alone decides who
        // counts, whichever side it is on.
        if (entry.unit == nullptr || (entry.state & eSensorCalls::StatePerceived) == 0 ||
            (entry.flags & eSensorCalls::FlagUnit) == 0) {
          continue;
        }
        auto* other = dynamic_cast<eGameEntity*>(actors.toEntity(entry.unit));
        // The memory holds actors and the selection holds game entities, so the entry is converted
        // before it is looked up.
        if (other == nullptr || std::find(seen.begin(), seen.end(), other) == seen.end()) continue;
        const float d2 = Vec3::DistanceSquared(unit->GetPosition(), other->GetPosition());
        // The limits are inclusive, so exactly 200 units satisfies both near_than 10 and far_than
        // 10. A break leaves only the switch, and the search goes on with the next entry.
        switch (mode) {
          case DistanceNearThan:
            if (d2 <= low2) return true;
            break;
          case DistanceFarThan:
            if (d2 >= high2) return true;
            break;
          case DistanceInRange:
            if (low2 <= d2 && d2 <= high2) return true;
            break;
          default:
            // With any other mode the distance plays no part: a perceived unit from the selection
            // is enough.
            return true;
        }
      }
    }
  }
  return false;
}

}  // namespace Helper
