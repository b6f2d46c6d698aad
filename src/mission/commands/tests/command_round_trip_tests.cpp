// Every command's parameters through the mission file: what a new command
// writes, every parameter away from its default written, read and written
// again unchanged, and the parameters a command declares only in some of its
// states.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "dda/function.h"
#include "dda/handlers.h"
#include "dda/path.h"
#include "dda/request.h"
#include "mission/commands/commands.h"
#include "mission/commands/tests/command_test_support.h"
#include "mission/commands/tests/every_parameter_texts.h"

namespace CommandRoundTripTests {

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
  ASSERT_EQ(CommandTests::EveryParameterSet().size(), 55u);
  for (const auto& [name, text] : CommandTests::EveryParameterSet()) {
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

// The texts of the round trip and of the level fixture leave no parameter
// at its default (the listing walks the command's groups too).
TEST(CommandRoundTrip, TheTextsSetEveryParameterTheirCommandDeclares) {
  for (const auto& [name, text] : CommandTests::EveryParameterSet()) {
    auto block = CommandTests::ReadBlock(text);
    DDA::eListing listing;
    {
      DDA::eRequest request;
      request.mode = DDA::eRequest::List;
      request.listing = &listing;
      CommandTests::CommandAt(*block, 0).DDA_Handle();
    }
    for (const DDA::eListEntry& entry : listing) {
      // With "attack" set, "actor_fire" declares only the parameters of
      // that attack: the table of declarations by state shows it.
      if (name == "actor_fire" && entry.path.ToString() == "attack") continue;
      EXPECT_TRUE(entry.value.hints.IsWritten()) << name << " " << entry.path.ToString();
    }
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
      {"{inventory {action take} {item \"a\"} {amount 3} {entity {source waypoint}}}", "{inventory {item \"a\"}}"},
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
  // "squad", every operation: only those that select keep their selector.
  const struct {
    const char* operation;
    bool selects;
  } operations[] = {{"assign", true},          {"add", true},        {"dismiss", false},   {"commander_set", true},
                    {"commander_drop", false}, {"drop_task", false}, {"drop_name", false}, {"return_to_user", true},
                    {"exclude", true}};
  for (const auto& o : operations) {
    auto block =
        CommandTests::ReadBlock(std::string("{squad {operation ") + o.operation + "} {selector {source waypoint}}}");
    const std::string written = CommandTests::WrittenBlock(*block);
    EXPECT_EQ(written.find("{selector") != std::string::npos, o.selects) << o.operation << written;
  }
}

}  // namespace CommandRoundTripTests
