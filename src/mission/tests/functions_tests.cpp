/*
 * Checks that named functions are read from a text block, saved, called and searched. The tests
 * fill the one global list behind Functions(), and the fixture empties it afterwards so that none
 * sees another's functions. A call starts a thread that moves on only as RunQuant passes time, and
 * the test commands leave their value, time and context in CommandLog(), where the outcome is
 * read. A search reports its walk to a recording visitor instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/eventable.h"
#include "mission/helper_block.h"
#include "mission/helpers.h"
#include "mission/search.h"
#include "mission/tests/mission_test_commands.h"
#include "mission/threads/functions.h"
#include "mission/threads/thread_statements.h"
#include "testsupport/io/text_data.h"

namespace functions_tests {

using Helper::Functions;
using MissionTests::CommandLog;
using MissionTests::RunQuant;

class NamedFunctions : public testing::Test {
 protected:
  // A destructor's body runs before the members are destroyed, so the functions and the commands
  // in their code go while commands_ still exists.
  ~NamedFunctions() override { Functions().Clear(); }

  static void Read(const std::string& text) {
    IoTests::eTextReader reader(text);
    Helper::Load(*reader);
  }
  static std::string Saved() {
    return IoTests::Written([](eSDLWriter& writer) { Helper::Save(writer, Helper::kPartMission); });
  }

  MissionTests::eTestCommands commands_;
};

TEST_F(NamedFunctions, TheFunctionsBlockHoldsEachFunctionsStatementsUnderItsName) {
  const std::string text =
      "{functions\r\n"
      "\t{patrol\r\n"
      "\t\t{delay\r\n"
      "\t\t\t{time 2}\r\n"
      "\t\t}\r\n"
      "\t\t{test_log\r\n"
      "\t\t\t{value 1}\r\n"
      "\t\t}\r\n"
      "\t}\r\n"
      "\t{\"Guard Post\"\r\n"
      "\t\t{test_entity\r\n"
      "\t\t\t{value 0}\r\n"
      "\t\t}\r\n"
      "\t}\r\n"
      "}\r\n";
  Read(text);
  ASSERT_EQ(Functions().size(), 2u);
  // The empty blocks dropped before it (tasks, cameras, vars) leave their
  // line break.
  EXPECT_EQ(Saved(), "\r\n" + std::string(text).replace(text.find("Guard Post"), 10, "guard post"));
  // Names are kept in lower case and looked up without regard to case, so this finds the function
  // read as "Guard Post".
  Helper::C_Function* guard = Functions().Find(eTag("GUARD post"));
  ASSERT_NE(guard, nullptr);
  std::string description;
  guard->GetCode().GetDescription(description);
  EXPECT_EQ(description, "function guard post()");
  // Commands made in a function's code have the function placement.
  auto* command = static_cast<Helper::Thread::eCommandWrapper*>(guard->GetCode().Item(0));
  EXPECT_EQ(command->GetCommand().GetFlags() & Helper::eCommand::kPlacementMask,
            2u << Helper::eCommand::kPlacementShift);

  // The list empties itself when the scene is gone.
  eEvent gone;
  gone.id = Helper::kEventWorldGone;
  // The event is broadcast rather than handed to the list, so this also shows that the list
  // listens by itself.
  eEvent::Send(gone);
  EXPECT_TRUE(Functions().empty());
  EXPECT_EQ(Saved(), "");
}

TEST_F(NamedFunctions, ACallRunsTheFirstFunctionOfTheNameAsAThreadOfTheCallersContext) {
  Read("{functions {f {test_log {value 1}} {delay {time 1}} {test_log {value 2}}}}");
  // A second function of the same name, as a rename can leave it.
  auto* second = static_cast<Helper::C_Function*>(Functions().CreateItem("g"));
  Functions().AppendItem(second);
  second->GetCode().Add("test_log");
  // A rename does not refuse a name already in use. "F" and "f" are the same name, and Find
  // returns the earlier item in the list.
  second->SetName("F");
  ASSERT_EQ(Functions().size(), 2u);
  EXPECT_EQ(Functions().Find(eTag("f")), Functions()[0]);
  EXPECT_EQ(Functions().Find(eTag("nosuch")), nullptr);

  Helper::eCommandContext caller;
  // A made-up address that serves as a marker: the test only compares it, to show that the
  // caller's trigger reaches the thread's commands.
  caller.trigger = reinterpret_cast<Helper::eTrigger*>(0x100);
  caller.code = &second->GetCode();  // replaced by the called function's code
  Functions().Find(eTag("f"))->Call(caller);
  // Twelve quants of 100 make 1200 ms, enough to pass the delay of 1 s, after which the second
  // value is logged at 1000.
  for (int i = 0; i < 12; ++i) RunQuant(100);
  ASSERT_EQ(CommandLog().size(), 2u);
  EXPECT_EQ(CommandLog()[0].value, 1);
  EXPECT_EQ(CommandLog()[1].value, 2);
  EXPECT_EQ(CommandLog()[1].time, 1000);
  EXPECT_EQ(CommandLog()[1].context.trigger, caller.trigger);
  EXPECT_EQ(CommandLog()[1].context.code, nullptr);

  // Renaming to the empty text leaves the function without a name.
  second->SetName("");
  EXPECT_TRUE(second->GetNameTag().IsEmpty());
}

// Records the contexts and command visits of a walk.
class eFunctionSearch : public Helper::eSearch {
 public:
  void VisitCommand(std::string_view name) override { visits.push_back(std::string(name)); }
  void PushContext(int32_t context) override { visits.push_back("push " + std::to_string(context)); }
  void PopContext() override { visits.push_back("pop"); }
  std::vector<std::string> visits;
};

TEST_F(NamedFunctions, ASearchWalksEveryFunctionsCodeInACommandContext) {
  Read("{functions {a {test_log}} {b {loop 1 {test_entity}}}}");
  eFunctionSearch search;
  Functions().Search(search);
  // Each function's code is enclosed by its own push and pop. The loop is visited before its body,
  // and the body adds no "(block)" of its own.
  EXPECT_EQ(search.visits, (std::vector<std::string>{"push 2", "(block)", "test_log", "pop", "push 2", "(block)",
                                                     "loop", "test_entity", "pop"}));
}

}  // namespace functions_tests
