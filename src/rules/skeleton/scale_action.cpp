// "scale": the entity grows or shrinks from one scale to another over a
// time, a step at a time through delayed calls of its interaction state.
// Long times step every 0.1 s; short ones in 40 even steps.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/error.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/interaction_info.h"
#include "interaction/entity_handler.h"
#include "io/sdl_reader.h"
#include "rules/skeleton/skeleton_word_reading.h"
#include "rules/skeleton/skeleton_words.h"

namespace Interaction {

namespace {

const tActionRegistrar<eAction_Scale> g_scale("scale");

}  // namespace

void eAction_Scale::Parse(eSDLReader& reader) {
  while (SkeletonReading::PeekWord(reader)) {
    const std::string word = reader.GetIdent(true);
    if (word == "from") {
      from = reader.GetFloat();
    } else if (word == "to") {
      to = reader.GetFloat();
    } else if (word == "time") {
      time = reader.GetFloat();
    } else {
      ERROR_REPORT("invalid parameter");
    }
  }
  to = std::isnan(to) ? kMinScale : std::clamp(to, kMinScale, kMaxScale);
}

void eAction_Scale::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  entity->SetScale(from);
  entity->CreateInteractionHandler()->AddCall(this, nullptr, 0.0f, eTag());
}

void eAction_Scale::ExecuteDelayed(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  int32_t steps = 40;
  float delay = time * 0.025f;
  if (delay > 0.1f) {
    // Kept within the counter's range: an enormous time only steps slowly.
    const double tenths = std::floor(static_cast<double>(time) * 10.0);
    steps = static_cast<int32_t>(std::min(tenths, static_cast<double>(std::numeric_limits<int32_t>::max())));
    delay = 0.1f;
  }
  const float step = (to - from) / static_cast<float>(steps);
  const float next = entity->GetScale() + step;
  // A step of nothing (or not a number) would never arrive: it ends too.
  const bool arrived =
      !(step > 0.0f || step < 0.0f) || std::fabs(next - to) <= 0.00001f || (step > 0.0f ? next >= to : next <= to);
  if (arrived) {
    entity->SetScale(to);
    return;
  }
  entity->SetScale(next);
  // A model without bones keeps its scale whatever is asked: the steps
  // would never arrive.
  if (std::fabs(entity->GetScale() - next) > 0.001f) return;
  entity->CreateInteractionHandler()->AddCall(this, nullptr, delay, eTag());
}

}  // namespace Interaction
