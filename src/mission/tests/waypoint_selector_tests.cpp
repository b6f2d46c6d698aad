/*
 * Checks how a waypoint selector is written as text, read back and resolved. A small owner packs
 * and unpacks the selector inside its own block, so the checks go through the same text form in
 * both directions. One test runs the "use current" switch through both defaults. The other turns
 * the selector between a squad and an actor and resolves it against a command context, with the
 * squad lookup bound to a function of the test's own.
 */
#include <gtest/gtest.h>

#include <string>

#include "dda/dispatcher.h"
#include "dda/server.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/command_context.h"
#include "mission/squad_services.h"
#include "mission/waypoints/waypoint_selector.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"

namespace {

using Helper::eWaypointSelector;

// An owner that holds the selector in its group "who", as the waypoint
// command and the "can move" term do.
struct eOwner : DDA::eServer {
  explicit eOwner(bool useCurrentDefault) { who.SetUseCurrentDefault(useCurrentDefault); }
  void DDA_Handle() override {
    if (DDA::BeginGroup("who")) {
      who.DDA_Handle();
      DDA::EndGroup();
    }
  }
  std::string Packed() {
    return IoTests::Written([this](eSDLWriter& writer) { DDA::Pack(*this, writer); });
  }
  void Unpacked(const std::string& text) {
    IoTests::eTextReader reader(text);
    DDA::Unpack(*this, *reader);
    reader->Close();
  }
  eWaypointSelector who;
};

TEST(WaypointSelector, TheSwitchIsWrittenOnlyAwayFromItsDefaultAndReadsBackEitherWay) {
  // The switch is named when its value differs from the owner's default: default off and switched
  // on gives {use_current}, default on and switched off gives {use_current 0}.
  const struct {
    bool byDefault;
    bool on;
    const char* packed;
  } cases[] = {
      {false, false, ""},
      {false, true, "{use_current}"},
      {true, true, ""},
      {true, false, "{use_current 0}"},
  };
  for (const auto& c : cases) {
    eOwner owner(c.byDefault);
    owner.who.SetUseCurrent(c.on);
    const std::string packed = owner.Packed();
    EXPECT_NE(packed.find(c.packed), std::string::npos) << packed;
    // An empty expected text is found in any string, so the check above proves nothing for those
    // rows; the key's absence is tested instead.
    if (c.packed[0] == '\0') {
      EXPECT_EQ(packed.find("use_current"), std::string::npos) << packed;
    }

    // The reading owner needs the writer's default, because an unwritten switch falls back to it.
    eOwner read(c.byDefault);
    read.Unpacked(packed);
    EXPECT_EQ(read.who.UseCurrent(), c.on) << packed;
    EXPECT_EQ(read.who.GetFlags(), owner.who.GetFlags()) << packed;
  }
  // The switch read whether or not it was written.
  eOwner written(true);
  written.Unpacked("{who {use_current}}");
  EXPECT_TRUE(written.who.UseCurrent());
  eOwner hidden(false);
  hidden.who.HideUseCurrent();
  hidden.who.SetUseCurrent(true);
  EXPECT_EQ(hidden.Packed().find("use_current"), std::string::npos);
}

TEST(WaypointSelector, ASquadIsNamedAndFoundOrWarnedAbout) {
  eOwner owner(false);
  owner.who.type = eWaypointSelector::TypeSquad;
  owner.who.squad = eTag("Alpha");
  const std::string packed = owner.Packed();
  eOwner read(false);
  read.Unpacked(packed);
  EXPECT_EQ(read.who.type, eWaypointSelector::TypeSquad) << packed;
  // "Alpha" went in, so tags compare without regard to case.
  EXPECT_EQ(read.who.squad, eTag("alpha")) << packed;

  EXPECT_EQ(owner.who.GetText(), "{alpha}");
  owner.who.SetUseCurrent(true);
  EXPECT_EQ(owner.who.GetText(), "{C}");
  owner.who.type = eWaypointSelector::TypeActor;
  EXPECT_EQ(owner.who.GetText(), "[C]");
  owner.who.type = eWaypointSelector::TypeSquad;

  // With "use_current" the context's squad; else the squad of the name.
  auto* current = reinterpret_cast<Actor::eSquad*>(0x10);
  // The two made-up addresses are only compared here, so no real squads are needed.
  auto* named = reinterpret_cast<Actor::eSquad*>(0x20);
  Helper::SquadCalls().findSquad.Bind([named](const eTag& name) { return name == eTag("alpha") ? named : nullptr; });
  Helper::eCommandContext context;
  context.squad = current;
  EXPECT_EQ(owner.who.Resolve(context).squad, current);
  owner.who.SetUseCurrent(false);
  EXPECT_EQ(owner.who.Resolve(context).squad, named);

  const CoreTests::eFreshLog log;
  owner.who.squad = eTag("bravo");
  EXPECT_EQ(owner.who.Resolve(context).squad, nullptr);
  EXPECT_NE(log.Content().find("Squad \"bravo\" not found"), std::string::npos);
  // The call table is shared, so the lookup is taken off again before it can answer for another
  // test.
  Helper::SquadCalls().findSquad.Unbind();

  // Actors: the context's unit with "use_current".
  owner.who.type = eWaypointSelector::TypeActor;
  owner.who.SetUseCurrent(true);
  context.actor = reinterpret_cast<eActor*>(0x30);
  EXPECT_EQ(owner.who.Resolve(context).actors, std::vector<eActor*>{context.actor});
}

}  // namespace
