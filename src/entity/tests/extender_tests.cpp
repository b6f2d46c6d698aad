/*
 * Checks how extenders are created, copied, saved, shared and sent events on game entities, using
 * small extender kinds defined here. Registrars make those kinds known by name before any test
 * runs, so an `{Extender "..."}` block in parsed text can create them. Tests build a description
 * with ParseGameEntity and then usually derive a scene entity from it with GameCopyOf. The kinds
 * append to one shared call log as they are attached or called, and tests compare that log with
 * the exact order they expect. The fixture empties the log before each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dda/handlers.h"
#include "entity/extenders/extender.h"
#include "entity/extenders/extenders.h"
#include "entity/game_entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/interaction_info.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

using EntityTests::GameCopyOf;
using EntityTests::ParseGameEntity;
using EntityTests::WrittenGame;

// Head of the keyword list that Height joins below. Read and Write push this same list around
// their work, and the id 1 given to Height is the one Write passes to OpenBlock.
eSDLKeyword* g_testPlotKeywords = nullptr;
const eSDLKeyword g_testPlotHeight(g_testPlotKeywords, "Height", 1);

// Every call an extender of the test kinds was made.
std::vector<std::string>& Calls() {
  // A function-local static is built on first use, so the log exists however early a kind is
  // created. It outlives the single test, which is why SetUp has to clear it.
  static std::vector<std::string> calls;
  return calls;
}

// A kind with keys of its own ("Height"), saved where it differs from the
// description's, that a scene entity may add.
class eTestPlot : public Entity::eExtender {
 public:
  eTestPlot() { Subscribe(2, true); }
  // Returning false is what lets a scene entity add this kind itself; eTestFixed leaves the base
  // answer in place and is refused there.
  bool IsFixed() const override { return false; }
  void OnAttach() override { Calls().push_back("attach " + GetName().GetText()); }
  void Read(int32_t phase, eSDLReader& reader) override {
    if (phase != PhaseBlock) return;
    reader.PushKeywordList(g_testPlotKeywords);
    // Without a key, as in `{Extender "plot"}`, the base resource reading takes over and height
    // keeps its value, 0 on a new object. The list is popped first, so pushes and pops stay
    // balanced on both paths.
    if (!reader.Peek(eSDLToken::Keyword)) {
      reader.PopKeywordList();
      eResource::Read(phase, reader);
      return;
    }
    (void)reader.GetKeywordId();
    // The keyword id is dropped because the pushed list declares Height alone; the number after it
    // is the value.
    height = reader.GetInt();
    reader.PopKeywordList();
  }
  // The reference is the description's extender to compare with. With 7 on both sides nothing is
  // written; with 5 against 7 the result is `{Height 5}`. A null reference, or one of another
  // kind, fails the cast, and the block is then written in full.
  void Write(eSDLWriter& writer, const Entity::eExtender* reference) override {
    const auto* other = dynamic_cast<const eTestPlot*>(reference);
    if (other && other->height == height) return;
    writer.PushKeywordList(g_testPlotKeywords);
    writer.OpenBlock(1);
    writer.Stream().WriteInt(height);
    writer << eSDLWriter::EndBlock;
    writer.PopKeywordList();
  }
  tRef<eResource> New() const override { return tRef<eResource>(new eTestPlot(), kAdoptRef); }
  // The base part is copied before height. The static_cast is unchecked, so the source must be an
  // eTestPlot too.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override {
    eExtender::CopyFrom(source, flags);
    height = static_cast<const eTestPlot&>(source).height;
    return this;
  }
  void HandleEvent(const Entity::eExtenderEvent& event) override {
    Calls().push_back("event " + std::to_string(event.kind));
  }
  void OnInteraction(int32_t handler, const Interaction::eInfo&) override {
    Calls().push_back("interaction " + std::to_string(handler));
  }

  int32_t height = 0;
};

// A kind only a description may add.
class eTestFixed : public Entity::eExtender {
 public:
  eTestFixed() { Subscribe(2, true); }
  tRef<eResource> New() const override { return tRef<eResource>(new eTestFixed(), kAdoptRef); }
};

// A kind whose one object every copy of the entity shares.
class eTestShared : public Entity::eExtender {
 public:
  eTestShared() { Subscribe(14, true); }
};

// A kind written through its reflected properties.
class eTestReflected : public Entity::eExtender {
 public:
  eTestReflected() {
    Subscribe(2, true);
    Subscribe(5, true);
  }
  // Binding level to a property name is enough for both reading and writing `{level 2}`, so this
  // kind has no Read or Write of its own. CopyFrom still has to carry the value by hand.
  void DDA_Handle() override { DDA::Parameter<int>("level", &level); }
  tRef<eResource> New() const override { return tRef<eResource>(new eTestReflected(), kAdoptRef); }
  eResource* CopyFrom(const eResource& source, uint32_t flags) override {
    eExtender::CopyFrom(source, flags);
    level = static_cast<const eTestReflected&>(source).level;
    return this;
  }

  int32_t level = 0;
};

// A kind that wants the quant event and, on its first, attaches a plot.
class eTestQuant : public Entity::eExtender {
 public:
  // Attaching the plot here changes the owner's extender list while an event is being sent, which
  // is the case under test. The FindExtender check makes later events attach nothing more, and the
  // owner check covers an extender that belongs to no entity.
  void HandleEvent(const Entity::eExtenderEvent& event) override {
    Calls().push_back("quant " + std::to_string(event.kind));
    if (GetOwner() && !GetOwner()->FindExtender(eTag("plot"))) GetOwner()->GetOrCreateExtender(eTag("plot"));
  }
};

// Each registrar ties a name to a factory during static initialisation. These names are the ones
// used in the parsed texts and in eTag lookups below.
const Entity::eExtenderRegistrar g_testPlotKind("plot", &Entity::MakeExtender<eTestPlot>);
const Entity::eExtenderRegistrar g_testFixedKind("test_fixed", &Entity::MakeExtender<eTestFixed>);
const Entity::eExtenderRegistrar g_testSharedKind("test_shared", &Entity::MakeExtender<eTestShared>);
const Entity::eExtenderRegistrar g_testReflectedKind("test_reflected", &Entity::MakeExtender<eTestReflected>);
const Entity::eExtenderRegistrar g_testQuantKind("test_quant", &Entity::MakeExtender<eTestQuant>);

// Entities whose props hold "hooked" get a plot without asking.
bool IsHooked(eGameEntity& entity) {
  // GetGeneric may give null, so it is tested before the props are searched.
  return entity.GetGeneric() && entity.GetGeneric()->props.Contains(eTag("hooked"));
}
const Entity::eAutoExtenderRegistrar g_testHook("plot", &IsHooked);

class Extenders : public testing::Test {
 protected:
  void SetUp() override { Calls().clear(); }

  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
};

// The text says "PLOT", yet the extender is found as "plot" and reports that name. The log holds a
// single attach, so parsing attached it once.
TEST_F(Extenders, KindsAreFoundWithoutRegardToCaseAndNamedInLowerCase) {
  const tRef<eGameEntity> entity = ParseGameEntity("{game_entity {Extender \"PLOT\" {Height 3}}}");
  auto* plot = dynamic_cast<eTestPlot*>(entity->FindExtender(eTag("plot")));
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(plot->GetName().GetText(), "plot");
  EXPECT_EQ(plot->height, 3);
  EXPECT_EQ(plot->GetOwner(), entity.Get());
  EXPECT_EQ(Calls(), std::vector<std::string>{"attach plot"});
  EXPECT_EQ(entity->GetExtenders().IndexOf(eTag("plot")), 0);
  EXPECT_EQ(entity->GetExtenders().IndexOf(eTag("test_fixed")), Entity::eExtenders::kNotFound);
  EXPECT_EQ(Entity::eExtender::Create(eTag("Test_Fixed"))->GetName().GetText(), "test_fixed");
  EXPECT_FALSE(Entity::eExtender::Create(eTag("nothing")));
  // In a description an unknown kind is fatal, whereas the scene entity in the next test only gets
  // a warning.
  EXPECT_EQ(CoreTests::FatalMessage([] { (void)ParseGameEntity("{game_entity {Extender \"nothing\"}}"); }),
            "Extender not found");
}

TEST_F(Extenders, ASceneEntityAddsOnlyKindsThatNeedNoDescriptionAndReadsOn) {
  CoreTests::eWarnings warnings;
  const tRef<eGameEntity> prototype = ParseGameEntity("{game_entity}");
  // Two refused blocks come before the accepted one, each with a Height key inside. Reading must
  // skip them whole, or the plot's 4 and the mass of 9 after them would be lost.
  const tRef<eGameEntity> entity = GameCopyOf(*prototype,
                                              "{Extender \"x\" {Height 2}} {Extender \"test_fixed\" {Height 1}}"
                                              " {Extender \"Plot\" {Height 4}} {Mass 9}");
  EXPECT_EQ(warnings.Count("Extender \"x\" not found"), 1u);
  EXPECT_EQ(warnings.Count("Fixed extender \"test_fixed\" missed in raw entity \"test\""), 1u);
  EXPECT_EQ(entity->GetOwnMass(), 9.0f);
  ASSERT_EQ(entity->GetExtenders().Size(), 1u);
  EXPECT_EQ(static_cast<eTestPlot*>(entity->FindExtender(eTag("plot")))->height, 4);
  // A fixed kind the description has is configured.
  const tRef<eGameEntity> fixed = ParseGameEntity("{game_entity {Extender \"test_fixed\"}}");
  EXPECT_EQ(GameCopyOf(*fixed, "{Extender \"test_fixed\"}")->GetExtenders().Size(), 1u);
  // The collector has been counting since the start of the test, so 1 here means the configured
  // fixed kind added no second warning.
  EXPECT_EQ(warnings.Count("missed in raw entity"), 1u);
}

TEST_F(Extenders, CopiesOwnTheirExtendersExceptSharedOnesAndEmptyEntitiesShareOneList) {
  const tRef<eGameEntity> plain = ParseGameEntity("{game_entity}");
  EXPECT_TRUE(plain->GetExtenders().IsSharedEmpty());
  const tRef<eGameEntity> prototype =
      ParseGameEntity("{game_entity {Extender \"plot\" {Height 7}} {Extender \"test_shared\"}}");
  EXPECT_FALSE(prototype->GetExtenders().IsSharedEmpty());
  EXPECT_EQ(Entity::eExtenders::Empty().Size(), 0u);
  const tRef<eGameEntity> first = GameCopyOf(*prototype);
  const tRef<eGameEntity> second = GameCopyOf(*prototype);
  const eTag plot("plot");
  const eTag shared("test_shared");
  EXPECT_NE(first->FindExtender(plot), second->FindExtender(plot));
  EXPECT_NE(first->FindExtender(plot), prototype->FindExtender(plot));
  EXPECT_EQ(first->FindExtender(plot)->GetOwner(), first.Get());
  EXPECT_EQ(static_cast<eTestPlot*>(second->FindExtender(plot))->height, 7);
  EXPECT_EQ(first->FindExtender(shared), prototype->FindExtender(shared));
  EXPECT_EQ(second->FindExtender(shared), prototype->FindExtender(shared));
  // Copying does not hand over a shared extender: its owner stays the description's entity even
  // when it is reached through a copy.
  EXPECT_EQ(first->FindExtender(shared)->GetOwner(), prototype.Get());
  // The prototype, first and second each hold one reference to the same object, which makes 3.
  EXPECT_EQ(first->FindExtender(shared)->RefCount(), 3);
}

TEST_F(Extenders, AnExtenderEqualToItsDescriptionsLeavesNoBlock) {
  const tRef<eGameEntity> prototype =
      ParseGameEntity("{game_entity {Extender \"plot\" {Height 7}} {Extender \"test_reflected\" {level 2}}}");
  const tRef<eGameEntity> entity = GameCopyOf(*prototype);
  const std::string same = WrittenGame(*entity, *prototype);
  EXPECT_EQ(same.find("{Extender \"plot\""), std::string::npos) << same;
  // A reflected kind writes its saved properties whatever the description.
  EXPECT_NE(same.find("{Extender \"test_reflected\"\r\n\t{level 2}\r\n}"), std::string::npos) << same;

  static_cast<eTestPlot*>(entity->FindExtender(eTag("plot")))->height = 5;
  static_cast<eTestReflected*>(entity->FindExtender(eTag("test_reflected")))->level = 6;
  const std::string changed = WrittenGame(*entity, *prototype);
  EXPECT_NE(changed.find("{Extender \"plot\" {Height 5}}"), std::string::npos) << changed;
  // The written text is read back over the same description. Both values must return, and writing
  // again must give identical text, so saving loses nothing and adds nothing.
  const tRef<eGameEntity> again = GameCopyOf(*prototype, changed);
  EXPECT_EQ(static_cast<eTestPlot*>(again->FindExtender(eTag("plot")))->height, 5);
  EXPECT_EQ(static_cast<eTestReflected*>(again->FindExtender(eTag("test_reflected")))->level, 6);
  EXPECT_EQ(WrittenGame(*again, *prototype), changed);
}

TEST_F(Extenders, TheQuantBitOfTheLastExtenderDecidesWhetherAnIdleEntityIsQuantable) {
  // The description already brings one extender, so the test_quant added later stands last in the
  // list.
  const tRef<eGameEntity> prototype = ParseGameEntity("{game_entity {Extender \"test_shared\"}}");
  const tRef<eGameEntity> entity = GameCopyOf(*prototype);
  entity->Spawn();
  EXPECT_FALSE(entity->HasState(eEntity::StateQuantable));
  EXPECT_TRUE(entity->HasFlag(eGameEntity::FlagResting));
  Entity::eExtender* extender = entity->GetOrCreateExtender(eTag("test_quant"));
  extender->SetQuantable(true);
  EXPECT_TRUE(entity->HasState(eEntity::StateQuantable));
  EXPECT_TRUE(entity->GetExtenders().Wants(Entity::eExtender::EventQuant));
  const Vec3 there(50, 0, 0);
  // Moving wakes the resting entity. That gives the step below something to show: clearing the
  // quant bit must both end the quantable state and put the entity back to rest.
  entity->MoveTo(&there, nullptr);
  EXPECT_FALSE(entity->HasFlag(eGameEntity::FlagResting));
  extender->SetQuantable(false);
  EXPECT_FALSE(entity->HasState(eEntity::StateQuantable));
  EXPECT_TRUE(entity->HasFlag(eGameEntity::FlagResting));  // off the list, it rests at once
  // Without an owner only the bit changes.
  const tRef<Entity::eExtender> loose = Entity::eExtender::Create(eTag("test_quant"));
  loose->SetQuantable(true);
  EXPECT_TRUE(loose->HasMaskBit(Entity::eExtender::EventQuant));
}

TEST_F(Extenders, EventsReachTheirSubscribersAndOnesAttachedMeanwhileTheNextEvent) {
  const tRef<eGameEntity> entity = GameCopyOf(*ParseGameEntity("{game_entity}"));
  // eTestQuant subscribes to nothing by itself, so the test asks for the event on its behalf.
  entity->GetOrCreateExtender(eTag("test_quant"))->Subscribe(Entity::eExtender::EventQuant, true);
  Calls().clear();
  entity->SendExtenderEvent(Entity::eExtender::EventQuant);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"quant 11", "attach plot"}));
  // The plot's constructor does not ask for the quant event, so it is subscribed here before the
  // second send. It then logs "event 11" after "quant 11", in list order, and no second attach
  // appears.
  entity->FindExtender(eTag("plot"))->Subscribe(Entity::eExtender::EventQuant, true);
  Calls().clear();
  entity->SendExtenderEvent(Entity::eExtender::EventQuant);
  entity->SendExtenderEvent(Entity::eExtender::EventDraw);  // nobody asked
  EXPECT_EQ(Calls(), (std::vector<std::string>{"quant 11", "event 11"}));
}

TEST_F(Extenders, AnInteractionBindingOutsideTheListIsWarnedAboutAndCallsNothing) {
  CoreTests::eWarnings warnings;
  const tRef<eGameEntity> entity = GameCopyOf(*ParseGameEntity("{game_entity {Extender \"plot\"}}"));
  const Interaction::eInfo info(entity.Get());
  // Drops the attach entries logged while the entity was built, leaving only the bindings' calls.
  Calls().clear();
  // The plot is the one extender, so index 0 is valid, 1 is just past the end and -1 lies below
  // the start. The handler number 7 reaches the extender unchanged.
  entity->RunExtenderBinding(0, 7, info);
  entity->RunExtenderBinding(1, 7, info);
  entity->RunExtenderBinding(-1, 7, info);
  EXPECT_EQ(Calls(), std::vector<std::string>{"interaction 7"});
  EXPECT_EQ(warnings.Count("Extender binding 1 out of range in test{0xffff}"), 1u);
  EXPECT_EQ(warnings.Count("Extender binding -1 out of range"), 1u);
}

TEST_F(Extenders, AHookGivesItsKindAtTheEndOfEveryBlockOnceOnly) {
  const tRef<eGameEntity> hooked = ParseGameEntity("{game_entity {Props \"hooked\"}}");
  ASSERT_NE(hooked->FindExtender(eTag("plot")), nullptr);
  const tRef<eGameEntity> copy = GameCopyOf(*hooked, "{Mass 2}");
  EXPECT_EQ(copy->GetExtenders().Size(), 1u);
  // Here the block names the plot itself and also holds the prop. The hook finds the kind present
  // and adds none, just as for the copy above, which already had it from its description.
  EXPECT_EQ(ParseGameEntity("{game_entity {Extender \"plot\" {Height 2}} {Props \"hooked\"}}")->GetExtenders().Size(),
            1u);
  EXPECT_EQ(ParseGameEntity("{game_entity}")->FindExtender(eTag("plot")), nullptr);
}

}  // namespace
