// The hand-over of the player command stream to the quant.
//
// Player commands (orders, manual control, inventory moves, selections) are
// written into a command stream by game control and executed at the start of
// the next quant, before anything else of that quant happens. Game control
// owns the stream, its byte format and the commands; the core only fixes the
// moment. Game control registers its flush routine here at start-up. Until a
// routine is registered there is no command stream, and draining it does
// nothing.
#pragma once

namespace Core {

// Executes every command buffered since the last call; commands posted while
// they run wait for the next call.
using ePlayerCommandFlush = void (*)();

// Registers the flush routine (null: no command stream).
void SetPlayerCommandFlush(ePlayerCommandFlush flush);

// Runs the registered flush routine, if any. Called first by every quant.
void FlushPlayerCommands();

}  // namespace Core
