// Each command's keyword with every parameter it has set away from its
// default, as a mission file holds it: the round trips and the level
// fixture's trigger read them. "rt_function" calls "test/Gear", a function
// registered here.
#pragma once

#include <map>
#include <string>

#include "dda/function.h"
#include "dda/handlers.h"

namespace CommandTests {

// A function of the entities for "rt_function".
struct eTestGear : DDA::eFunction {
  using eFunction::eFunction;
  // Ties the word "gear" to the field, so that {call "test/Gear" {gear 3}} leaves 3 in it. A unit
  // that executes the function reads the value from this object, and the round trip writes it back
  // through the same declaration.
  void DeclareArguments() { DDA::Parameter<int>("gear", &gear); }
  // The mission text uses 3, which differs from this starting value; an argument left at its
  // default would not show that it is carried through reading and writing.
  int gear = 0;
};
// Being inline, this is one object for the whole program however many test files include the
// header, so the name is registered once. The registered name has to match the text of
// "rt_function" and the group and function names a unit declares.
inline const DDA::tFunctionRegistration<eTestGear> g_testGear("test/Gear");

// Each keyword with every parameter it has set away from its default.
inline const std::map<std::string, std::string>& EveryParameterSet() {
  // The round trip compares these texts with the written ones, ignoring only quotes and blanks, so
  // parameters must stand in the order the command writes them, and none may hold its default,
  // which would be left out. A zero as in {random_weapon 0} or {smooth_begin 0} is therefore a set
  // value. Parameters that a command's state hides are absent too: "waypoint" with "resume" has a
  // direction but no waypoint name, "actor_fire" has no "attack", and "call" needs "specified"
  // before its selector counts.
  static const std::map<std::string, std::string> texts = {
      {"actor_state",
       "{actor_state {selector {source waypoint}} {drop \"orders sensor\"} {control user} {fire_mode hold} "
       "{move_mode zone} {move_radius \"12.5\"} {weapon_prepare on} {ai_move {mode disable} {enable_on \"injure "
       "enemy\"}} {movement {speed sneak} {kind slow} {speed_kph 36} {max_speed_kph -1} {type crawl} {forward off} "
       "{backward on}} {human {health \"+10\"} {energy \"50\"}} {ai {no_advance on} {no_retreat off} "
       "{advance_ratio \"0.5\"} {retreat_ratio \"0.25\"} {follow_commander on}} {cannon trailing} {unmasking "
       "prone}}"},
      {"ables", "{ables {selector {source waypoint}} {drop orders} {add \"crew talk\"} {remove fight}}"},
      {"air_state", "{air_state {selector {source waypoint}} {drop senseless} {ground} {altitude 150}}"},
      {"emit",
       "{emit {selector {source waypoint}} {drop senseless} {waypoint \"w1\"} {crew {source waypoint}} "
       "{emit {mode crew} {count 3}}}"},
      {"actor_to_cover",
       "{actor_to_cover {selector {source waypoint}} {drop \"sensor senseless\"} {covers \"c1 c2\"}}"},
      {"wait", "{wait {selector {source waypoint}} {drop orders} {time 3 1}}"},
      {"actor_to_waypoint",
       "{actor_to_waypoint {selector {source waypoint}} {drop \"orders sensor senseless\"} {waypoint \"w1\"} "
       "{clone} {approach \"teleport & rotate\"}}"},
      {"player", "{player {selector {source waypoint}} {drop \"orders senseless\"} {operation mask_set} {player 3}}"},
      {"actor_fire",
       "{actor_fire {selector {source waypoint}} {drop \"orders sensor\"} {waypoint \"w1\"} {deviate} {enemies {source "
       "waypoint}} {interval 2 1} {time 5} {burst_mode long} {only_weapon {use} {place gun}}}"},
      {"actor_recon", "{actor_recon {selector {source waypoint}} {drop \"orders senseless\"} {waypoint \"w1\"}}"},
      {"air_attack",
       "{air_attack {selector {source waypoint}} {drop orders} {enemies {source waypoint}} {clone} {count 3 1} "
       "{move_from_back} {force_placement} {random_weapon 0} {waypoint \"w1\"}}"},
      {"actor_component",
       "{actor_component {selector {source waypoint}} {drop senseless} {component \"turret\"} {state broken}}"},
      {"animation",
       "{animation {selector {source waypoint}} {drop sensor} {collage \"wave\"} {speed 1.5} {cicledelay 2 1} "
       "{delay 1} {totalTime 10} {flags \"loop random\"}}"},
      {"talk",
       "{talk {selector {source waypoint}} {drop \"sensor senseless\"} {say \"hello\"} {text \"mission/m1/intro\"}}"},
      {"action",
       "{action {selector {source waypoint}} {drop sensor} {action \"repair\"} {target {source waypoint}} {volume "
       "\"hull\"} {waypoint \"w1\"}}"},
      {"mine", "{mine {selector {source waypoint}} {drop \"orders sensor\"} {zone \"z1\"} {event \"e1\"}}"},
      {"throw_off",
       "{throw_off {selector {source waypoint}} {drop \"orders sensor senseless\"} {up 5 1} {forward 2} "
       "{turn 90 10} {keep_orientation} {die}}"},
      {"delete", "{delete {selector {source waypoint}}}"},
      {"unlink", "{unlink {selector {source waypoint}}}"},
      {"rt_function", "{rt_function {selector {source waypoint}} {call \"test/Gear\" {gear 3}}}"},
      {"effect", "{effect {selector {source waypoint}} {effect \"burn\"}}"},
      {"entity_state",
       "{entity_state {selector {source waypoint}} {tag_add \"x\"} {tag_remove \"y\"} {inactive on} "
       "{impregnability full} {examined off} {discovered on}}"},
      {"linker",
       "{linker {selector {source waypoint}} {action unlink} {entities {source waypoint}} {place {type "
       "mask} {name \"seat*\"}}}"},
      {"board", "{board {selector {source waypoint}} {vehicle {source waypoint}} {place \"driver\"}}"},
      {"inventory",
       "{inventory {selector {source waypoint}} {action add} {item \"rifle ammo\"} {amount 5} {filling "
       "{stuff \"ammo\"} {amount 30}}}"},
      {"music", "{music {start \"m/a.mp3\"} {stop \"m/b.mp3\"} {stop_all} {volume narrator} {fade 2.5} {loop}}"},
      {"sound", "{sound {name \"bang\"} {waypoint \"w1\"}}"},
      {"autoassign", "{autoassign {selector {source waypoint}} {drop orders} {nearest}}"},
      {"extraspawn", "{extraspawn {selector {source waypoint}} {drop sensor}}"},
      {"mp_event", "{mp_event {event \"capture\"} {team \"red\"}}"},
      {"scenario",
       "{scenario {message {text \"mission/m1/intro\"} {sound \"voice/a\"}} {camera {name \"intro\"} "
       "{loop} {not_synced} {disable_cancel} {smooth_begin 0} {smooth_end 0}} {quant_mode slowdown} "
       "{event_on_next \"e1\"} {event_on_cancel \"e2\"} {trigger_on_next \"t1\"} {trigger_on_cancel "
       "\"t2\"} {do_not_store_camera} {do_not_restore_camera} {force_auto_complete}}"},
      {"timer", "{timer {hide} {time \"1:30\"} {title \"mission/m1/t\"}}"},
      {"gameover", "{gameover {result win} {message \"mission/m1/won\"}}"},
      {"gamestatus", "{gamestatus {status \"3\"}}"},
      {"task", "{task {name \"hold\"} {state fail}}"},
      {"fog_mode", "{fog_mode {enable off}}"},
      {"fog_in_zone", "{fog_in_zone {zone \"z1\"} {enable on}}"},
      {"game_speed", "{game_speed {mode very_fast}}"},
      {"event", "{event {event \"e1\"} {mode toggle} {delay 4 2}}"},
      {"trigger", "{trigger {name \"t1\"} {on}}"},
      {"set_i", "{set_i {var \"kills$\"} {op \"*\"} {value \"lost men$\"}}"},
      {"spawn", "{spawn {entity \"soldier\"} {waypoint \"w1\"} {in_camera}}"},
      {"environment", "{environment {name \"clear\"}}"},
      {"set_clip", "{set_clip {name \"c1\"}}"},
      {"con", "{con {text \"hello world\"}}"},
      {"call", "{call {function \"f\"} {context {specified} {selector {source waypoint}}}}"},
      {"thread", "{thread {delete {selector {source waypoint}}} {con {text \"x\"}}}"},
      {"waypoint", "{waypoint {who {type squad} {use_current}} {action {type resume} {direction backward}}}"},
      {"autosave", "{autosave}"},
      {"squad_to_waypoint", "{squad_to_waypoint {squad \"alpha\"} {waypoint \"w1\"}}"},
      {"squad_spread", "{squad_spread {squad \"alpha\"} {waypoint \"w1\"}}"},
      {"squad_state", "{squad_state {squad \"alpha\"} {guard on} {movement {mode fast} {type squat}}}"},
      {"squad_create", "{squad_create {selector {source waypoint}} {name \"alpha\"}}"},
      {"squad_dismiss", "{squad_dismiss {squad \"alpha\"}}"},
      {"squad", "{squad {operation exclude} {name \"alpha\"} {selector {source waypoint}}}"},
  };
  // The map is built on the first call and lives until the program ends, so callers may keep the
  // reference and loop over it directly. They get the entries sorted by keyword, whatever the
  // order above. A keyword entered twice would keep only its first text, and the round trip's
  // check for 55 entries would then fail, as it also does until its count is raised for a new
  // command.
  return texts;
}

}  // namespace CommandTests
