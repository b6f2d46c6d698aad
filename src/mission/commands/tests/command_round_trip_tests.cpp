// Every command's parameters through the mission file: what a new command
// writes, every parameter away from its default written, read and written
// again unchanged, and the parameters a command declares only in some of its
// states.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "dda/function.h"
#include "dda/handlers.h"
#include "mission/commands/commands.h"
#include "mission/commands/tests/command_test_support.h"

namespace CommandRoundTripTests {

// A function of the entities for "rt_function".
struct eTestGear : DDA::eFunction {
  using eFunction::eFunction;
  void DeclareArguments() { DDA::Parameter<int>("gear", &gear); }
  int gear = 0;
};
const DDA::tFunctionRegistration<eTestGear> g_testGear("test/Gear");

// The text with quotes dropped and blanks only between words: the files'
// layout and quoting aside, two texts with the same blocks in the same
// order are equal.
std::string Normalized(const std::string& text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == '"') continue;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      blank = true;
      continue;
    }
    if (blank && !out.empty() && out.back() != '{' && c != '}') out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// Each keyword with every parameter it has set away from its default.
const std::map<std::string, std::string>& EveryParameterSet() {
  static const std::map<std::string, std::string> texts = {
      {"actor_state",
       "{actor_state {selector {source waypoint}} {drop \"orders sensor\"} {control user} {fire_mode hold} "
       "{move_mode zone} {move_radius \"12.5\"} {weapon_prepare on} {ai_move {mode disable} {enable_on \"injure "
       "enemy\"}} {movement {speed sneak} {kind slow} {speed_kph 36} {max_speed_kph -1} {type crawl} {forward off} "
       "{backward on}} {human {health \"+10\"} {energy \"50\"}} {ai {no_advance on} {no_retreat off} "
       "{advance_ratio \"0.5\"} {retreat_ratio \"0.25\"} {follow_commander on}} {cannon trailing} {unmasking "
       "prone}}"},
      {"ables", "{ables {selector {source waypoint}} {add \"crew talk\"} {remove fight}}"},
      {"air_state", "{air_state {selector {source waypoint}} {drop senseless} {ground} {altitude 150}}"},
      {"emit", "{emit {selector {source waypoint}} {waypoint \"w1\"} {crew {source waypoint}} {emit {mode crew} "
               "{count 3}}}"},
      {"actor_to_cover", "{actor_to_cover {selector {source waypoint}} {covers \"c1 c2\"}}"},
      {"wait", "{wait {selector {source waypoint}} {time 3 1}}"},
      {"actor_to_waypoint", "{actor_to_waypoint {selector {source waypoint}} {waypoint \"w1\"} {clone} {approach "
                            "\"teleport & rotate\"}}"},
      {"player", "{player {selector {source waypoint}} {operation mask_set} {player 3}}"},
      {"actor_fire", "{actor_fire {selector {source waypoint}} {waypoint \"w1\"} {deviate} {enemies {source "
                     "waypoint}} {interval 2 1} {time 5} {burst_mode long} {only_weapon {use} {place gun}}}"},
      {"actor_recon", "{actor_recon {selector {source waypoint}} {waypoint \"w1\"}}"},
      {"air_attack", "{air_attack {selector {source waypoint}} {enemies {source waypoint}} {clone} {count 3 1} "
                     "{move_from_back} {force_placement} {random_weapon 0} {waypoint \"w1\"}}"},
      {"actor_component", "{actor_component {selector {source waypoint}} {component \"turret\"} {state broken}}"},
      {"animation", "{animation {selector {source waypoint}} {collage \"wave\"} {speed 1.5} {cicledelay 2 1} "
                    "{delay 1} {totalTime 10} {flags \"loop random\"}}"},
      {"talk", "{talk {selector {source waypoint}} {say \"hello\"} {text \"mission/m1/intro\"}}"},
      {"action", "{action {selector {source waypoint}} {action \"repair\"} {target {source waypoint}} {volume "
                 "\"hull\"} {waypoint \"w1\"}}"},
      {"mine", "{mine {selector {source waypoint}} {zone \"z1\"} {event \"e1\"}}"},
      {"throw_off", "{throw_off {selector {source waypoint}} {up 5 1} {forward 2} {turn 90 10} {keep_orientation} "
                    "{die}}"},
      {"delete", "{delete {selector {source waypoint}}}"},
      {"unlink", "{unlink {selector {source waypoint}}}"},
      {"rt_function", "{rt_function {selector {source waypoint}} {call \"test/Gear\" {gear 3}}}"},
      {"effect", "{effect {selector {source waypoint}} {effect \"burn\"}}"},
      {"entity_state", "{entity_state {selector {source waypoint}} {tag_add \"x\"} {tag_remove \"y\"} {inactive on} "
                       "{impregnability full} {examined off} {discovered on}}"},
      {"linker", "{linker {selector {source waypoint}} {action unlink} {entities {source waypoint}} {place {type "
                 "mask} {name \"seat*\"}}}"},
      {"board", "{board {selector {source waypoint}} {vehicle {source waypoint}} {place \"driver\"}}"},
      {"inventory", "{inventory {selector {source waypoint}} {action add} {item \"rifle ammo\"} {amount 5} {filling "
                    "{stuff \"ammo\"} {amount 30}}}"},
      {"music", "{music {start \"m/a.mp3\"} {stop \"m/b.mp3\"} {stop_all} {volume narrator} {fade 2.5} {loop}}"},
      {"sound", "{sound {name \"bang\"} {waypoint \"w1\"}}"},
      {"autoassign", "{autoassign {selector {source waypoint}} {drop orders} {nearest}}"},
      {"extraspawn", "{extraspawn {selector {source waypoint}} {drop sensor}}"},
      {"mp_event", "{mp_event {event \"capture\"} {team \"red\"}}"},
      {"scenario", "{scenario {message {text \"mission/m1/intro\"} {sound \"voice/a\"}} {camera {name \"intro\"} "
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
  return texts;
}

TEST(CommandRoundTrip, ANewCommandWritesItsKeywordAloneButForWhatIsAlwaysSaved) {
  const std::map<std::string, std::string> alwaysSaved = {
      {"wait", "{wait {time 0}}"},
      {"actor_fire", "{actor_fire {interval 0} {time 0}}"},
      {"throw_off", "{throw_off {up 0} {forward 0} {turn 0}}"},
      {"animation", "{animation {cicledelay 0} {delay 0}}"},
      {"rt_function", "{rt_function {call}}"},
      {"player", "{player {operation set}}"},
  };
  for (const std::string& name : Helper::CommandNames()) {
    auto block = CommandTests::MadeCommand(name.c_str());
    const auto found = alwaysSaved.find(name);
    const std::string expected = found == alwaysSaved.end() ? "{" + name + "}" : found->second;
    EXPECT_EQ(Normalized(CommandTests::WrittenBlock(*block)), Normalized(expected)) << name;
  }
}

TEST(CommandRoundTrip, EveryParameterAwayFromItsDefaultIsWrittenReadAndWrittenAgainUnchanged) {
  ASSERT_EQ(EveryParameterSet().size(), 55u);
  for (const auto& [name, text] : EveryParameterSet()) {
    auto block = CommandTests::ReadBlock(text);
    ASSERT_EQ(block->Size(), 1u) << name;
    const std::string written = CommandTests::WrittenBlock(*block);
    EXPECT_EQ(Normalized(written), Normalized(text)) << name;
    auto again = CommandTests::ReadBlock(written);
    EXPECT_EQ(CommandTests::WrittenBlock(*again), written) << name;
    EXPECT_EQ(CommandTests::Description(CommandTests::CommandAt(*again, 0)),
              CommandTests::Description(CommandTests::CommandAt(*block, 0)))
        << name;
  }
}

TEST(CommandRoundTrip, ParametersAreDeclaredOnlyWhereTheCommandsStateUsesThem) {
  const struct {
    const char* read;
    const char* written;
  } cases[] = {
      // "actor_fire": the enemies and their timing only without a position
      // attack, the waypoint only without an enemies attack, the weapon
      // place only with "use".
      {"{actor_fire {attack position} {waypoint \"w1\"} {enemies {source waypoint}} {interval 2} {time 3} "
       "{only_weapon {place gun}}}",
       "{actor_fire {attack position} {waypoint \"w1\"}}"},
      {"{actor_fire {attack position} {only_weapon {use} {place gun}}}",
       "{actor_fire {attack position} {only_weapon {use} {place gun}}}"},
      {"{actor_fire {attack enemies} {waypoint \"w1\"} {deviate} {time 3}}",
       "{actor_fire {attack enemies} {interval 0} {time 3}}"},
      // "inventory", by action.
      {"{inventory {action take} {item \"a\"} {amount 3} {entity {source waypoint}}}",
       "{inventory {item \"a\"}}"},
      {"{inventory {action take_from} {item \"a\"} {amount 3} {entity {source waypoint}}}",
       "{inventory {action take_from} {item \"a\"} {entity {source waypoint}}}"},
      {"{inventory {action put} {item \"a\"} {amount 3} {entity {source waypoint}}}", "{inventory {action put}}"},
      {"{inventory {action drop} {item \"a\"} {amount 3}}", "{inventory {action drop}}"},
      {"{inventory {action drop_to} {item \"a\"} {entity {source waypoint}}}",
       "{inventory {action drop_to} {entity {source waypoint}}}"},
      {"{inventory {action pickup} {item \"a\"} {entity {source waypoint}}}",
       "{inventory {action pickup} {entity {source waypoint}}}"},
      {"{inventory {action add} {item \"a\"} {filling {stuff \"b\"}}}",
       "{inventory {action add} {item \"a\"} {filling {stuff \"b\"}}}"},
      {"{inventory {action add} {item \"a\"} {filling {amount 4}}}", "{inventory {action add} {item \"a\"}}"},
      {"{inventory {action remove} {item \"a\"} {amount 2} {filling {stuff \"b\"} {amount 4}}}",
       "{inventory {action remove} {item \"a\"} {amount 2}}"},
      {"{inventory {action fuel} {item \"a\"} {amount -20}}", "{inventory {action fuel} {amount -20}}"},
      // "call": the selector only with "specified".
      {"{call {function \"f\"} {context {selector {source waypoint}}}}", "{call {function \"f\"}}"},
      // "squad": the selector for the operations that select.
      {"{squad {operation dismiss} {selector {source waypoint}}}", "{squad {operation dismiss}}"},
      {"{squad {operation commander_set} {selector {source waypoint}}}",
       "{squad {operation commander_set} {selector {source waypoint}}}"},
      {"{squad {operation drop_name} {selector {source waypoint}}}", "{squad {operation drop_name}}"},
      {"{squad {operation return_to_user} {selector {source waypoint}}}",
       "{squad {operation return_to_user} {selector {source waypoint}}}"},
      // "waypoint": clone and approach for actors being started, the
      // direction for a resume.
      {"{waypoint {action {waypoint \"w1\"} {clone} {approach force} {direction forward}}}",
       "{waypoint {action {waypoint \"w1\"} {clone} {approach force}}}"},
      {"{waypoint {who {type squad} {squad \"alpha\"}} {action {waypoint \"w1\"} {clone} {approach force}}}",
       "{waypoint {who {type squad} {squad \"alpha\"}} {action {waypoint \"w1\"}}}"},
      {"{waypoint {who {type squad} {use_current} {squad \"alpha\"}}}", "{waypoint {who {type squad} {use_current}}}"},
      {"{waypoint {action {type suspend} {waypoint \"w1\"} {direction forward}}}",
       "{waypoint {action {type suspend}}}"},
      {"{waypoint {action {type resume} {waypoint \"w1\"} {clone} {direction forward}}}",
       "{waypoint {action {type resume} {direction forward}}}"},
  };
  for (const auto& c : cases) {
    auto block = CommandTests::ReadBlock(c.read);
    EXPECT_EQ(Normalized(CommandTests::WrittenBlock(*block)), Normalized(c.written)) << c.read;
  }
}

}  // namespace CommandRoundTripTests
