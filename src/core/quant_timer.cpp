/*
 * Sets and tests a game-time deadline, both through one due time.
 */
#include "core/quant_timer.h"

#include "core/game_time.h"

void eQuantTimer::Start(float seconds) { Core::SetDeadline(&due_, seconds); }

bool eQuantTimer::Passed() { return Core::DeadlinePassed(&due_); }
