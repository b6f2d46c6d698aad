// What commands report to the editor's search, and renames reaching them:
// the references each command visits, a renamed waypoint or camera path
// followed by every command naming it, texts found but never replaced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/eventable.h"
#include "dda/path.h"
#include "dda/vector_requests.h"
#include "io/sdl_writer.h"
#include "mission/commands/tests/command_test_support.h"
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

  std::vector<std::string> visits;

 private:
  void Add(const char* kind, const std::string& name) {
    if (!name.empty()) visits.push_back(std::string(kind) + " " + name);
  }
};

class CommandReferences : public testing::Test {
 protected:
  void SetUp() override { Empty(); }
  void TearDown() override { Empty(); }
  static void Empty() {
    Helper::Triggers().Clear();
    Helper::eWaypoints::Instance().Clear();
    Helper::Functions().Clear();
    Helper::Tasks().Clear();
    Helper::Camera::Trajectories().Clear();
  }
  static std::vector<std::string> Visits(const std::string& command) {
    auto block = CommandTests::ReadBlock(command);
    eRecordingSearch search;
    CommandTests::CommandAt(*block, 0).Search(search);
    return search.visits;
  }
  static std::string Saved() {
    return IoTests::Written([](eSDLWriter& writer) { Helper::Save(writer, Helper::kPartMission); });
  }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }
};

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
  for (const auto& c : cases) EXPECT_EQ(Visits(c.command), c.visits) << c.command;
}

TEST_F(CommandReferences, ATaskIsReportedWithItsDescriptionOnlyWhenItExists) {
  EXPECT_EQ(Visits("{task {name \"hold\"}}"), (std::vector<std::string>{"command task"}));
  MissionTests::LoadHelperBlock("{tasks {hold {desc \"tasks/hold\"}}}");
  EXPECT_EQ(Visits("{task {name \"hold\"}}"),
            (std::vector<std::string>{"command task", "text hold", "text tasks/hold"}));
}

TEST_F(CommandReferences, ARenamedWaypointIsFollowedByEveryCommandThatNamesOne) {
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
  for (const char* command : commands) actions += command;
  MissionTests::LoadHelperBlock("{triggers {t {actions " + actions + "}}}");
  ASSERT_EQ(Count(Saved(), "\"w1\""), 11u) << Saved();
  eParams params;
  params.request = OperationReplace;
  params.atom = AtomWaypoint;
  params.find.waypoint = eTag("w1");
  params.replaceWith.waypoint = eTag("w2");
  ASSERT_TRUE(Helper::Processor::Run(params));
  const std::string saved = Saved();
  EXPECT_EQ(Count(saved, "\"w1\""), 0u) << saved;
  EXPECT_EQ(Count(saved, "\"w2\""), 11u) << saved;
}

// Counts the renamed events.
class eRenamedEvents : public eEventable {
 public:
  eRenamedEvents() { Subscribe(kEventRenamed); }
  void HandleEvent(eEvent& event) override { count += event.id == kEventRenamed; }
  int count = 0;
};

TEST_F(CommandReferences, ARenamedCameraPathIsFollowedByTheScenarioThatPlaysIt) {
  MissionTests::LoadHelperBlock(
      "{cameras {intro {key000 {position 0 0 0} {look_at 0 0 0} {fov 57.3}}}}"
      "{triggers {t {actions {scenario {camera {name \"intro\"}}}}}}");
  const int32_t state = Scene::Record().state;
  Scene::Record().state = Scene::StateRunning;
  eRenamedEvents renamed;
  DDA::ePath path;
  path.Push("intro", -1);
  path.SetGroup(false);
  ASSERT_TRUE(DDA::RenameVectorItem(Helper::Camera::Trajectories(), path, "Opening", false));
  Scene::Record().state = state;
  const std::string saved = Saved();
  EXPECT_EQ(Count(saved, "{name opening}"), 1u) << saved;
  EXPECT_EQ(Count(saved, "intro"), 0u) << saved;
  EXPECT_EQ(renamed.count, 1);
}

TEST_F(CommandReferences, AScenarioTextIsFoundButNeverReplaced) {
  MissionTests::LoadHelperBlock("{triggers {t {actions {scenario {message {text \"mission/m1/intro\"}}}}}}");
  Helper::eTrigger& trigger = **Helper::Triggers().begin();
  eParams search;
  search.atom = AtomText;
  search.find.text = "mission/m1/intro";
  trigger.Search(search);
  EXPECT_TRUE(search.IsFound());

  CoreTests::eWarnings warnings;
  eParams replace;
  replace.request = OperationReplace;
  replace.atom = AtomText;
  replace.find.text = "mission/m1/intro";
  replace.replaceWith.text = "mission/m1/outro";
  trigger.Search(replace);
  EXPECT_EQ(warnings.Count("Replacing text failed: not supported"), 1u);
  EXPECT_EQ(Count(Saved(), "\"mission/m1/intro\""), 1u);
}

}  // namespace CommandReferencesTests
