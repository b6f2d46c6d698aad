#include "mission/commands/actor_state_commands.h"

#include <cstdio>

#include "dda/handlers.h"
#include "mission/commands/parameter_kinds.h"
#include "mission/selection/selection_properties.h"
#include "mission/text_builder.h"

namespace Helper {

namespace {

DDA::eParamHints WrittenWhen(bool write) { return DDA::eParamHints(DDA::eParamHints::FlagWrite, write); }

void IntWhenNotZero(const char* name, int& value) {
  const DDA::eParamHints hints = WrittenWhen(value != 0);
  DDA::Parameter<int>(name, &value, &hints);
}

// "+" for on, "-" for any other set value.
const char* SignOf(bool on) { return on ? "+" : "-"; }

}  // namespace

// ---------------------------------------------------------------------------
// "actor_state"

void eMoveControl::DDA_Handle() {
  DDA::EnumParameter("mode", &mode);
  if (mode != Actor::MoveControlDisable) return;
  DDA::eParamHints hints;
  hints.SetEditor(DDA::eParamHints::EditorSet)
      .SetListCallback(&DDA::EnumListCallback<Actor::eMoveControlEnable>, 0)
      .SetFlag(DDA::eParamHints::FlagWrite, enableOn.Get() != 0);
  DDA::Parameter<eBitsetWithNames<unsigned char, Actor::eMoveControlEnable>>("enable_on", &enableOn, &hints);
}

void eCmd_actor_state::DDA_Handle() {
  eActorCommand::DDA_Handle();
  DDA::EnumParameter("control", &control);
  DDA::EnumParameter("fire_mode", &fireMode);
  DDA::EnumParameter("move_mode", &moveMode);
  DDA::NonEmptyStringParameter("move_radius", &moveRadius);
  DDA::EnumParameter("weapon_prepare", &weaponPrepare);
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
  if (speedKph != 0) {
    text.Word("S" + std::to_string(speedKph));
  } else if (speed >= 0 && speed < 8) {
    text.Word(kSpeedCodes[speed]);
  }
  static const char* const kTypeCodes[] = {"Mn", "Mc", "Mq", "Ms"};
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
    if (player < 0 || player > kNoPlayer) player = kNoPlayer;
  }
}

void eCmd_player::BuildText(eTextBuilder& text) const {
  eActorCommand::BuildText(text);
  if (player == kNoPlayer) return;
  text.Word("<c(" + Selection::PlayerColourName(static_cast<uint8_t>(player)) + ")>P" + std::to_string(player) +
            "</c>");
}

}  // namespace Helper
