/*
 * Changes how one unit behaves: its brain mode, speed limits, health, ability flags, altitude or
 * owning player. DDA_Handle describes a command's members for loading and saving, BuildText turns
 * them into a short label, and ExecuteOnActor applies them to the target unit through service
 * calls or, for the altitude, a DDA function path. The commands hold just their parameters; where
 * a change is partial, the unit's present value is fetched, altered and handed back. Order matters
 * most in the largest command: mode bits gather in a local word that is written after the speed
 * and type calls, and orders are queued at the very end.
 */
#include "mission/commands/actor_state_commands.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/error.h"
#include "core/format.h"
#include "dda/function.h"
#include "dda/handlers.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/boarder.h"
#include "mission/commands/parameter_kinds.h"
#include "mission/commands/services.h"
#include "mission/commands/shared_routines.h"
#include "mission/mine_services.h"
#include "mission/modifier_services.h"
#include "mission/selection/selection_properties.h"
#include "mission/text_builder.h"
#include "order/complex_order.h"
#include "scene/actor_services.h"

namespace Helper {

namespace {

// The write flag follows the condition, so a member at its unset value is left out of the saved
// data.
DDA::eParamHints WrittenWhen(bool write) { return DDA::eParamHints(DDA::eParamHints::FlagWrite, write); }

// Zero stands for unset here, so an explicit 0 is not saved and means the same as a missing
// parameter.
void IntWhenNotZero(const char* name, int& value) {
  const DDA::eParamHints hints = WrittenWhen(value != 0);
  DDA::Parameter<int>(name, &value, &hints);
}

// The number of the parameter's text; what is no number reads as 0. A
// number past the float range, an infinity or not a number would set an
// endless value: it is refused (false) with a warning naming the parameter.
bool NumberOf(const std::string& text, const char* name, float& out) {
  // strtof reads the longest numeric start, so "12abc" gives 12, while "1e50" overflows to
  // infinity and is refused below. On refusal the output stays untouched, so the caller's default
  // survives.
  const float number = std::strtof(text.c_str(), nullptr);
  if (!std::isfinite(number)) {
    ERROR_WARNING_FMT(eFormat("Number out of range! \"%1%\" for actor_state %2%: ignored") << text << name);
    return false;
  }
  out = number;
  return true;
}

// The mode word with the bits of the field [first, first + count) set to
// the value.
uint32_t WithField(uint32_t word, int first, int count, int32_t value) {
  // With first 10 and count 2 the mask is 3 << 10 = 0xC00, and value 2 on word 0 gives 0x800.
  // Value bits that do not fit are cut off and cannot spill into a neighbouring field, but -1
  // would fill the field with ones, so callers test for unset first. The count must stay below 32
  // for the shift to be defined.
  const uint32_t mask = ((1u << count) - 1u) << first;
  return (word & ~mask) | ((static_cast<uint32_t>(value) << first) & mask);
}

// A tri-state switch as the setting it asks for: -1 unset, 0 off, 1 on.
int32_t TriValue(DDA::eTriFlag flag) { return flag == DDA::TriUnset ? -1 : (flag == DDA::TriOn ? 1 : 0); }

// "+" for on, "-" for any other set value.
const char* SignOf(bool on) { return on ? "+" : "-"; }

}  // namespace

// ---------------------------------------------------------------------------
// "actor_state"

void eMoveControl::DDA_Handle() {
  // The mode comes first because it decides whether the set is described at all. Under another
  // mode the set keeps the bits it had.
  DDA::EnumParameter("mode", &mode);
  if (mode != Actor::MoveControlDisable) return;
  DDA::eParamHints hints;
  hints.SetEditor(DDA::eParamHints::EditorSet)
      .SetListCallback(&DDA::EnumListCallback<Actor::eMoveControlEnable>, 0)
      .SetFlag(DDA::eParamHints::FlagWrite, enableOn.Get() != 0);
  DDA::Parameter<eBitsetWithNames<unsigned char, Actor::eMoveControlEnable>>("enable_on", &enableOn, &hints);
}

// Empty strings, zero speeds and unset enumerators stand for "leave alone", and ExecuteOnActor
// tests for the same values. A new parameter needs an entry here, an unset default in the class
// and such a test.
void eCmd_actor_state::DDA_Handle() {
  eActorCommand::DDA_Handle();
  DDA::EnumParameter("control", &control);
  DDA::EnumParameter("fire_mode", &fireMode);
  DDA::EnumParameter("move_mode", &moveMode);
  DDA::NonEmptyStringParameter("move_radius", &moveRadius);
  DDA::EnumParameter("weapon_prepare", &weaponPrepare);
  // EndGroup belongs inside the branch: it closes a group that BeginGroup has really opened.
  if (DDA::BeginGroup("ai_move")) {
    aiMove.DDA_Handle();
    DDA::EndGroup();
  }
  if (DDA::BeginGroup("movement")) {
    DDA::EnumParameter("speed", &speed);
    DDA::EnumParameter("kind", &kind);
    IntWhenNotZero("speed_kph", speedKph);
    IntWhenNotZero("max_speed_kph", maxSpeedKph);
    DDA::EnumParameter("type", &type);
    DDA::EnumParameter("forward", &forward);
    DDA::EnumParameter("backward", &backward);
    DDA::EndGroup();
  }
  if (DDA::BeginGroup("human")) {
    DDA::NonEmptyStringParameter("health", &health);
    DDA::NonEmptyStringParameter("energy", &energy);
    DDA::EndGroup();
  }
  if (DDA::BeginGroup("ai")) {
    DDA::EnumParameter("no_advance", &noAdvance);
    DDA::EnumParameter("no_retreat", &noRetreat);
    DDA::NonEmptyStringParameter("advance_ratio", &advanceRatio);
    DDA::NonEmptyStringParameter("retreat_ratio", &retreatRatio);
    DDA::EnumParameter("follow_commander", &followCommander);
    DDA::EndGroup();
  }
  DDA::EnumParameter("cannon", &cannon);
  const DDA::eParamHints unmaskingHints = ListedHints(&ListUnmaskingProfiles, !unmasking.empty());
  DDA::Parameter<std::string>("unmasking", &unmasking, &unmaskingHints);
}

void eCmd_actor_state::BuildText(eTextBuilder& text) const {
  eActorCommand::BuildText(text);
  if (control == Actor::ControlAI) text.Word("AI");
  if (control == Actor::ControlUser) text.Word("user");
  static const char* const kSpeedCodes[] = {"slw", "nrm", "fst", "wlk", "bow", "alt", "snk", "spt"};
  // A speed in km/h replaces the named speed in the label, as it also overrides it when the
  // command runs.
  if (speedKph != 0) {
    text.Word("S" + std::to_string(speedKph));
  } else if (speed >= 0 && speed < 8) {
    text.Word(kSpeedCodes[speed]);
  }
  static const char* const kTypeCodes[] = {"Mn", "Mc", "Mq", "Ms"};
  // The code tables are indexed by enumerator value, so their order must follow the enumeration. A
  // value outside the table adds no word; a new enumerator needs both a code and a higher limit.
  if (type >= 0 && type < 4) text.Word(kTypeCodes[type]);
  static const char* const kMoveModeCodes[] = {"Hf", "Hp", "Hz"};
  if (moveMode >= 0 && moveMode < 3) text.Word(kMoveModeCodes[moveMode]);
  if (kind == Actor::SpeedFast) text.Word("Kf");
  if (kind == Actor::SpeedSlow) text.Word("Ks");
  static const char* const kFireModeCodes[] = {"Ff", "Fh", "Fr"};
  if (fireMode >= 0 && fireMode < 3) text.Word(kFireModeCodes[fireMode]);
  if (weaponPrepare != DDA::TriUnset) text.Word(std::string("W") + SignOf(weaponPrepare == DDA::TriOn));
  if (aiMove.mode != Actor::MoveControlUnset) {
    text.Word(std::string("U") + SignOf(aiMove.mode == Actor::MoveControlEnable));
  }
}

void eCmd_actor_state::ExecuteOnActor(const eCommandTarget& target) {
  eActor* actor = target.actor;
  eGameEntity* entity = target.entity;
  eBrainControlCalls& brain = BrainControlCalls();
  eChassisControlCalls& chassis = ChassisControlCalls();
  // The mode word is read once and written once, when a field changed.
  const uint32_t modeBefore = brain.getMode(actor);
  uint32_t mode = modeBefore;
  // The fields used in this method are control in bits 0-1, type in 2-5, speed in 6-9, fire mode
  // in 10-11 and kind in bit 14. They do not overlap, so one change leaves the others intact.
  if (control != Actor::ControlUnset) mode = WithField(mode, 0, 2, control);
  if (fireMode != Actor::FireUnset) mode = WithField(mode, 10, 2, fireMode);
  if (moveMode != Actor::MoveUnset) brain.setMoveMode(actor, moveMode);
  // The text is tested for emptiness first because NumberOf would read an empty one as 0 and set
  // that radius. The radius is given in metres: 15 becomes 300 world units.
  if (float radius = 0.0f; !moveRadius.empty() && NumberOf(moveRadius, "move_radius", radius)) {
    brain.setMoveRadius(actor, radius * 20.0f);
  }

  // Weapon and cannon orders go together in one complex order, handed
  // over last. Only a unit that is shown and stands on its own takes them.
  const bool free = !entity->HasState(eEntity::StateHidden) && !entity->IsLinked();
  const bool human = (entity->GetKind() & eEntity::KindHuman) != 0;
  tRef<Order::eComplexOrder> complex;
  auto push = [&](Order::eOrder* made) {
    // The made order's reference is adopted, so it is released here if it is not pushed on. A null
    // order is dropped, and the complex order is created with the first real one; a null complex
    // at the end therefore means there is nothing to queue.
    tRef<Order::eOrder> order(made, kAdoptRef);
    if (!order) return;
    if (!complex) complex = tRef<Order::eComplexOrder>(new Order::eComplexOrder(), kAdoptRef);
    complex->Push(std::move(order), 0);
  };
  if (weaponPrepare != DDA::TriUnset && human && free) {
    push(OrderMakerCalls().newWeaponPrepare(weaponPrepare == DDA::TriOn, 1));
  }
  if (cannon != Entity::CannonUnset && free && entity->GetTags().Contains(eTag("cannon"))) {
    push(OrderMakerCalls().newCannonState(cannon));
  }

  // A named speed clears the explicit one, so this has to run before the km/h value is set below.
  // The other way round, a command giving both would lose its km/h value.
  if (speed != Actor::MovementUnset) {
    mode = WithField(mode, 6, 4, speed);
    brain.setExplicitSpeed(actor, 0.0f);
    chassis.setMovementMode(actor, speed);
  }
  if (kind != Actor::SpeedUnset) mode = WithField(mode, 14, 1, kind);
  // For example, 36 km/h becomes 36 * 20000 / 3600000 = 0.2 units per millisecond.
  if (speedKph != 0) brain.setExplicitSpeed(actor, static_cast<float>(speedKph) * kKphToUnitsPerMs);
  // A positive limit is set as given, a negative one such as -1 brings back the limit of the
  // unit's prototype, and 0 changes nothing. If the prototype yields no limit, the present one
  // stays.
  if (maxSpeedKph > 0) {
    chassis.setMaxSpeed(actor, static_cast<float>(maxSpeedKph) * kKphToUnitsPerMs);
  } else if (maxSpeedKph < 0) {
    float described = 0.0f;
    if (chassis.getPrototypeMaxSpeed(actor, described)) chassis.setMaxSpeed(actor, described);
  }
  if (type != Actor::TypeUnset) {
    mode = WithField(mode, 2, 4, type);
    chassis.setMovementType(actor, type);
  }
  if (forward != DDA::TriUnset || backward != DDA::TriUnset) {
    // The present bits are fetched first so that an unset direction keeps its state. From 0,
    // forward off and backward on give 32: bit 5 is set and bit 6 stays clear.
    uint32_t direction = chassis.getDirection(actor);
    // A set bit forbids the direction.
    if (forward != DDA::TriUnset) direction = WithField(direction, 5, 1, forward == DDA::TriOff ? 1 : 0);
    if (backward != DDA::TriUnset) direction = WithField(direction, 6, 1, backward == DDA::TriOff ? 1 : 0);
    chassis.setDirection(actor, direction);
  }
  // A command that asks for the values the unit already has leaves the word unwritten.
  if (mode != modeBefore) brain.setMode(actor, mode);
  if (aiMove.mode != Actor::MoveControlUnset) brain.setMoveControl(actor, aiMove.mode, aiMove.enableOn.Get());

  const bool tendencies = noAdvance != DDA::TriUnset || noRetreat != DDA::TriUnset ||
                          followCommander != DDA::TriUnset || !advanceRatio.empty() || !retreatRatio.empty();
  // The tendencies exist for a human brain; other units skip this part without a warning.
  if (tendencies && brain.isHumanBrain(actor)) {
    eBrainControlCalls::eTendencies set;
    set.noAdvance = TriValue(noAdvance);
    set.noRetreat = TriValue(noRetreat);
    set.followCommander = TriValue(followCommander);
    // The flag tells the receiver whether the ratio counts. It is false for empty text and for a
    // refused number, so neither overwrites the unit's ratio.
    set.setAdvanceRatio = !advanceRatio.empty() && NumberOf(advanceRatio, "advance_ratio", set.advanceRatio);
    set.setRetreatRatio = !retreatRatio.empty() && NumberOf(retreatRatio, "retreat_ratio", set.retreatRatio);
    brain.setTendencies(actor, set);
  }
  if (!unmasking.empty()) {
    PerceptionCalls().setProfile(actor, PerceptionCalls().findProfile(unmasking));
  }
  if (!health.empty() || !energy.empty()) {
    float current = 0.0f;
    float maximum = 0.0f;
    // The current health is the base for a relative change, and the maximum is passed back
    // unchanged. When the call fails, energy is skipped along with health.
    if (VitalityLimitCalls().getHealth(entity, current, maximum)) {
      float number = 0.0f;
      // A leading sign makes the change relative and is cut off before parsing. At health 60,
      // "+25" gives 85, "-25" gives 35 and "25" gives 25. The emptiness test must stay first, as
      // the rest reads the first character.
      if (!health.empty() && NumberOf(health.substr(health[0] == '+' || health[0] == '-' ? 1 : 0), "health", number)) {
        const float value = health[0] == '+' ? current + number : (health[0] == '-' ? current - number : number);
        VitalityLimitCalls().setHealth(entity, value, maximum);
      }
      // Energy has no relative form: "+10" reads as plain 10. The result is held to 0 to 100, so
      // "150" sets 100.
      if (float value = 0.0f; !energy.empty() && NumberOf(energy, "energy", value)) {
        value = value < 0.0f ? 0.0f : (value > 100.0f ? 100.0f : value);
        ActorControlCalls().setEnergy(entity, value);
      }
    }
  }
  if (complex) ActorOrderCalls().addOrder(actor, complex.Get(), kOrderQueue);
}

// ---------------------------------------------------------------------------
// "ables"

void eCmd_ables::DDA_Handle() {
  eActorCommand::DDA_Handle();
  AbilityFlagsParameter("add", add);
  AbilityFlagsParameter("remove", remove);
}

void eCmd_ables::BuildText(eTextBuilder& text) const {
  eActorCommand::BuildText(text);
  const std::string added = TaggedFlagsText(add);
  if (!added.empty()) text.Word("+" + added);
  const std::string removed = TaggedFlagsText(remove);
  if (!removed.empty()) text.Word("-" + removed);
}

void eCmd_ables::ExecuteOnActor(const eCommandTarget& target) {
  // With both sets empty the refresh is spared too.
  if (add.IsEmpty() && remove.IsEmpty()) return;
  eActorControlCalls& calls = ActorControlCalls();
  Actor::eAbles ables = calls.getAbles(target.actor);
  // Removal is applied last, so a flag in both sets ends up cleared. From bits 0101, adding 0010
  // and removing 0110 leaves 0001.
  ables.SetBits((ables.GetBits() | add.GetBits()) & ~remove.GetBits());
  // The bits were changed in a local copy, so they must be stored before the refresh for it to see
  // them.
  calls.setAbles(target.actor, ables);
  calls.refresh(target.actor);
}

// ---------------------------------------------------------------------------
// "air_state"

void eCmd_air_state::DDA_Handle() {
  eActorCommand::DDA_Handle();
  DDA::SwitchParameter("ground", &ground);
  const DDA::eParamHints altitudeHints = WrittenWhen(altitude > 0.0f);
  DDA::Parameter<float>("altitude", &altitude, &altitudeHints);
}

void eCmd_air_state::BuildText(eTextBuilder& text) const {
  eActorCommand::BuildText(text);
  text.Word(ground ? "GROUND" : "AIR");
  if (altitude != 0.0f) {
    char formatted[64];
    std::snprintf(formatted, sizeof formatted, "(%g m)", static_cast<double>(altitude));
    text.Word(formatted);
  }
}

void eCmd_air_state::ExecuteOnActor(const eCommandTarget& target) {
  eGameEntity& entity = *target.entity;
  // A unit without the tag is passed over silently, so a mixed selection causes no warnings.
  if (!entity.GetTags().Contains(eTag("airborne"))) return;
  // "ground" wins over a given altitude, which stays in the command but is not used.
  const float wanted = ground ? 0.0f : altitude;
  eChassisControlCalls& chassis = ChassisControlCalls();
  if (!chassis.isManagerRunning(target.actor)) chassis.startManager(target.actor);
  std::vector<DDA::eArgument> arguments(1);
  // The argument carries its value and its type separately; the two must name the same type, here
  // float.
  arguments[0].value.Set<float>(wanted);
  arguments[0].type = &typeid(float);
  // Mission data never stops the program: a unit tagged as flying that has
  // no altitude to set is warned about and left alone.
  if (!DDA::Call(entity, DDA::ePath("chassis/airborne/TargetAltitude"), nullptr, &arguments, nullptr)) {
    ERROR_WARNING_FMT(eFormat("Unit %1% has no target altitude") << entity.GetOwnerDebugName());
  }
}

// ---------------------------------------------------------------------------
// "player"

const char* const eCmd_player::kOperations[] = {"set", "mask_set", nullptr};

void eCmd_player::DDA_Handle() {
  eActorCommand::DDA_Handle();
  WordListParameter("operation", operation, kOperations, true, -1);
  DDA::eParamHints playerHints;
  playerHints.SetEditor(DDA::eParamHints::EditorCombo)
      .SetListFunction("gih_player", 0)
      .SetFlag(DDA::eParamHints::FlagWrite, player != kNoPlayer);
  if (DDA::Parameter<int>("player", &player, &playerHints)) {
    // The range is enforced on loading because the number is later narrowed to a byte: 256 would
    // turn into player 0. Anything outside 0 to 255 becomes kNoPlayer, which makes the command do
    // nothing.
    if (player < 0 || player > kNoPlayer) player = kNoPlayer;
  }
}

void eCmd_player::BuildText(eTextBuilder& text) const {
  eActorCommand::BuildText(text);
  if (player == kNoPlayer) return;
  text.Word("<c(" + Selection::PlayerColourName(static_cast<uint8_t>(player)) + ")>P" + std::to_string(player) +
            "</c>");
}

void eCmd_player::ExecuteOnActor(const eCommandTarget& target) {
  if (player == kNoPlayer) return;
  const auto slot = static_cast<uint8_t>(player);
  // The numbers are positions in kOperations, 0 for "set" and 1 for "mask_set", so reordering that
  // table changes what a command does.
  if (operation == 0) ActorControlCalls().changePlayer(target.actor, slot);
  if (operation == 1) ActorControlCalls().setMaskPlayer(target.actor, slot);
}

}  // namespace Helper
