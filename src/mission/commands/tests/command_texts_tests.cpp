// The one-line texts the editor shows for commands, from the parameters a
// mission file sets.
#include <gtest/gtest.h>

#include <string>

#include "mission/commands/tests/command_test_support.h"
#include "mission/selection/selection_properties.h"
#include "scene/players.h"

namespace {

// Each row reads one command from mission text and compares its one-line description exactly, so
// word order, spacing and brackets are all part of what is checked. A value with a spread is shown
// as its two ends: {time 3 1} gives "2 4" and {delay 4 2} gives "2 6", while {time 0 0} shows
// nothing after the brackets.
TEST(CommandTexts, EachCommandShowsTheCodesOfItsSetParameters) {
  // Some rows cover texts that leave out part of what was read. An "mp_event" without a team shows
  // an empty text, a bare "timer" shows "?", a hidden timer shows "hide" and not its time, and the
  // operator "%" is dropped where "+" is shown.
  const struct {
    const char* command;
    std::string text;
  } cases[] = {
      {"{actor_state {fire_mode hold}}", "[] Fh"},
      {"{actor_state {movement {speed fast} {speed_kph 36}}}", "[] S36"},
      {"{actor_state {control AI} {move_mode zone} {weapon_prepare off} {ai_move {mode enable}} {movement {speed "
       "sneak} {kind slow} {type swim}}}",
       "[] AI snk Ms Hz Ks W- U+"},
      {"{ables {add \"crew\"} {remove \"talk\"}}", "[] +crew -talk"},
      {"{air_state {ground}}", "[] GROUND"},
      {"{air_state {ground} {altitude 150}}", "[] GROUND (150 m)"},
      {"{air_state {altitude 12.5}}", "[] AIR (12.5 m)"},
      {"{wait {time 3 1}}", "[] 2 4"},
      {"{wait {time 0 0}}", "[]"},
      {"{emit {waypoint \"w1\"} {emit {mode passengers}}}", "[] passengers =>w1"},
      {"{emit {waypoint \"w1\"} {crew {source waypoint}}}", "[] [W] =>w1"},
      {"{actor_to_waypoint {waypoint \"wp\"} {clone} {approach \"teleport & rotate\"}}", "[] wp C T&R"},
      {"{actor_recon {waypoint \"w1\"}}", "[] Ww1"},
      {"{actor_component {component \"turret\"} {state destroyed}}", "destroyed []"},
      {"{animation {collage \"wave\"}}", "[] \"wave\""},
      {"{talk {say \"hi\"} {text \"k\"}}", "[] S(hi) T(\"k\")"},
      {"{action {action \"repair\"} {waypoint \"w1\"}}", "[] repair [] W:w1"},
      {"{effect {effect \"burn\"}}", "[] \"burn\""},
      {"{entity_state {tag_add \"y\"} {tag_remove \"x\"} {inactive on} {impregnability full} {examined off} "
       "{discovered on}}",
       "[] T- \"x\" T+ \"y\" I+ M++ E- D+"},
      {"{linker {action unlink} {place {type specific} {name \"driver\"}}}", "[] U [] P:driver"},
      {"{inventory {action take_from} {item \"rifle ammo\"} {entity {source waypoint}}}",
       "[] take_from : rifle ammo [W]"},
      {"{inventory {action add} {item \"rifle\"}}", "[] add : rifle"},
      {"{music {start \"a.mp3\"} {stop_all} {fade 2.5}}", "start a.mp3 stop_all 2.5"},
      {"{sound {name \"bang\"}}", "bang"},
      {"{mp_event {event \"capture\"}}", ""},
      {"{mp_event {event \"capture\"} {team \"red\"}}", "red \"capture\""},
      {"{scenario {message {text \"k\"} {sound \"s\"}} {camera {name \"intro\"}}}", "C\"intro\" T\"k\" S\"s\""},
      {"{timer}", "?"},
      {"{timer {time \"1:30\"} {title \"t\"}}", "1:30 \"t\""},
      {"{timer {hide} {time \"1:30\"}}", "hide"},
      {"{gameover {result loose} {message \"m\"}}", "loose \"m\""},
      {"{gamestatus {status \"4\"}}", "4"},
      {"{task {name \"hold\"} {state complete}}", "\"hold\" C"},
      {"{fog_mode {enable off}}", "E-"},
      {"{fog_in_zone {zone \"z1\"} {enable on}}", "\"z1\" E+"},
      {"{game_speed {mode very_slow}}", "very_slow"},
      {"{event {event \"e\"} {mode toggle} {delay 4 2}}", "^e 2 6"},
      {"{event {event \"e\"} {mode reset}}", "-e"},
      {"{trigger {name \"t1\"} {on}}", "on \"t1\""},
      {"{set_i {var \"a$\"} {op \"+\"} {value \"3\"}}", "a$ + 3"},
      {"{set_i {var \"a$\"} {op \"%\"} {value \"3\"}}", "a$ 3"},
      {"{spawn {entity \"soldier\"} {in_camera}}", "\"soldier\""},
      {"{con {text \"hi there\"}}", "\"hi there\""},
      {"{call {function \"f\"} {context {specified} {selector {source waypoint}}}}", "\"f\" :[W]"},
      {"{waypoint {who {type squad} {use_current}} {action {type resume} {direction backward}}}", "{C} R Back"},
      {"{waypoint {who {type squad} {squad \"alpha\"}} {action {waypoint \"w\"}}}", "{alpha} W w"},
      {"{waypoint {action {waypoint \"w\"} {clone} {approach \"safe teleport\"}}}", "[] W w C As"},
      {"{squad_to_waypoint {squad \"alpha\"} {waypoint \"w\"}}", "alpha w"},
      {"{squad_state {squad \"alpha\"} {guard off}}", "alpha G-"},
      {"{squad_create {name \"alpha\"}}", "[] alpha"},
      {"{squad {operation drop_task} {name \"alpha\"}}", "drop_task alpha"},
  };
  // The checks are non-fatal and print the command's text, so one failing row names itself and the
  // later rows still run.
  for (const auto& c : cases) {
    // The block stays in a local because CommandAt returns a reference to a command that lives
    // inside it.
    auto block = CommandTests::ReadBlock(c.command);
    EXPECT_EQ(CommandTests::Description(CommandTests::CommandAt(*block, 0)), c.text) << c.command;
  }
}

// The expected colour is asked from PlayerColourName for the same player number, so the test fixes
// the markup around "P3" and not the colour itself.
TEST(CommandTexts, APlayerIsShownInItsColour) {
  auto block = CommandTests::ReadBlock("{player {player 3}}");
  // Player 3 is shown after the empty selector brackets, with the colour tag opened before "P3"
  // and closed after it.
  EXPECT_EQ(CommandTests::Description(CommandTests::CommandAt(*block, 0)),
            "[] <c(" + Helper::Selection::PlayerColourName(3) + ")>P3</c>");
  // Only the operation is set here. Neither the operation nor a default player adds to the text,
  // so the brackets stand alone without a trailing blank.
  auto none = CommandTests::ReadBlock("{player {operation mask_set}}");
  EXPECT_EQ(CommandTests::Description(CommandTests::CommandAt(*none, 0)), "[]");
}

}  // namespace
