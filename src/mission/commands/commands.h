// The mission commands: the verbs of a mission. A trigger's actions, a
// waypoint's command list and a named mission function are statement blocks
// of the mission logic below; every item of such a block that is no thread
// statement is a command created here by name. Each command is a small
// reflected object whose parameters the editor shows and the mission file
// stores under its keyword, with a one-line text for the editor's trees and
// a walk over the mission objects it names for search and replace.
//
// This library owns the registry of the 55 commands (one routine appends
// them in table order, so creation never depends on the order in which
// files are initialised), the bases that every command shares (a selector of
// the entities or actors it acts on, the drop flags of actor commands, the
// per-target loop of Process), their enumerations and parameter kinds, and
// the routines several commands share. It binds the mission logic's command
// seam (Helper::MissionCommandCalls: creation by name and the mission
// outcome) and reaches the subsystems above it (the AI's brains, the weapons,
// the humans, perception, game control) through its own service groups
// (services.h).
//
// Quant step (the editor edits the parameters on the same thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mission/mission_command.h"

namespace Helper {

class eRegisteredCommand;

// One registered command: its name, its creator and the next node.
struct CommandRegistration {
  using eCreator = eRegisteredCommand* (*)(const std::string& name);

  const char* name = nullptr;
  eCreator creator = nullptr;
  CommandRegistration* next = nullptr;
};

// The head of the list, with every command appended (in table order) the
// first time it is asked for.
const CommandRegistration* FirstCommandRegistration();
// The registered names in list order.
std::vector<std::string> CommandNames();

// The command registered under the name (compared without regard to case),
// with flags 1 and the placement mode's two bits, its Init run; null, and
// nothing logged, when no command has that name. The caller owns it. Bound
// to the mission logic's creation entry.
eCommand* CreateRegisteredCommand(const char* name, int32_t mode);

}  // namespace Helper
