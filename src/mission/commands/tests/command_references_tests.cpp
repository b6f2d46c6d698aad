// What commands report to the editor's search, and renames reaching them:
// the references each command visits, a renamed waypoint or camera path
// followed by every command naming it, texts found but never replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "dda/path.h"
#include "dda/vector_requests.h"
#include "io/sdl_writer.h"
#include "mission/commands/tests/command_test_support.h"
#include "mission/commands/tests/every_parameter_texts.h"
#include "mission/helper_block.h"
#include "mission/objects/camera_paths.h"
#include "mission/objects/tasks.h"
#include "mission/objects/trigger.h"
#include "mission/objects/triggers.h"
#include "mission/search.h"
#include "mission/search_processor.h"
#include "mission/tests/helper_block_text.h"
#include "mission/threads/functions.h"
#include "mission/waypoints/waypoints.h"
#include "scene/scene_record.h"
#include "testsupport/core/log_capture.h"

namespace CommandReferencesTests {

using namespace Helper::Processor;

// Records every visit of a name as "<kind> <name>" (the empty names of a
// standard selection's unused criteria aside).
class eRecordingSearch : public Helper::eSearch {
 public:
  void VisitZone(Helper::eRemapableId& name) override { Add("zone", name.GetText()); }
  void VisitTag(eTag& tag) override { Add("tag", tag.GetText()); }
  void VisitTrigger(Helper::eRemapableId& name) override { Add("trigger", name.GetText()); }
  void VisitEvent(Helper::eRemapableId& name) override { Add("event", name.GetText()); }
  void VisitWaypoint(Helper::eRemapableId& name) override { Add("waypoint", name.GetText()); }
  void VisitSquad(Helper::eRemapableId& name) override { Add("squad", name.GetText()); }
  void VisitVar(Helper::eRemapableId& name) override { Add("var", name.GetText()); }
  void VisitCamera(Helper::eRemapableId& name) override { Add("camera", name.GetText()); }
  void VisitCommand(std::string_view name) override { Add("command", std::string(name)); }
  void VisitText(const std::string& text) override { Add("text", text); }

  // Visits are kept in the order they arrive, so comparing this list checks the order a command
  // reports in as well as the names.
  std::vector<std::string> visits;

