/*
 * Keeps a single replaceable callback and runs it on request, if one is set.
 */
#include "core/player_commands.h"

namespace Core {
namespace {

constinit ePlayerCommandFlush g_Flush = nullptr;

}  // namespace

void SetPlayerCommandFlush(ePlayerCommandFlush flush) { g_Flush = flush; }

void FlushPlayerCommands() {
  if (g_Flush) g_Flush();
}

}  // namespace Core
