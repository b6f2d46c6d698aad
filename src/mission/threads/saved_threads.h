// The running mission threads in a saved game (the scene block "Threads"):
// one block per thread that has not ended, naming the owner of its program
// (a trigger or a waypoint), the squad, actor and selection it acts for,
// the statement it stands on and the runtime data of its statements (the
// passes left of loops, the time left of running delays):
//
//   {trigger "alarm" {squad 3} {actor 12} {current "/1/"} {state "/1/" {delay 0.8}}}
//
// A thread whose program is not its owner's own (the block of a command
// such as "thread", or a named function's code) also names its root, from
// the owner's program or a function down through the paths of the commands
// whose blocks lead to it:
//
//   {trigger "alarm" {root "/0/"} {current "/2/"}}
//   {trigger "alarm" {root function "patrol"} {current "/0/"}}
//
// Loading puts every thread back where it stood. A thread whose owner or
// root no longer exists is dropped with a warning; a statement path that no
// longer exists (the program was edited) leaves its state unread, or, for
// the current statement, ends the thread at its next pass.
//
// Quant step only.
#pragma once

class eSDLReader;
class eSDLWriter;

namespace Helper::Thread {

void SaveThreads(eSDLWriter& writer);
void LoadThreads(eSDLReader& reader);

}  // namespace Helper::Thread