 private:
  void Add(const char* kind, const std::string& name) {
    // An unset name leaves no trace here, so a test cannot tell a command that visits an empty
    // name from one that skips the visit.
    if (!name.empty()) visits.push_back(std::string(kind) + " " + name);
  }
};

// The helper lists are shared by the whole process, so they are cleared both before and after a
// test: leftovers from an earlier test cannot add to the counts, and nothing loaded here leaks
// into a later one.
class CommandReferences : public testing::Test {
 protected:
  void SetUp() override { Empty(); }
  void TearDown() override { Empty(); }
  // Also called in the middle of the random test, where every pass has to load its mission into
  // empty lists. A new kind of helper loaded by these tests needs clearing here too.
  static void Empty() {
    Helper::Triggers().Clear();
    Helper::eWaypoints::Instance().Clear();
    Helper::Functions().Clear();
    Helper::Tasks().Clear();
    Helper::Camera::Trajectories().Clear();
  }
  // Parses the text into a block and searches only its first statement, so the argument should
  // hold a single top-level command. Commands nested inside it are reached through that command's
  // own search.
  static std::vector<std::string> Visits(const std::string& command) {
    auto block = CommandTests::ReadBlock(command);
    eRecordingSearch search;
    CommandTests::CommandAt(*block, 0).Search(search);
    return search.visits;
  }
  // The tests judge a rename by this written text rather than by the objects, which also shows
  // that the new name is what gets saved.
  static std::string Saved() {
    return IoTests::Written([](eSDLWriter& writer) { Helper::Save(writer, Helper::kPartMission); });
  }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    // The search resumes one character after the last match, so overlapping matches count
    // separately: "aa" is found twice in "aaa". The quoted names counted below cannot overlap with
    // themselves in a way that matters.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }
};

// The expected order is the command's own visiting order, not the order of the text. In the
// scenario case event_on_next is written first, yet e2 is reported before e1, and both come ahead
// of the camera. The set_i case shows a value that names a variable reported as a var, and the
// thread case shows its inner block reported as a command called "(block)" before its contents.
TEST_F(CommandReferences, EachCommandReportsItsKeywordThenWhatItNames) {
  using tVisits = std::vector<std::string>;
  const struct {
    const char* command;
    tVisits visits;
  } cases[] = {
      {"{emit {selector {source advanced} {group {select {zone {zone \"z1\"}}}}} {waypoint \"w1\"} {crew {source "
       "advanced} {group {select {zone {zone \"z2\"}}}}}}",
       {"command emit", "zone z1", "waypoint w1", "zone z2"}},
      {"{mine {zone \"z1\"} {event \"e1\"}}", {"command mine", "zone z1", "event e1"}},
      {"{set_i {var \"a$\"} {value \"b$\"}}", {"command set_i", "var a$", "var b$"}},
      {"{thread {con {text \"hi\"}} {event {event \"e1\"}}}",
       {"command thread", "command (block)", "command con", "text hi", "command event", "event e1"}},
      {"{entity_state {tag_add \"x\"} {tag_remove \"y\"}}", {"command entity_state", "tag x", "tag y"}},
      {"{talk {say \"hello\"} {text \"k\"}}", {"command talk", "text hello", "text k"}},
      {"{scenario {message {text \"k\"}} {camera {name \"intro\"}} {event_on_next \"e1\"} {event_on_cancel "
       "\"e2\"} {trigger_on_next \"t1\"} {trigger_on_cancel \"t2\"}}",
       {"command scenario", "text k", "event e2", "event e1", "camera intro", "trigger t1", "trigger t2"}},
      {"{squad_create {selector {source advanced} {group {select {zone {zone \"z1\"}}}}} {name \"alpha\"}}",
       {"command squad_create", "zone z1", "squad alpha"}},
      {"{waypoint {who {type squad} {squad \"alpha\"}} {action {waypoint \"w1\"}}}",
       {"command waypoint", "squad alpha", "waypoint w1"}},
      {"{inventory {action pickup} {entity {source advanced} {group {select {zone {zone \"z1\"}}}}}}",
       {"command inventory", "zone z1"}},
      {"{gamestatus {status \"2\"}}", {"command gamestatus"}},
  };
  // The command's text is added to a failure, since the cases share this one line.
  for (const auto& c : cases) EXPECT_EQ(Visits(c.command), c.visits) << c.command;
}

// The same command is searched twice, first with the task list empty from SetUp and then with the
// task loaded. The extra visits can therefore come only from the task being found by name.
TEST_F(CommandReferences, ATaskIsReportedWithItsDescriptionOnlyWhenItExists) {
  EXPECT_EQ(Visits("{task {name \"hold\"}}"), (std::vector<std::string>{"command task"}));
  MissionTests::LoadHelperBlock("{tasks {hold {desc \"tasks/hold\"}}}");
  EXPECT_EQ(Visits("{task {name \"hold\"}}"),
            (std::vector<std::string>{"command task", "text hold", "text tasks/hold"}));
}

TEST_F(CommandReferences, ARenamedWaypointIsFollowedByEveryCommandThatNamesOne) {
  // Every entry names w1 exactly once, which is what ties the counts below to the length of this
  // list. Adding a command here means raising the three elevens with it.
  const char* const commands[] = {"{emit {waypoint \"w1\"}}",
                                  "{actor_to_waypoint {waypoint \"w1\"}}",
                                  "{actor_recon {waypoint \"w1\"}}",
                                  "{actor_fire {waypoint \"w1\"}}",
                                  "{air_attack {waypoint \"w1\"}}",
                                  "{action {waypoint \"w1\"}}",
                                  "{sound {waypoint \"w1\"}}",
                                  "{spawn {waypoint \"w1\"}}",
                                  "{squad_to_waypoint {waypoint \"w1\"}}",
                                  "{squad_spread {waypoint \"w1\"}}",
                                  "{waypoint {action {waypoint \"w1\"}}}"};
  std::string actions;
  // All the commands go into the actions of one trigger, so a single load and a single replacing
  // run cover them together.
  for (const char* command : commands) actions += command;
  MissionTests::LoadHelperBlock("{triggers {t {actions " + actions + "}}}");
  // This baseline shows that each name survived loading and saving. Without it, a command that
  // dropped its waypoint while being read would pass the later check that no w1 is left.
  ASSERT_EQ(Count(Saved(), "\"w1\""), 11u) << Saved();
  eParams params;
  params.request = OperationReplace;
  params.atom = AtomWaypoint;
  params.find.waypoint = eTag("w1");
  params.replaceWith.waypoint = eTag("w2");
  ASSERT_TRUE(Helper::Processor::Run(params));
  const std::string saved = Saved();
  EXPECT_EQ(Count(saved, "\"w1\""), 0u) << saved;
  // Zero old names alone would also hold if the run had erased them, so the new name must turn up
  // as many times as the old one did.
  EXPECT_EQ(Count(saved, "\"w2\""), 11u) << saved;
}

// Counts the renamed events.
class eRenamedEvents : public eEventable {
 public:
  eRenamedEvents() { Subscribe(kEventRenamed); }
  // The comparison adds 1 for a rename and 0 for other events, so the count stays right even if
  // the handler is given something else.
  void HandleEvent(eEvent& event) override { count += event.id == kEventRenamed; }
  int count = 0;
};

TEST_F(CommandReferences, ARenamedCameraPathIsFollowedByTheScenarioThatPlaysIt) {
  MissionTests::LoadHelperBlock(
      "{cameras {intro {key000 {position 0 0 0} {look_at 0 0 0} {fov 57.3}}}}"
      "{triggers {t {actions {scenario {camera {name \"intro\"}}}}}}");
  // The rename is made with the scene marked as running. The former state is kept here and written
  // back once the rename has succeeded, before the mission is saved.
  const int32_t state = Scene::Record().state;
  Scene::Record().state = Scene::StateRunning;
  // Created after the load and just before the rename, so the count covers the rename alone.
  eRenamedEvents renamed;
  DDA::ePath path;
  path.Push("intro", -1);
  path.SetGroup(false);
  ASSERT_TRUE(DDA::RenameVectorItem(Helper::Camera::Trajectories(), path, "Opening", false));
  Scene::Record().state = state;
  const std::string saved = Saved();
  // The new name was given as "Opening" but is saved in lower case and without quotes. This piece
  // of text is the scenario's reference to the camera, so finding it shows that the command
  // followed the path.
  EXPECT_EQ(Count(saved, "{name opening}"), 1u) << saved;
  // The bare word is counted, without quotes or braces, so a leftover would show whichever way it
  // was written.
  EXPECT_EQ(Count(saved, "intro"), 0u) << saved;
  EXPECT_EQ(renamed.count, 1);
}

TEST_F(CommandReferences, AScenarioTextIsFoundButNeverReplaced) {
  MissionTests::LoadHelperBlock("{triggers {t {actions {scenario {message {text \"mission/m1/intro\"}}}}}}");
  // Only one trigger was loaded, so the first is the one under test. It is searched directly, with
  // the parameters themselves acting as the visitor.
  Helper::eTrigger& trigger = **Helper::Triggers().begin();
  eParams search;
  search.atom = AtomText;
  search.find.text = "mission/m1/intro";
  trigger.Search(search);
  EXPECT_TRUE(search.IsFound());

  // Capturing starts after the plain search, so the single warning expected below belongs to the
  // attempt to replace.
  CoreTests::eWarnings warnings;
  eParams replace;
  replace.request = OperationReplace;
  replace.atom = AtomText;
  replace.find.text = "mission/m1/intro";
  replace.replaceWith.text = "mission/m1/outro";
  trigger.Search(replace);
  EXPECT_EQ(warnings.Count("Replacing text failed: not supported"), 1u);
  // The refusal must leave the saved text as it was; the warning alone would not prove that.
  EXPECT_EQ(Count(Saved(), "\"mission/m1/intro\""), 1u);
}

// --- A pass beside the full walk ----------------------------------------------

// Hands every visit and context to the processor's parameters while taking
// everything itself, so the objects report all they hold: the walk as it is
// without the pass's leave to skip kind names and contexts.
class eFullWalk : public Helper::eSearch {
 public:
  // Only a reference is kept, so the parameters must outlive the walk. Matches and replacements
  // land in them, and the caller reads the outcome there rather than from this object.
  explicit eFullWalk(eParams& params) : params_(params) {}
  void VisitZone(Helper::eRemapableId& name) override { params_.VisitZone(name); }
  void VisitMids(Helper::eMids& mids) override { params_.VisitMids(mids); }
  void VisitTag(eTag& tag) override { params_.VisitTag(tag); }
  void VisitTrigger(Helper::eRemapableId& name) override { params_.VisitTrigger(name); }
  void VisitEvent(Helper::eRemapableId& name) override { params_.VisitEvent(name); }
  void VisitWaypoint(Helper::eRemapableId& name) override { params_.VisitWaypoint(name); }
  void VisitSquad(Helper::eRemapableId& name) override { params_.VisitSquad(name); }
  void VisitVar(Helper::eRemapableId& name) override { params_.VisitVar(name); }
  void VisitCamera(Helper::eRemapableId& name) override { params_.VisitCamera(name); }
  void VisitCommand(std::string_view name) override { params_.VisitCommand(name); }
  void VisitText(const std::string& text) override { params_.VisitText(text); }
  void PushContext(int32_t context) override {
    // The count later proves that the missions held contexts at all. The call is still passed on,
    // as is the matching pop, so the parameters see the same nesting the objects report.
    ++contexts;
    params_.PushContext(context);
  }
  void PopContext() override { params_.PopContext(); }

