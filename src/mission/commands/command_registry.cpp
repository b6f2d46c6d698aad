/*
 * Keeps one list of the registered commands and makes a command from its name. The list is linked
 * from the table on the first call of FirstCommandRegistration, and both CommandNames and
 * CreateRegisteredCommand go through that call, so they find it filled. Creation matches the name,
 * stores the placement bits and then calls Init. The bindings at the end tie these functions, and
 * the getter of the game-over state, to the mission's calls.
 */
#include <string>

#include "mission/commands/actor_state_commands.h"
#include "mission/commands/behaviour_commands.h"
#include "mission/commands/combat_commands.h"
#include "mission/commands/commands.h"
#include "mission/commands/game_entity_commands.h"
#include "mission/commands/inventory_command.h"
#include "mission/commands/movement_commands.h"
#include "mission/commands/music_commands.h"
#include "mission/commands/reinforcement_commands.h"
#include "mission/commands/scenario_commands.h"
#include "mission/commands/scene_commands.h"
#include "mission/commands/squad_commands.h"
#include "mission/commands/take_drop_orders.h"
#include "platform/char_table.h"
#include "scene/play/game_progress.h"

namespace Helper {

namespace {

// One instance per command class gives the table a plain function pointer; the name argument is
// ignored because the template already fixes the class.
template <class tCommand>
eRegisteredCommand* MakeCommand(const std::string&) {
  return new tCommand();
}

// The commands in table order: the order of lookups, and the one list every
// caller sees, whatever order the files were initialised in.
CommandRegistration g_commandNodes[] = {
    {"actor_state", &MakeCommand<eCmd_actor_state>},
    {"ables", &MakeCommand<eCmd_ables>},
    {"air_state", &MakeCommand<eCmd_air_state>},
    {"emit", &MakeCommand<eCmd_emit>},
    {"actor_to_cover", &MakeCommand<eCmd_actor_to_cover>},
    {"wait", &MakeCommand<eCmd_wait>},
    {"actor_to_waypoint", &MakeCommand<eCmd_actor_to_waypoint>},
    {"player", &MakeCommand<eCmd_player>},
    {"actor_fire", &MakeCommand<eCmd_actor_fire>},
    {"actor_recon", &MakeCommand<eCmd_actor_recon>},
    {"air_attack", &MakeCommand<eCmd_air_attack>},
    {"actor_component", &MakeCommand<eCmd_actor_component>},
    {"animation", &MakeCommand<eCmd_animation>},
    {"talk", &MakeCommand<eCmd_talk>},
    {"action", &MakeCommand<eCmd_action>},
    {"mine", &MakeCommand<eCmd_mine>},
    {"throw_off", &MakeCommand<eCmd_throw_off>},
    {"delete", &MakeCommand<eCmd_delete>},
    {"unlink", &MakeCommand<eCmd_unlink>},
    {"rt_function", &MakeCommand<eCmd_rt_function>},
    {"effect", &MakeCommand<eCmd_effect>},
    {"entity_state", &MakeCommand<eCmd_entity_state>},
    {"linker", &MakeCommand<eCmd_linker>},
    {"board", &MakeCommand<eCmd_board>},
    {"inventory", &MakeCommand<eCmd_inventory>},
    {"music", &MakeCommand<eCmd_music>},
    {"sound", &MakeCommand<eCmd_sound>},
    {"autoassign", &MakeCommand<eCmd_autoassign>},
    {"extraspawn", &MakeCommand<eCmd_extraspawn>},
    {"mp_event", &MakeCommand<eCmd_mp_event>},
    {"scenario", &MakeCommand<eCmd_scenario>},
    {"timer", &MakeCommand<eCmd_timer>},
    {"gameover", &MakeCommand<eCmd_gameover>},
    {"gamestatus", &MakeCommand<eCmd_gamestatus>},
    {"task", &MakeCommand<eCmd_task>},
    {"fog_mode", &MakeCommand<eCmd_fog_mode>},
    {"fog_in_zone", &MakeCommand<eCmd_fog_in_zone>},
    {"game_speed", &MakeCommand<eCmd_game_speed>},
    {"event", &MakeCommand<eCmd_event>},
    {"trigger", &MakeCommand<eCmd_trigger>},
    {"set_i", &MakeCommand<eCmd_set_i>},
    {"spawn", &MakeCommand<eCmd_spawn>},
    {"environment", &MakeCommand<eCmd_environment>},
    {"set_clip", &MakeCommand<eCmd_set_clip>},
    {"con", &MakeCommand<eCmd_con>},
    {"call", &MakeCommand<eCmd_call>},
    {"thread", &MakeCommand<eCmd_thread>},
    {"waypoint", &MakeCommand<eCmd_waypoint>},
    {"autosave", &MakeCommand<eCmd_autosave>},
    {"squad_to_waypoint", &MakeCommand<eCmd_squad_to_waypoint>},
    {"squad_spread", &MakeCommand<eCmd_squad_spread>},
    {"squad_state", &MakeCommand<eCmd_squad_state>},
    {"squad_create", &MakeCommand<eCmd_squad_create>},
    {"squad_dismiss", &MakeCommand<eCmd_squad_dismiss>},
    {"squad", &MakeCommand<eCmd_squad>},
};

// Null until RegisterCommands has run, so readers go through FirstCommandRegistration.
CommandRegistration* g_commandHead = nullptr;

// Appends a node at the tail of the list.
void AppendCommand(CommandRegistration& node) {
  node.next = nullptr;
  // link points at the pointer to change, first g_commandHead and then the next field of the last
  // node, so an empty list needs no case of its own.
  CommandRegistration** link = &g_commandHead;
  while (*link) link = &(*link)->next;
  *link = &node;
}

// Must run once: a second run would clear the next field of the first node and then link that node
// to itself, and the following append would never reach an end.
void RegisterCommands() {
  for (CommandRegistration& node : g_commandNodes) AppendCommand(node);
  // A saved emit order makes its policy again by name.
  RegisterEmitPolicies();
}

}  // namespace

const CommandRegistration* FirstCommandRegistration() {
  // The initialiser of a local static runs once, even if several threads call this, and the comma
  // gives it a value to hold.
  static const bool registered = (RegisterCommands(), true);
  (void)registered;
  return g_commandHead;
}

std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  for (const CommandRegistration* node = FirstCommandRegistration(); node; node = node->next) {
    names.emplace_back(node->name);
  }
  return names;
}

