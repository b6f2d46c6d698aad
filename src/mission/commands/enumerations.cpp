/*
 * Supplies the word tables that turn the commands' enumerated parameters into words and back. A
 * constant table per type, ended by a null name, is wrapped with an optional filter in a
 * DDA::eEnumeration, which the type's eEnumTraits Get() returns to the parameter code. The filter
 * decides which words are offered, not which can be read.
 */
#include "mission/commands/enumerations.h"

#include <string_view>

namespace {

// Offers every word but the second -1 word ("none"), which only reads.
bool OfferedUnlessNone(intptr_t, int32_t value, const char* name) {
  // Both words at -1 pass through here, so the text decides: "-" is offered and "none" is not. The
  // string_view compares characters, as comparing the pointers would not be reliable.
  return value != -1 || std::string_view(name) == "-";
}

const DDA::eEnumEntry kControlWords[] = {{"-", -1}, {"AI", 0}, {"user", 1}, {nullptr, 0}};
const DDA::eEnumEntry kFireModeWords[] = {{"-", -1}, {"hold", 1}, {"return", 2}, {"open", 0}, {nullptr, 0}};
const DDA::eEnumEntry kMoveModeWords[] = {{"-", -1}, {"hold", 1}, {"zone", 2}, {"free", 0}, {nullptr, 0}};
const DDA::eEnumEntry kMoveSpeedWords[] = {{"-", -1}, {"fast", 0}, {"slow", 1}, {nullptr, 0}};
// Rows stand in the order they are listed, not by value ("spot" 7 comes before "sneak" 6), so the
// table must not be indexed by value.
const DDA::eEnumEntry kMovementModeWords[] = {{"-", -1},    {"slow", 0},  {"normal", 1},  {"fast", 2},
                                              {"walk", 3},  {"bow", 4},   {"assault", 5}, {"spot", 7},
                                              {"sneak", 6}, {"none", -1}, {nullptr, 0}};
const DDA::eEnumEntry kMovementTypeWords[] = {{"-", -1},   {"normal", 0}, {"crawl", 1}, {"squat", 2},
                                              {"swim", 3}, {"none", -1},  {nullptr, 0}};
const DDA::eEnumEntry kComponentWords[] = {{"-", -1}, {"work", 0}, {"broken", 1}, {"destroyed", 2}, {nullptr, 0}};
const DDA::eEnumEntry kMoveControlWords[] = {{"-", -1}, {"disable", 0}, {"enable", 1}, {nullptr, 0}};
// No "-" row: these values are bit numbers in a set, where an unset choice is simply a clear bit.
const DDA::eEnumEntry kMoveControlEnableWords[] = {{"injure", 0}, {"enemy", 1}, {nullptr, 0}};
const DDA::eEnumEntry kCannonWords[] = {{"-", -1}, {"fire", 0}, {"move", 1}, {"trailing", 2}, {nullptr, 0}};
const DDA::eEnumEntry kImpregnabilityWords[] = {{"-", -1}, {"disabled", 0}, {"harmless", 1}, {"full", 2}, {nullptr, 0}};
const DDA::eEnumEntry kGameSpeedWords[] = {{"-", -1},   {"very_slow", 0}, {"slow", 1}, {"normal", 2},
                                           {"fast", 3}, {"very_fast", 4}, {nullptr, 0}};

}  // namespace

// The static is local to Get(), so it is built on the first call and other files may ask for it
// during their own initialisation. The macro defines members of DDA and must be used outside any
// namespace.
#define KESTRAND_COMMAND_ENUM_TABLE(type, table, filter)       \
  const DDA::eEnumeration& DDA::eEnumTraits<type>::Get() {     \
    static const DDA::eEnumeration enumeration{table, filter}; \
    return enumeration;                                        \
  }

// The filter goes to the two movement tables alone, since no other table has a "none" row.
KESTRAND_COMMAND_ENUM_TABLE(Actor::eBrainControl, kControlWords, nullptr)
KESTRAND_COMMAND_ENUM_TABLE(Actor::eBrainFireMode, kFireModeWords, nullptr)
KESTRAND_COMMAND_ENUM_TABLE(Actor::eBrainMoveMode, kMoveModeWords, nullptr)
KESTRAND_COMMAND_ENUM_TABLE(Actor::eBrainMoveSpeed, kMoveSpeedWords, nullptr)
KESTRAND_COMMAND_ENUM_TABLE(Actor::eMovementMode, kMovementModeWords, &OfferedUnlessNone)
KESTRAND_COMMAND_ENUM_TABLE(Actor::eMovementType, kMovementTypeWords, &OfferedUnlessNone)
KESTRAND_COMMAND_ENUM_TABLE(Actor::eComponentState, kComponentWords, nullptr)
KESTRAND_COMMAND_ENUM_TABLE(Actor::eMoveControlMode, kMoveControlWords, nullptr)
KESTRAND_COMMAND_ENUM_TABLE(Actor::eMoveControlEnable, kMoveControlEnableWords, nullptr)
KESTRAND_COMMAND_ENUM_TABLE(Entity::eCannonState, kCannonWords, nullptr)
KESTRAND_COMMAND_ENUM_TABLE(eGameEntity::eImpregnability, kImpregnabilityWords, nullptr)
KESTRAND_COMMAND_ENUM_TABLE(eQuantSpeedInfo::eId, kGameSpeedWords, nullptr)

#undef KESTRAND_COMMAND_ENUM_TABLE