  int contexts = 0;

 private:
  eParams& params_;
};

// What a pass left: the rows of the matched helpers, the mission as saved,
// the warnings.
struct ePassResult {
  // Rows stay in walk order and carry a prefix for waypoints and functions, so a trigger and a
  // function of the same name remain distinct.
  std::vector<std::string> rows;
  std::string saved;
  std::vector<std::string> warnings;
};

// Every name and list a full walk meets, by kind.
class eSeenNames : public Helper::eSearch {
 public:
  void VisitZone(Helper::eRemapableId& name) override { Add(AtomZone, name.GetText()); }
  void VisitTag(eTag& tag) override { Add(AtomTag, tag.GetText()); }
  void VisitTrigger(Helper::eRemapableId& name) override { Add(AtomTrigger, name.GetText()); }
  void VisitEvent(Helper::eRemapableId& name) override { Add(AtomEvent, name.GetText()); }
  void VisitWaypoint(Helper::eRemapableId& name) override { Add(AtomWaypoint, name.GetText()); }
  void VisitSquad(Helper::eRemapableId& name) override { Add(AtomSquad, name.GetText()); }
  void VisitVar(Helper::eRemapableId& name) override { Add(AtomVar, name.GetText()); }
  void VisitCamera(Helper::eRemapableId& name) override { Add(AtomCamera, name.GetText()); }
  void VisitCommand(std::string_view name) override { Add(AtomCommand, std::string(name)); }
  void VisitText(const std::string& text) override { Add(AtomText, text); }
  void VisitMids(Helper::eMids& list) override {
    // Empty lists are left out because the test takes a prefix of at least one id from whichever
    // list it picks.
    if (!list.empty()) mids.push_back(list);
  }