// Returns a new command for the caller to take over, or null for a name that is not in the table.
// Case is ignored on both sides, so "Talk" finds "talk"; a null name counts as empty and matches
// no entry.
eCommand* CreateRegisteredCommand(const char* name, int32_t mode) {
  const std::string wanted = Platform::ToLowerCopy(name ? name : "");
  for (const CommandRegistration* node = FirstCommandRegistration(); node; node = node->next) {
    if (Platform::ToLowerCopy(node->name) != wanted) continue;
    eRegisteredCommand* command = node->creator(node->name);
    // Sets bit 0, unless the placement field covers it, and puts mode into that field. The mask
    // cuts off what does not fit, so a mode out of range cannot reach the other flags.
    command->SetFlags((1u & ~eCommand::kPlacementMask) |
                      ((static_cast<uint32_t>(mode) << eCommand::kPlacementShift) & eCommand::kPlacementMask));
    // Comes after SetFlags because a game-entity command takes its selector's default source from
    // the stored placement.
    command->Init();
    return command;
  }
  return nullptr;
}

namespace {
const Core::tBinding g_createCommand(MissionCommandCalls().createCommand, &CreateRegisteredCommand);
const Core::tBinding g_commandNames(MissionCommandCalls().commandNames, &CommandNames);
// The outcome "gameover" records is the scene's game-over state.
const Core::tBinding g_missionOutcome(MissionCommandCalls().getOutcome, &Scene::GameProgress::GetGameOver);
}  // namespace

}  // namespace Helper
