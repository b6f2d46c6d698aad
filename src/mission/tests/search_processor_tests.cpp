/*
 * Builds searches and replacements over mission helpers and checks them by the found flag, the
 * reported matches and the mission's saved text. Helper text is loaded into the global trigger,
 * waypoint and function collections, then either Processor::Run passes over all of them or one
 * helper's Search is called with the parameters. Those parameters act as the visitor: commands and
 * terms hand them their texts, cameras, names or id lists, and a replace request writes the new
 * value into what it is handed. The found flag stays raised until ClearFound, so parameters reused
 * from helper to helper must be cleared in between. Collections, scene state and loaded texts
 * outlive a test, so the fixture or the test itself puts them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/eventable.h"
#include "dda/handlers.h"
#include "dda/server.h"
#include "dda/value.h"
#include "dda/vector_requests.h"
#include "io/localised_text.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/helper_block.h"
#include "mission/mission_command.h"
#include "mission/objects/camera_paths.h"
#include "mission/objects/trigger.h"
#include "mission/objects/triggers.h"
#include "mission/remapable_id_parameter.h"
#include "mission/search.h"
#include "mission/search_processor.h"
#include "mission/terms/term.h"
#include "mission/tests/helper_block_text.h"
#include "mission/tests/mission_test_commands.h"
#include "mission/threads/functions.h"
#include "mission/waypoints/waypoints.h"
#include "scene/scene_record.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"

namespace search_processor_tests {

using Helper::Processor::eAtomType;
using Helper::Processor::eParams;
using namespace Helper::Processor;

// A command that shows a text and plays a camera path, as the scenario
// commands of the command layer do: it reports both to a search.
class eTestSay : public Helper::eCommand {
 public:
  const char* GetClassName() const override { return "test_say"; }
  void DDA_Handle() override {
    DDA::Parameter<std::string>("text", &text_);
    DDA::HandleRemapableIdParameter("camera", &camera_);
  }
  void Process(const Helper::eCommandContext&) override {}
  void Search(Helper::eSearch& search) override {
    // Adds this command's own values to what the base reports; without this call, whatever
    // eCommand visits for every command would be lost for this one.
    eCommand::Search(search);
    search.VisitText(text_);
    // The member itself is visited, not a temporary, because a replacement has to reach the saved
    // text: the camera tests read the new name back from there.
    search.VisitCamera(camera_);
  }

 private:
  std::string text_;
  Helper::eRemapableId camera_;
};

// The test commands with test_say beside them; every collection empty
// before and after.
class SearchProcessor : public testing::Test {
 protected:
  void SetUp() override {
    Empty();
    // Helper text creates its commands through this binding, which answers for two names and gives
    // null for the rest. Blocks such as loop and if, which the texts below also use, therefore do
    // not come from here. A new test command has to be added here before a text can name it.
    Helper::MissionCommandCalls().createCommand.Bind([](const char* name, int32_t) -> Helper::eCommand* {
      const std::string wanted = name;
      if (wanted == "test_say") return new eTestSay;
      if (wanted == "test_log") return new MissionTests::eTestLog;
      return nullptr;
    });
  }
  // Runs while commands_ still exists, since members are destroyed only after TearDown; the
  // helpers therefore go before the test commands' setup does.
  void TearDown() override { Empty(); }
  // Camera paths are not among these collections, so the test that loads them clears Trajectories
  // itself.
  static void Empty() {
    Helper::Triggers().Clear();
    Helper::eWaypoints::Instance().Clear();
    Helper::Functions().Clear();
  }

  // The mission part as text serves as the comparable state: equal strings before and after mean
  // that no reference in it was changed.
  static std::string Saved() {
    return IoTests::Written([](eSDLWriter& writer) { Helper::Save(writer, Helper::kPartMission); });
  }
  // Sets the request and the kind only. What to find is still empty, so the result is invalid
  // until the caller fills it in, which the invalid parameter test uses as it stands.
  static eParams Replace(eAtomType atom) {
    eParams params;
    params.request = OperationReplace;
    params.atom = atom;
    return params;
  }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    // Resumes one character after each match, so overlapping matches count too: "aa" is found
    // twice in "aaa". Callers pass names with their quotes, which keeps a longer name from
    // counting as a match.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }

  MissionTests::eTestCommands commands_;
};

TEST_F(SearchProcessor, MidsAreReplacedByIndexRemovedWithoutReplacementsAndSearchedAsAWhole) {
  // Find and replace lists are paired by index and matched against the list as it was before the
  // visit. With find 3 7 and replace 12 14, the list 7 5 3 becomes 14 5 12; with replace 7 3, the
  // list 3 7 becomes 7 3 rather than being changed twice. A replace request is content with one of
  // the ids, while a search needs them all.
  const struct {
    const char* name;
    eOperation request;
    Helper::eMids find;
    Helper::eMids replace;
    Helper::eMids visited;
    Helper::eMids after;
    bool found;
  } cases[] = {
      {"replaced at their own places", OperationReplace, {3, 7}, {12, 14}, {7, 5, 3}, {14, 5, 12}, true},
      {"removed without replacements", OperationReplace, {3, 7}, {}, {7, 5, 3}, {5}, true},
      {"only the first occurrence", OperationReplace, {3}, {}, {3, 5, 3}, {5, 3}, true},
      {"one of two present", OperationReplace, {3, 7}, {12, 14}, {3, 5}, {12, 5}, true},
      {"a swap swaps", OperationReplace, {3, 7}, {7, 3}, {3, 7}, {7, 3}, true},
      {"a repeated id takes the next occurrence", OperationReplace, {3, 3}, {12, 14}, {3, 3}, {12, 14}, true},
      {"none present", OperationReplace, {3, 7}, {12, 14}, {1, 2}, {1, 2}, false},
      {"a search needs every id", OperationSearch, {3, 7}, {}, {3}, {3}, false},
      {"in any order", OperationSearch, {3, 7}, {}, {7, 1, 3}, {7, 1, 3}, true},
      {"an empty list is not visited", OperationSearch, {3}, {}, {}, {}, false},
  };
  for (const auto& c : cases) {
    eParams params;
    params.request = c.request;
    params.atom = AtomMids;
    params.find.mids = c.find;
    params.replaceWith.mids = c.replace;
    // VisitMids edits the list it is given, so each case works on a copy of its constant row.
    Helper::eMids visited = c.visited;
    params.VisitMids(visited);
    EXPECT_EQ(visited, c.after) << c.name;
    EXPECT_EQ(params.IsFound(), c.found) << c.name;
  }

  // Lists longer than most: the first and the last entry swap, or go.
  for (const size_t size : {40, 64, 65, 100}) {
    Helper::eMids units(size);
    for (size_t i = 0; i < size; ++i) units[i] = static_cast<uint16_t>(i);
    const uint16_t last = static_cast<uint16_t>(size - 1);
    Helper::eMids swapped = units;
    std::swap(swapped.front(), swapped.back());
    const Helper::eMids inner(units.begin() + 1, units.end() - 1);
    for (const bool remove : {false, true}) {
      eParams params;
      params.request = OperationReplace;
      params.atom = AtomMids;
      // The last id is asked for twice but occurs once, so the third entry finds nothing and its
      // replacement must not appear. For size 40, find 39 0 39 with replace 0 39 7 puts 0 at the
      // end and 39 in front, and the 7 goes nowhere. Without replacements the 38 inner entries
      // remain, still in order.
      params.find.mids = {last, 0, last};
      if (!remove) params.replaceWith.mids = {0, last, 7};
      Helper::eMids visited = units;
      params.VisitMids(visited);
      EXPECT_EQ(visited, remove ? inner : swapped) << size;
      EXPECT_TRUE(params.IsFound()) << size;
    }
  }
}

TEST_F(SearchProcessor, InvalidParametersRunNothing) {
  MissionTests::LoadHelperBlock("{triggers {t {actions {select {mids 3 7}}}}}");
  const std::string before = Saved();
  ASSERT_NE(before.find("mids 3 7"), std::string::npos) << before;

  const auto withMids = [](Helper::eMids find, Helper::eMids replace) {
    eParams params = Replace(AtomMids);
    params.find.mids = find;
    params.replaceWith.mids = replace;
    return params;
  };
  // Id 7 has no partner in the shorter replace list. The whole request is refused, rather than 3
  // being replaced alone, which the unchanged saved text confirms.
  eParams unequal = withMids({3, 7}, {12});
  EXPECT_FALSE(unequal.IsValid());
  EXPECT_FALSE(Helper::Processor::Run(unequal));
  EXPECT_EQ(Saved(), before) << "nothing is replaced";

  eParams nothingToFind = withMids({}, {});
  // A value without a kind is not enough: the zone is filled in, but the atom keeps its default,
  // so there is nothing to say which value to look for.
  eParams noKind;
  noKind.find.zone = eTag("camp");
  eParams emptyName = Replace(AtomZone);
  eParams emptyText = Replace(AtomText);
  for (eParams* params : {&nothingToFind, &noKind, &emptyName, &emptyText}) {
    EXPECT_FALSE(params->IsValid());
    EXPECT_FALSE(Helper::Processor::Run(*params));
  }
  // A search ignores the replace list; a replace list as long as the find
  // list, or none, is valid.
  eParams search = withMids({3, 7}, {12});
  search.request = OperationSearch;
  EXPECT_TRUE(search.IsValid());
  EXPECT_TRUE(withMids({3, 7}, {}).IsValid());
  // Comes last because it is the one run here that changes the loaded helpers; the earlier checks
  // compare against the untouched text.
  eParams replace = withMids({3, 7}, {12, 14});
  EXPECT_TRUE(Helper::Processor::Run(replace));
  EXPECT_NE(Saved().find("mids 12 14"), std::string::npos) << Saved();
}

TEST_F(SearchProcessor, TheInnermostContextDecidesWhetherTermsOrCommandsCount) {
  // The zone in the condition's term, in the action block's selection and
  // in the term of an if statement among the actions.
  const std::string helpers =
      "{triggers {t {condition {terms {\"1.signal\" {zone \"camp\"}}}}"
      " {actions {select {zone \"camp\"}} {if {condition {type signal} {zone \"camp\"}}}}}}";
  // The if statement stands among the actions, yet its condition opens a term context of its own.
  // With commands alone switched on, just the selection counts; with terms alone, the trigger's
  // condition and the if statement's condition count, although the latter lies inside a command
  // block.
  const struct {
    bool terms;
    bool commands;
    size_t replaced;  // of the three references
    const char* where;
  } cases[] = {
      {false, true, 1, "the action block's selection only"},
      {true, false, 2, "the condition's term and the if statement's term"},
      {false, false, 0, "nowhere"},
      {true, true, 3, "everywhere"},
  };
  for (const auto& c : cases) {
    // The replacement of the previous row rewrote the zones, so the trigger is loaded afresh for
    // each row.
    Helper::Triggers().Clear();
    MissionTests::LoadHelperBlock(helpers);
    eParams search;
    search.atom = AtomZone;
    // Written with a capital while the helpers hold "camp": tags compare without regard to case.
    search.find.zone = eTag("Camp");
    search.processTerms = c.terms;
    search.processCommands = c.commands;
    Helper::Triggers().Find(eTag("t"))->Search(search);
    EXPECT_EQ(search.IsFound(), c.replaced > 0) << c.where;

    // Copying the search keeps the kind, the name and both context switches, so the replacement
    // reaches the same references that the search looked at.
    eParams replace = search;
    replace.request = OperationReplace;
    replace.replaceWith.zone = eTag("base");
    // The result tells whether the parameters could be run, not whether something matched: it is
    // true even for the row where both contexts are off and nothing is replaced.
    ASSERT_TRUE(Helper::Processor::Run(replace));
    const std::string saved = Saved();
    EXPECT_EQ(Count(saved, "\"base\""), c.replaced) << c.where << "\n" << saved;
    // Each of the three references is either renamed or left, so the old names make up the rest:
    // with one replaced, two must still read "camp".
    EXPECT_EQ(Count(saved, "\"camp\""), 3 - c.replaced) << c.where;
  }
}

TEST_F(SearchProcessor, CommandsAndTextsAreFoundButNeverReplaced) {
  // The translation of a key that the command holds.
  IoTests::eTextReader texts("{\"intro\" \"The convoy crosses the bridge\"}");
  // The entry "intro" is read under this prefix, which makes its full key mission/m1/intro. That
  // is what trigger t holds, so its text can match by the key or by the translation.
  Core::ReadTextBlock(*texts, "mission/m1/");
  MissionTests::LoadHelperBlock(
      "{triggers {t {actions {test_say {text \"mission/m1/intro\"}}}}"
      " {u {actions {test_say {text \"A bridge too far\"}}}} {v {actions {test_log}}}}");
  const std::string before = Saved();
  // A pattern has to cover the whole text, which is why "bridge" finds nothing and "*bridge*"
  // finds two. Command names are compared whole and with their case.
  const struct {
    eAtomType atom;
    const char* find;
    std::vector<bool> found;  // t, u, v
  } cases[] = {
      {AtomCommand, "test_say", {true, true, false}},
      {AtomCommand, "test_sa", {false, false, false}},   // the whole name
      {AtomCommand, "TEST_SAY", {false, false, false}},  // case included
      {AtomText, "*bridge*", {true, true, false}},       // the translation, the text itself
      {AtomText, "*convoy*", {true, false, false}},
      {AtomText, "mission/*", {true, false, false}},  // the key itself
      {AtomText, "bridge", {false, false, false}},    // the whole text
  };
  for (const auto& c : cases) {
    // Each row runs with both requests and expects the same matches from them; a replacement that
    // is refused still raises the found flag.
    for (eOperation request : {OperationSearch, OperationReplace}) {
      eParams params;
      params.request = request;
      params.atom = c.atom;
      (c.atom == AtomCommand ? params.find.command : params.find.text) = c.find;
      (c.atom == AtomCommand ? params.replaceWith.command : params.replaceWith.text) = "other";
      std::vector<bool> found;
      CoreTests::eWarnings warnings;
      for (Helper::eTrigger* trigger : Helper::Triggers()) {
        trigger->Search(params);
        found.push_back(params.IsFound());
        // The same parameters go on to the next trigger. Without clearing, a match in t would also
        // be recorded for u and v.
        params.ClearFound();
      }
      EXPECT_EQ(found, c.found) << c.find;
      const std::string refused = std::string("Replacing ") + AtomName(c.atom) + " failed: not supported";
      const size_t matches = static_cast<size_t>(std::count(c.found.begin(), c.found.end(), true));
      // A refused replacement warns once per match, and a search never does. The pattern
      // "*bridge*" matches t and u, so its replace request gives two warnings and its search none.
      EXPECT_EQ(warnings.Count(refused), request == OperationReplace ? matches : 0u) << c.find;
    }
  }
  EXPECT_EQ(Saved(), before);
  // Loaded texts are global and not part of Empty, so they are dropped here to keep the
  // translation out of later tests.
  Core::ResetTextsForTests();
}

TEST_F(SearchProcessor, EveryTermKindReportsItsKindInATermContext) {
  // Goes through the registered kinds rather than a list written here, so a newly added kind is
  // tested too and must report its name when searched.
  for (const Helper::eTermKind& kind : Helper::TermKinds()) {
    Helper::Triggers().Clear();
    MissionTests::LoadHelperBlock(std::string("{triggers {t {condition {terms {\"1.") + kind.name + "\"}}}}}");
    Helper::eTrigger* trigger = Helper::Triggers().Find(eTag("t"));
    ASSERT_NE(trigger, nullptr) << kind.name;
    for (bool terms : {true, false}) {
      eParams params;
      params.atom = AtomCommand;
      // A term's kind is looked up through the command atom. The trigger has no actions, so a
      // match can come only from the term, and it must vanish once terms are switched off.
      params.find.command = kind.name;
      params.processTerms = terms;
      trigger->Search(params);
      EXPECT_EQ(params.IsFound(), terms) << kind.name;
    }
  }
}

TEST_F(SearchProcessor, EveryNameKindIsReplacedWhereTheTermsHoldIt) {
  const struct {
    const char* term;
    eAtomType atom;
    const char* from;
    const char* to;
    const char* written;
  } cases[] = {
      {"{\"1.event\" {id \"alarm\"}}", AtomEvent, "Alarm", "siren", "{id \"siren\"}"},
      {"{\"1.trigger\" {name \"t1\"}}", AtomTrigger, "t1", "t9", "{name \"t9\"}"},
      {"{\"1.cmp_i\" {var \"kills$\"} {value \"lost$\"}}", AtomVar, "lost$", "won$", "{value \"won$\"}"},
      {"{\"1.mined\" {zone \"camp\"}}", AtomZone, "camp", "base", "{zone \"base\"}"},
      {"{\"1.waypoint_canmove\" {who {type squad} {squad alpha}}}", AtomSquad, "alpha", "bravo", "bravo"},
      {"{\"1.near\" {units {tag guard}} {near_to {mids 3}}}", AtomTag, "guard", "sentry", "{tag sentry}"},
      {"{\"1.see_enemy\" {selector {mids 3 4}}}", AtomMids, "", "", "{mids 12 4}"},
      {"{\"1.arrival\" {include {zone {zone \"camp\"}}}}", AtomZone, "camp", "base", "{zone \"base\"}"},
  };
  for (const auto& c : cases) {
    Helper::Triggers().Clear();
    MissionTests::LoadHelperBlock(std::string("{triggers {t {condition {terms ") + c.term + "}}}}");
    eParams params = Replace(c.atom);
    // Ids are kept in a list, while the other kinds here have a name slot that Name returns for
    // the atom. The row for ids therefore leaves its two names empty and sets 3 to 12 directly,
    // turning mids 3 4 into 12 4.
    if (c.atom == AtomMids) {
      params.find.mids = {3};
      params.replaceWith.mids = {12};
    } else {
      *params.find.Name(c.atom) = eTag(c.from);
      *params.replaceWith.Name(c.atom) = eTag(c.to);
    }
    ASSERT_TRUE(Helper::Processor::Run(params)) << c.term;
    const std::string saved = Saved();
    // The expected piece includes the keyword around the new name, so a change in the wrong field
    // would not pass: won$ has to appear as the value, not as the var.
    EXPECT_NE(saved.find(c.written), std::string::npos) << c.term << "\n" << saved;
  }
}

// Counts the renamed events.
class eRenamedEvents : public eEventable {
 public:
  // Subscribing in the constructor means that only events sent after the counter is created are
  // counted, so it must exist before the rename.
  eRenamedEvents() { Subscribe(kEventRenamed); }
  void HandleEvent(eEvent& event) override { count += event.id == kEventRenamed; }
  int count = 0;
};

// A pass reads ahead of the helper it visits; whatever the collections'
// sizes and the blocks' shapes (empty, a nested block first, a command
// first), it visits every helper once, in order, as searching each helper
// by itself does.
TEST_F(SearchProcessor, APassVisitsEveryHelperOnceInOrderWhateverTheCollectionsSizes) {
  // The items of helper i: none, a command, a nested block, or both; one
  // helper in three names "target".
  const auto items = [](size_t i) -> std::string {
    // The target goes to indexes 1, 4, 7 and so on, but every fourth index from 0 has no items at
    // all. Index 4 would name the target and yet holds nothing, while index 1 does hold it.
    const std::string say = "{test_say {camera \"" + std::string(i % 3 == 1 ? "target" : "c" + std::to_string(i)) + "\"}}";
    switch (i % 4) {
      case 0:
        return "";
      case 1:
        return " " + say;
      case 2:
        return " {loop 2 " + say + "}";
      default:
        return " {loop 2 {test_log}} " + say + " {test_log}";
    }
  };
  const auto mission = [&](size_t triggers, size_t waypoints, size_t functions) {
    std::string text = "{triggers";
    for (size_t i = 0; i < triggers; ++i) text += " {t" + std::to_string(i) + " {actions" + items(i) + "}}";
    text += "} {waypoints";
    for (size_t i = 0; i < waypoints; ++i) {
      // Waypoints and functions take their items from index i + 1 and i + 2, so the three
      // collections start with different shapes: an empty block, a single command and a nested
      // block.
      text += " {\"w" + std::to_string(i) + "\" {position 0 0 0} {commands" + items(i + 1) + "}}";
    }
    text += "} {functions";
    for (size_t i = 0; i < functions; ++i) text += " {f" + std::to_string(i) + items(i + 2) + "}";
    return text + "}";
  };
  const auto params = [](eOperation request) {
    eParams params;
    params.request = request;
    params.atom = AtomCamera;
    params.find.camera = eTag("target");
    params.replaceWith.camera = eTag("renamed");
    return params;
  };
  const size_t sizes[][3] = {{0, 0, 0}, {1, 0, 1},  {2, 2, 2},  {7, 8, 9},   {8, 7, 6},
                             {9, 9, 9}, {16, 1, 17}, {17, 16, 1}, {40, 33, 25}};
  for (const auto& size : sizes) {
    const std::string text = mission(size[0], size[1], size[2]);
    for (const eOperation request : {OperationSearch, OperationReplace}) {
      // Each helper searched by itself, in the pass's order.
      Empty();
      MissionTests::LoadHelperBlock(text);
      std::vector<std::string> expected;
      eParams alone = params(request);
      for (Helper::eTrigger* trigger : Helper::Triggers()) {
        trigger->Search(alone);
        if (alone.IsFound()) expected.push_back("t:" + trigger->GetName().GetText());
        alone.ClearFound();
      }
      for (const auto& [name, waypoint] : Helper::eWaypoints::Instance().GetWaypoints()) {
        waypoint->Search(alone);
        if (alone.IsFound()) expected.push_back("w:" + waypoint->GetWaypointName().GetText());
        alone.ClearFound();
      }
      for (Helper::C_Function* function : Helper::Functions()) {
        function->Search(alone);
        if (alone.IsFound()) expected.push_back("f:" + function->GetName());
        alone.ClearFound();
      }
      // Saved before the collections are emptied again; it is the state that the pass has to
      // reproduce, for a replacement as well as for a search.
      const std::string savedAlone = Saved();

      Empty();
      MissionTests::LoadHelperBlock(text);
      std::vector<std::string> rows;
      eParams pass = params(request);
      ASSERT_TRUE(Helper::Processor::Run(pass, [&rows](eMatchedIn kind, const std::string& name) {
        // The prefixes match those of the expected rows and keep kinds apart, so a row also proves
        // which collection the match was reported from.
        rows.push_back((kind == eMatchedIn::Trigger ? "t:" : kind == eMatchedIn::Waypoint ? "w:" : "f:") + name);
      }));
      EXPECT_EQ(rows, expected) << size[0] << " " << size[1] << " " << size[2];
      EXPECT_EQ(Saved(), savedAlone) << size[0] << " " << size[1] << " " << size[2];
      // The cases name the target somewhere, and a replace leaves it nowhere.
      EXPECT_EQ(rows.empty(), size[0] + size[1] + size[2] < 3) << size[0] << " " << size[1] << " " << size[2];
      EXPECT_EQ(Count(savedAlone, "\"target\"") == 0, request == OperationReplace || rows.empty());
    }
  }
}

TEST_F(SearchProcessor, RenamingACameraPathRewritesEveryReferenceWhileTheSceneRuns) {
  const int32_t state = Scene::Record().state;
  for (const bool running : {true, false}) {
    Empty();
    // Loading reads a cameras block too, and Empty does not cover the paths, so those of the first
    // round are removed before they are read again.
    Helper::Camera::Trajectories().Clear();
    MissionTests::LoadHelperBlock(
        "{cameras {intro {key000 {position 0 0 0} {look_at 0 0 0} {fov 57.3}}} {outro}}"
        "{functions {f {test_say {camera \"intro\"}} {test_say {camera \"outro\"}}}}"
        "{triggers {t {actions {test_say {camera \"Intro\"}}}}}"
        "{waypoints {\"1\" {position 5 5 0} {commands {if {condition {type test}} {test_say {camera \"intro\"}}}}}}");
    // The three are the references in the function, the trigger and the waypoint's nested if
    // block. The trigger's "Intro" counts as well, since it is saved in lower case.
    ASSERT_EQ(Count(Saved(), "\"intro\""), 3u) << Saved();  // the path itself is a bare name
    // Only a running scene has its references rewritten. In the loading state the path is renamed
    // all the same, while the commands keep naming "intro".
    Scene::Record().state = running ? Scene::StateRunning : Scene::StateLoading;
    eRenamedEvents renamed;
    DDA::ePath path;
    path.Push("intro", -1);
    path.SetGroup(false);
    ASSERT_TRUE(DDA::RenameVectorItem(Helper::Camera::Trajectories(), path, "Opening", false));
    // The state is global, so it goes back directly after the rename, before the checks.
    Scene::Record().state = state;

    EXPECT_NE(Helper::Camera::Trajectories().Find(eTag("opening")), nullptr);
    const std::string saved = Saved();
    EXPECT_EQ(Count(saved, "\"opening\""), running ? 3u : 0u) << saved;
    EXPECT_EQ(Count(saved, "\"intro\""), running ? 0u : 3u) << saved;
    EXPECT_EQ(Count(saved, "\"outro\""), 1u) << saved;
    // One event per rename in both states: it does not depend on whether references were
    // rewritten.
    EXPECT_EQ(renamed.count, 1);
  }
  Helper::Camera::Trajectories().Clear();
}

TEST_F(SearchProcessor, ThePropertiesNameTheKindsAndEditTheChosenKindsValue) {
  EXPECT_EQ(AtomOfName("Camera"), AtomCamera);
  EXPECT_EQ(AtomOfName("choose..."), AtomNone);
  EXPECT_EQ(AtomOfName("unit"), AtomNone);
  EXPECT_STREQ(AtomName(AtomText), "text");

  // As the console edits them: by position among the names, and by text.
  eParams params;
  const auto set = [&params](const char* path, const auto& value, const std::type_info* type) {
    DDA::eValue packed;
    // A string literal arrives as a reference to an array, and decaying turns that into const
    // char*. Without it, strings would miss this branch and go to Set instead of being packed as
    // text with their type.
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, const char*>) {
      packed.PackStr(value, type);
    } else {
      packed.Set(value);
    }
    return DDA::Set(params, DDA::ePath(path), packed, type);
  };
  // The find entry edits the value of the kind chosen at that moment, so the kind has to be set
  // first; with none chosen the edit is refused.
  EXPECT_FALSE(set("atom/find", "camp", nullptr)) << "no kind, no value";
  ASSERT_TRUE(set("request", 1, nullptr));
  // The number is the position among the kind names: 3 selects the zone. The next two edits then
  // land in the zone values.
  ASSERT_TRUE(set("atom/", 3, nullptr));
  EXPECT_EQ(params.request, OperationReplace);
  EXPECT_EQ(params.atom, AtomZone);
  ASSERT_TRUE(set("atom/find", "Camp", &typeid(eTag)));
  ASSERT_TRUE(set("atom/replace with", "base", &typeid(eTag)));
  ASSERT_TRUE(set("process_terms", false, &typeid(bool)));
  EXPECT_EQ(params.find.zone, eTag("camp"));
  EXPECT_EQ(params.replaceWith.zone, eTag("base"));
  EXPECT_FALSE(params.processTerms);
  EXPECT_TRUE(params.IsValid());
  // A search has no replacement to edit.
  ASSERT_TRUE(set("request", 0, nullptr));
  // Back in a search, the replacement entry no longer takes edits, and the value set earlier stays
  // "base" instead of being cleared.
  EXPECT_FALSE(set("atom/replace with", "crest", &typeid(eTag)));
  EXPECT_EQ(params.replaceWith.zone, eTag("base"));
}

}  // namespace search_processor_tests