  // Repeated names are kept, so a name used often in the mission is also picked more often as the
  // one to look for.
  std::map<eAtomType, std::vector<std::string>> names;
  std::vector<Helper::eMids> mids;

 private:
  void Add(eAtomType atom, const std::string& name) {
    if (!name.empty()) names[atom].push_back(name);
  }
};

// Random missions made of every command kind (each with every parameter
// set, names and unit lists varied), inside the statements that nest
// blocks and conditions, in triggers with terms, waypoints and functions.
class eRandomMission {
 public:
  // The seed fixes the sequence of the engine, which makes a failure repeatable on the same build.
  // The mission for a given seed may still differ between standard libraries, as the algorithm of
  // uniform_int_distribution is left open.
  explicit eRandomMission(uint32_t seed) : random_(seed) {
    for (const auto& [name, text] : CommandTests::EveryParameterSet()) commands_.push_back(text);
  }

  std::string Make() {
    std::string text = "{triggers";
    // The bound is drawn in the loop's initialiser, so it is picked once. Drawing it in the
    // condition would pick a new limit on every turn.
    for (int i = 0, n = Pick(1, 4); i < n; ++i) {
      text += " {t" + std::to_string(i) + " {condition {terms";
      for (int t = 0, terms = Pick(0, 3); t < terms; ++t) {
        const eTerm term = Term();
        // The number in front keeps the keys apart when the same kind is drawn twice, as in
        // "1.event" and "2.event".
        text += " {\"" + std::to_string(t + 1) + "." + term.kind + "\" " + Vary(term.properties) + "}";
      }
      text += "}} {actions " + Items(0) + "}}";
    }
    text += "} {waypoints";
    for (int i = 0, n = Pick(0, 3); i < n; ++i) {
      text += " {\"w" + std::to_string(i) + "\" {position 0 0 0} {commands " + Items(0) + "}}";
    }
    text += "} {functions";
    for (int i = 0, n = Pick(0, 3); i < n; ++i) text += " {f" + std::to_string(i) + " " + Items(0) + "}";
    return text + "}";
  }

