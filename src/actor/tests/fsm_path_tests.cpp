// The path search: the shortest path wins, of equally short ones the one
// through the later-added exit, and no path passes a disabled state or a
// state whose conditions exclude the name (the origin may be disabled).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/fsm.h"
#include "actor/tests/fake_world.h"
#include "actor/tests/fsm_test_support.h"

namespace FsmPathTests {

namespace {

// From "o" to the name "goal" over two ways, "a" and "b", each one step
// before "t" (the goal) unless a case says otherwise; the subset "s"
// disables the states tagged "off".
std::string Definition(const std::string& states) {
  return "{actor {Fsm " + states + " {state \"t\" {tag \"goal\"}} {subset \"s\" {disable \"off\"}}}}";
}

TEST(FsmPath, TheShortestUsablePathWins) {
  const ActorTests::eFakeWorld world;
  struct eCase {
    const char* name;
    std::string states;
    bool subset;
    const char* from;
    bool found;
    const char* path;  // the states from the target back, the origin left out
  };
  const eCase cases[] = {
      {"the shorter way, although its exit came first",
       "{state \"o\" {to \"b\"} {to \"a\"}} {state \"a\" {to \"c\"}} {state \"c\" {to \"t\"}} {state \"b\" {to \"t\"}}",
       false, "o", true, "t b"},
      {"of two equal ways the later exit's",
       "{state \"o\" {to \"a\"} {to \"b\"}} {state \"a\" {to \"t\"}} {state \"b\" {to \"t\"}}", false, "o", true,
       "t b"},
      {"a disabled state is not passed",
       "{state \"o\" {to \"a\"} {to \"b\"}} {state \"a\" {to \"t\"}} {state \"b\" {tag \"off\"} {to \"t\"}}", true, "o",
       true, "t a"},
      {"the origin may be disabled",
       "{state \"o\" {tag \"off\"} {to \"a\"} {to \"b\"}} {state \"a\" {to \"t\"}} {state \"b\" {to \"t\"}}", true, "o",
       true, "t b"},
      {"conditions that exclude the name",
       "{state \"o\" {to \"a\"} {to \"b\"}} {state \"a\" {to \"t\"}} {state \"b\" {condition \"other\"} {to \"t\"}}",
       false, "o", true, "t a"},
      {"conditions that hold the name",
       "{state \"o\" {to \"a\"} {to \"b\"}} {state \"a\" {to \"t\"}} {state \"b\" {condition \"goal\"} {to \"t\"}}",
       false, "o", true, "t b"},
      {"the origin fulfils it", "{state \"o\" {to \"t\"}}", false, "t", true, ""},
      {"no way", "{state \"o\" {to \"a\"}} {state \"a\" {to \"o\"}}", false, "o", false, ""},
      {"the only way disabled", "{state \"o\" {to \"a\"}} {state \"a\" {tag \"off\"} {to \"t\"}}", true, "o", false,
       ""},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    const tRef<eActor> prototype = ActorTests::ReadDescription(Definition(c.states));
    Actor::eFsm& fsm = *prototype->GetFsm();
    if (c.subset) fsm.SelectSubset(eTag("s"));
    std::vector<int32_t> path{99};
    EXPECT_EQ(fsm.FindPath(fsm.FindState(eTag(c.from)), eTag("goal"), path), c.found);
    std::string names;
    for (const int32_t state : path) names += (names.empty() ? "" : " ") + fsm.StateNameAt(state).GetText();
    EXPECT_EQ(names, c.path);
  }
}

}  // namespace

}  // namespace FsmPathTests
