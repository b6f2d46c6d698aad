// The railway's words: "rail_switch" [path] switches the context entity's
// track piece to the path (none given: the other one), "rail_break" breaks
// it. The railway extender does the work; an entity without one is left as
// it is.
#include <cstdint>

#include "entity/extenders/railway.h"
#include "geometry/interaction_info.h"
#include "interaction/action.h"
#include "io/sdl_reader.h"

namespace Interaction {

namespace {

class eSwitchRail : public eAction {
 public:
  void Execute(eInfo& info) override { Entity::eRailway::SwitchRail(GameEntityOf(info), path); }
  void Parse(eSDLReader& reader) override {
    if (reader.Peek(eSDLToken::Int)) path = reader.GetInt();
  }

  int32_t path = -1;
};

class eBreakRail : public eAction {
 public:
  void Execute(eInfo& info) override { Entity::eRailway::BreakRail(GameEntityOf(info)); }
};

const tActionRegistrar<eSwitchRail> g_railSwitch("rail_switch");
const tActionRegistrar<eBreakRail> g_railBreak("rail_break");

}  // namespace

}  // namespace Interaction