  // Both ends are included. The test also draws from here after Make, so an added or removed draw
  // changes every later choice for that seed.
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

 private:
  struct eTerm {
    const char* kind;
    const char* properties;
  };
  eTerm Term() {
    static const eTerm terms[] = {
        {"event", "{id \"e1\"}"},
        {"trigger", "{name \"t1\"}"},
        {"cmp_i", "{var \"kills$\"} {value \"lost$\"}"},
        {"mined", "{zone \"z1\"}"},
        {"waypoint_canmove", "{who {type squad} {squad alpha}}"},
        {"near", "{units {tag x}} {near_to {mids 3 7}}"},
        {"see_enemy", "{selector {mids 7 3}}"},
        {"arrival", "{include {zone {zone \"z2\"}}}"},
        {"signal", "{zone \"z1\"}"},
        {"task", "{name \"hold\"}"},
    };
    return terms[Pick(0, static_cast<int>(std::size(terms)) - 1)];
  }

  std::string Items(int depth) {
    std::string text;
    // At least one item is produced, so the blocks of ifs, loops and functions are not left empty.
    for (int i = 0, n = Pick(1, 3); i < n; ++i) text += " " + Item(depth);
    return text;
  }

  std::string Item(int depth) {
    // Nesting stops at depth 2, where kind is forced to 0 and a plain command results; without
    // this the recursion would have no fixed limit. Above that depth, kinds 0 and 5 to 9 all reach
    // the default, so six draws in ten give a command, two a condition, one a loop and one a
    // selection.
    const int kind = depth < 2 ? Pick(0, 9) : 0;
    switch (kind) {
      case 1:
      case 2: {
        // Drawn once and held, because the type and the properties written below must belong to
        // the same term.
        const eTerm term = Term();
        return std::string(kind == 1 ? "{if" : "{while") + " {condition {type " + term.kind + "} " +
               Vary(term.properties) + "}" + Items(depth + 1) + "}";
      }
      case 3:
        return "{loop 2 " + Items(depth + 1) + "}";
      case 4:
        return Pick(0, 1) ? "{select {mids " + Mids() + "}}"
                          : "{select {zone \"z" + std::to_string(Pick(1, 2)) + "\"}}";
      default:
        return Vary(commands_[Pick(0, static_cast<int>(commands_.size()) - 1)]);
    }
  }

  std::string Mids() {
    std::string text;
    for (int i = 0, n = Pick(1, 4); i < n; ++i) text += (i ? " " : "") + std::to_string(Pick(1, 9));
    return text;
  }

  // The names of a text varied (z1 may become z2, ...), and a waypoint
  // selection sometimes a list of units.
  std::string Vary(std::string text) {
    for (size_t at = text.find("1\""); at != std::string::npos; at = text.find("1\"", at + 1)) {
      // Only a quoted name of one small letter and a 1 is changed: for "z1", at stands on the
      // digit, at - 1 on the z and at - 2 on the quote. A longer name ending in 1 is left alone.
      // The check on at comes first, so the two looks backwards stay inside the text.
      if (at >= 2 && text[at - 2] == '"' && text[at - 1] >= 'a' && text[at - 1] <= 'z' && Pick(0, 1)) text[at] = '2';
    }
    static const std::string waypoint = "{selector {source waypoint}}";
    for (size_t at = text.find(waypoint); at != std::string::npos; at = text.find(waypoint, at + 1)) {
      // The inserted text does not contain the searched one, so resuming at the next character
      // cannot match it again.
      if (Pick(0, 1)) text.replace(at, waypoint.size(), "{selector {mids " + Mids() + "}}");
    }
    return text;
  }

  std::mt19937 random_;
  std::vector<std::string> commands_;
};

TEST_F(CommandReferences, APassFindsAndReplacesWhatTheFullWalkDoesOnRandomMissions) {
  constexpr eAtomType kAtoms[] = {AtomMids,  AtomTag, AtomZone,   AtomEvent,   AtomTrigger, AtomWaypoint,
                                  AtomSquad, AtomVar, AtomCamera, AtomCommand, AtomText};
  size_t matched = 0;
  size_t skippedContexts = 0;
  // Up to 40 seeds times 11 atoms times 8 variants are compared, with two loads of the mission for
  // each. Combinations for unit lists are skipped when the mission has none.
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    eRandomMission random(seed);
    const std::string mission = random.Make();
    Empty();
    MissionTests::LoadHelperBlock(mission);
    eSeenNames seen;
    Helper::Triggers().Search(seen);
    for (const auto& [name, waypoint] : Helper::eWaypoints::Instance().GetWaypoints()) waypoint->Search(seen);
    Helper::Functions().Search(seen);

    for (eAtomType atom : kAtoms) {
      // The variant is three switches: bit 0 replaces instead of searching, bit 1 turns commands
      // off and bit 2 turns terms off. Variant 5, for example, replaces with commands on and terms
      // off.
      for (int variant = 0; variant < 8; ++variant) {
        Helper::eMids findMids;
        Helper::eMids replaceMids;
        std::string name;
        if (atom == AtomMids) {
          if (seen.mids.empty()) continue;
          const Helper::eMids& list = seen.mids[random.Pick(0, static_cast<int>(seen.mids.size()) - 1)];
          // Takes the first one or two ids of a list the mission really holds. The limit by the
          // list's size keeps the end iterator valid when there is just one.
          findMids.assign(list.begin(), list.begin() + random.Pick(1, std::min<int>(2, static_cast<int>(list.size()))));
          // One draw in three leaves the replacement empty, so replacing units with nothing is
          // compared too. Otherwise each id moves up by 10, for example 3 and 7 become 13 and 17.
          if (random.Pick(0, 2)) {
            for (uint16_t id : findMids) replaceMids.push_back(static_cast<uint16_t>(id + 10));
          }
        } else {
          const std::vector<std::string>& names = seen.names[atom];
          // Now and then a name nothing holds.
          name = names.empty() || random.Pick(0, 5) == 0 ? "nowhere"
                                                         : names[random.Pick(0, static_cast<int>(names.size()) - 1)];
        }
        // Everything random was drawn before this point, and the lambda only copies it. Both
        // passes thus work with equal parameters; a draw made in here would give them different
        // ones.
        const auto fill = [&](eParams& params) {
          params.atom = atom;
          params.request = variant & 1 ? OperationReplace : OperationSearch;
          params.processCommands = (variant & 2) == 0;
          params.processTerms = (variant & 4) == 0;
          params.find.mids = findMids;
          params.replaceWith.mids = replaceMids;
          if (atom == AtomCommand) {
            params.find.command = params.replaceWith.command = name;
          } else if (atom == AtomText) {
            params.find.text = params.replaceWith.text = name;
          } else if (atom != AtomMids) {
            *params.find.Name(atom) = eTag(name);
            *params.replaceWith.Name(atom) = eTag("renamed");
          }
        };

        // The mission is loaded afresh from its text because a replacing pass changes the objects.
        // Otherwise the second pass would meet what the first had already renamed.
        const auto pass = [&](bool full) {
          Empty();
          MissionTests::LoadHelperBlock(mission);
          ePassResult result;
          // Starts after the load, so only what the walk and the save report is compared.
          CoreTests::eWarnings warnings;
          eParams copy;
          fill(copy);
          EXPECT_TRUE(copy.IsValid());
          const auto row = [&result](const char* prefix, const std::string& name) {
            result.rows.push_back(prefix + name);
          };
          if (!full) {
            (void)Helper::Processor::Run(copy, [&](eMatchedIn kind, const std::string& name) {
              row(kind == eMatchedIn::Waypoint   ? "[waypoint]/"
                  : kind == eMatchedIn::Function ? "[function]/"
                                                 : "",
                  name);
            });
          } else {
            // Run's walk, each helper through a visitor taking everything.
            eFullWalk walk(copy);
            // Matches are read and cleared after each helper. Without the clearing, one match
            // would make all the helpers after it appear as rows.
            const auto after = [&](const char* prefix, const std::string& name) {
              if (copy.IsFound()) row(prefix, name);
              copy.ClearFound();
            };
            // Triggers, then waypoints, then functions: the rows are compared as ordered lists, so
            // this sequence has to agree with the one Run follows.
            for (Helper::eTrigger* trigger : Helper::Triggers()) {
              trigger->Search(walk);
              after("", trigger->GetName().GetText());
            }
            for (const auto& [name, waypoint] : Helper::eWaypoints::Instance().GetWaypoints()) {
              waypoint->Search(walk);
              after("[waypoint]/", waypoint->GetWaypointName().GetText());
            }
            for (Helper::C_Function* function : Helper::Functions()) {
              function->Search(walk);
              after("[function]/", function->GetName());
            }
            // Contexts are added up only for variants 0 and 1, where neither commands nor terms
            // are turned off.
            if (copy.processCommands && copy.processTerms) skippedContexts += walk.contexts;
          }
          result.saved = Saved();
          result.warnings = warnings.LinesWithoutClock();  // the two runs may fall into different seconds
          return result;
        };
        const ePassResult full = pass(true);
        const ePassResult ours = pass(false);
        const std::string where =
            "seed " + std::to_string(seed) + ", " + AtomName(atom) + ", variant " + std::to_string(variant);
        EXPECT_EQ(ours.rows, full.rows) << where << "\n" << mission;
        EXPECT_EQ(ours.saved, full.saved) << where;
        EXPECT_EQ(ours.warnings, full.warnings) << where;
        matched += full.rows.size();
      }
    }
  }
  // The missions gave the comparison something to tell apart.
  EXPECT_GT(matched, 500u);
  // This and the check above keep the comparison from passing on empty results, for instance if
  // the generator began to make missions in which nothing matches.
  EXPECT_GT(skippedContexts, 500u);
}

}  // namespace CommandReferencesTests
