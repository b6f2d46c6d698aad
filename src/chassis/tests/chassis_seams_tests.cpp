// What the libraries below ask of an actor's chassis through their groups,
// as a real chassis answers it: one table over the built seams (each row
// the caller's question and what the chassis then holds), the segments of
// the editors' route preview, and the stand-in report without these
// groups' entries.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "chassis/chassis_base.h"
#include "chassis/tests/chassis_world.h"
#include "core/quant_control.h"
#include "core/service.h"
#include "editor/services.h"
#include "entity/files/descriptions.h"
#include "entity/placement/placement_services.h"
#include "entity/services.h"
#include "geometry/interaction_info.h"
#include "interaction/action.h"
#include "items/operations/operation_human.h"
#include "items/services.h"
#include "mission/commands/services.h"
#include "mission/selection/selection_filter.h"
#include "mission/unit_services.h"
#include "pather/locomotion_path.h"
#include "pather/path_buffer.h"
#include "pather/trajectory.h"
#include "rules/conditions/condition_registry.h"
#include "rules/services.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"

namespace ChassisSeamsTests {

namespace {

using Actor::eChassis;

// A chassis kind whose answers the test sets and whose setters keep what
// they are given.
class eSeamChassis : public eChassis {
 public:
  // The defaults describe a chassis that accepts all points, stands upright and is still. A row of
  // the table changes only the switches it asks about and can rely on the others holding these
  // values.
  bool placeAllowed = true;
  bool swimming = false;
  bool flying = false;
  bool moving = false;
  bool upright = true;
  float maxSpeed = 0.0f;
  float turnRate = 0.0f;
  // Codes in order of arrival, without the two payload arguments. A comparison with the whole
  // vector therefore also catches an event delivered twice.
  std::vector<int32_t> events;
  // Counts the RefreshSpeed calls, so a test can tell a change that was applied from one that was
  // skipped as unchanged.
  int32_t refreshes = 0;

  // Gives a chassis with the default switches, not a copy of this one's answers.
  tRef<eChassis> CreateNew() const override { return tRef<eChassis>(new eSeamChassis(), kAdoptRef); }
  bool IsPlaceAllowed(const Vec3&) const override { return placeAllowed; }
  bool IsSwimming() const override { return swimming; }
  bool IsFlying() const override { return flying; }
  bool IsMoving() const override { return moving; }
  bool IsUpright() const override { return upright; }
  float GetMaxSpeed() const override { return maxSpeed; }
  float GetTurnRate() const override { return turnRate; }
  // Writes the field GetMaxSpeed answers from, so a value set through a group can be read back
  // exactly. The setters below store just as plainly into the base's fields, with no clamping and
  // no reaction to the change.
  void SetMaxSpeed(float speed) override { maxSpeed = speed; }
  void SetMovementSpeed(float speed) override { movementSpeed_ = speed; }
  void SetMovementMode(int32_t mode) override { movementMode_ = mode; }
  void SetMovementType(int32_t type) override { movementType_ = type; }
  void SetMovementModeLimit(int32_t limit) override { modeLimit_ = limit; }
  void RefreshSpeed() override { ++refreshes; }
  void OnEvent(int32_t code, intptr_t, intptr_t) override { events.push_back(code); }
  // From the start: a line 100 units along x, a joint (a line of length
  // 0), a quarter circle of radius 40 to the left, a Hermite curve to
  // (200, 140) and a line to the goal.
  void CreateLocomotionPath(const Pather::ePathBuffer& points, Locomotion::ePath& path, bool) override {
    // The buffer runs from goal to start: the last point is where the path begins and the first is
    // where it ends.
    const Vec3& start = points.points.back();
    const Vec3& goal = points.points.front();
    const Vec2 a(start.x, start.y);
    const Vec2 b(a.x + 100.0f, a.y);
    path.AddLine(0, a, b);
    // Starts and ends at b, so it adds no length to the path. The preview test expects it back as
    // a segment with marker 1.
    path.Append(Locomotion::eTask(std::make_unique<Trajectory::eLine>(b, b), 0));
    const Vec2 c(b.x + 40.0f, b.y + 40.0f);
    // The centre lies 40 units above b and c lies 40 units to its right, so the arc turns a
    // quarter to the left. From a start at (0, 0) it runs from (100, 0) to (140, 40) about (100,
    // 40).
    path.AddArc(0, b, c, Vec2(b.x, b.y + 40.0f), 40.0f, true);
    const Vec2 d(c.x + 60.0f, c.y + 100.0f);
    // The curve itself runs from c to d. The outer two points lie below c and to the right of d,
    // in line with the arc's upward end and, for a goal level with d, with the last line.
    path.Append(Locomotion::eTask(
        std::make_unique<Trajectory::eHermite>(Vec2(c.x, c.y - 40.0f), c, d, Vec2(d.x + 60.0f, d.y), 1.0f, 1.0f), 0));
    path.AddLine(0, d, Vec2(goal.x, goal.y));
  }
};

// The entities' test base unbinds the entities' groups when a test of the
// shared world ends, so each test here first puts back what the library
// had bound to the entries it asks through before the first test ran (each
// kept as a call that restores it).
using eKeptBinding = std::function<void()>;

// Remembers what the entry is bound to at the moment of the call, so it must run before a test can
// unbind the entry.
template <class Signature>
void Keep(std::vector<eKeptBinding>& kept, Core::tService<Signature>& entry) {
  const auto* bound = entry.Current();
  // The entry is captured by reference and has to outlive the list. The binding is captured by
  // value, because the local pointer is gone once Keep returns.
  kept.emplace_back([&entry, bound] { entry.Restore(bound); });
}

// A static inside the function is built on first use, so the environment and the tests share one
// list whatever the order of static initialisation.
std::vector<eKeptBinding>& KeptBindings() {
  static std::vector<eKeptBinding> kept;
  return kept;
}

class eKeepBindings : public testing::Environment {
 public:
  // googletest runs an environment's SetUp before the first test and before any fixture's SetUp,
  // while the entries still hold the library's own bindings.
  void SetUp() override {
    std::vector<eKeptBinding>& kept = KeptBindings();
    Entity::eActorCalls& entities = Entity::ActorCalls();
    Keep(kept, entities.getChassisFlags);
    Keep(kept, entities.sendChassisEvent);
    Keep(kept, entities.acceptsPoint);
    Keep(kept, entities.refusesFalldown);
    Keep(kept, entities.markChassisBlocked);
    Entity::eChassisCalls& walk = Entity::ChassisCalls();
    Keep(kept, walk.isMoving);
    Keep(kept, walk.stop);
    Keep(kept, walk.getSpeed);
    Keep(kept, walk.getDirection);
    Keep(kept, walk.setDirection);
    Keep(kept, walk.getTurnRate);
    Keep(kept, walk.canBoard);
    Keep(kept, walk.getMode);
  }
};

// The initialiser registers the environment before main runs the tests. googletest takes ownership
// of the object, so it must not be deleted here.
const testing::Environment* const g_keepBindings = testing::AddGlobalTestEnvironment(new eKeepBindings);

// Can be called any number of times, since each kept call puts back the same remembered binding.
// The list is not emptied by it.
void RestoreBindings() {
  for (const eKeptBinding& restore : KeptBindings()) restore();
}

class ChassisSeams : public ChassisTests::ChassisWorld {
 protected:
  void SetUp() override {
    ChassisWorld::SetUp();
    // Comes after the base SetUp and before the first spawn, so the actors are made and questioned
    // with the entries already bound again.
    RestoreBindings();
    DescribeActor("seam_unit", "");
    Describe();
    actor_ = SpawnActor("seam_unit");
    // Of the same description as the first actor, so the two differ in the chassis alone and a
    // different answer can be put down to it.
    bare_ = SpawnActor("seam_unit");
    // Fresh dereferences the actor, so a failed spawn has to stop here. TearDown still runs after
    // such a stop.
    ASSERT_TRUE(actor_ && bare_);
    bare_->SetChassis(tRef<eResource>());
    Fresh();
  }
  void TearDown() override {
    // The chassis are dropped while the world still stands. Either pointer may be null here if
    // SetUp stopped early.
    for (eActor* actor : {actor_, bare_}) {
      if (actor) actor->SetChassis(tRef<eResource>());
    }
    ChassisWorld::TearDown();
  }
  // The actor gets a new chassis of the seam kind, facing along x.
  void Fresh() {
    // A new object, not a reset one: flags, command bits, recorded events and counts from the row
    // before cannot leak into the next.
    chassis_ = tRef<eSeamChassis>(new eSeamChassis(), kAdoptRef);
    chassis_->SetKindTag(eTag("foot"));
    chassis_->SetOwner(actor_);
    // The fixture and the actor both hold a reference to the same object, so a test can change a
    // switch through chassis_ and see the actor's answers follow.
    actor_->SetChassis(tRef<eResource>(chassis_.Get()));
    Mat34& world = actor_->WorldMatrix();
    const Vec3 at = world.T;
    // Only the position is kept. The walker row turns its owner to face along -x, and without this
    // reset the rows after it would start with that rotation.
    world = Mat34::Identity;
    world.T = at;
  }

  // Held for the whole test, because the collider row changes the step of the global quant
  // control.
  CoreTests::eQuantControlState quant_;
  eActor* actor_ = nullptr;
  tRef<eSeamChassis> chassis_;
  // An actor without a chassis of its own.
  eActor* bare_ = nullptr;
};

bool Condition(const std::string& text, eGameEntity* actor) {
  IoTests::eTextReader reader(text);
  std::unique_ptr<Interaction::eCondition> condition = Interaction::FindCondition(*reader);
  if (!condition) {
    // ADD_FAILURE is used because a fatal assertion cannot stand in a function that returns a
    // value. It fails the test even where the caller expects false, so a misspelt condition cannot
    // pass as an unmet one.
    ADD_FAILURE() << "no condition " << text;
    return false;
  }
  return condition->Check(Interaction::eInfo(actor));
}

// The text may hold several braced actions. They are parsed into one complex action and executed
// with the actor as the subject.
void Act(const std::string& text, eGameEntity* actor) {
  IoTests::eTextReader reader(text);
  Interaction::eComplexAction actions;
  actions.Parse(*reader);
  reader->Close();
  Interaction::eInfo info(actor);
  actions.Execute(info);
}

// Points compared within a hundredth of a thousandth of a unit.
testing::AssertionResult Near(const Vec3& got, const Vec3& wanted) {
  // The tolerance applies to each axis separately, not to the distance. A NaN coordinate fails its
  // comparison and so counts as not near.
  if (std::fabs(got.x - wanted.x) <= 1e-5f && std::fabs(got.y - wanted.y) <= 1e-5f &&
      std::fabs(got.z - wanted.z) <= 1e-5f) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ") is not (" << wanted.x
                                     << ", " << wanted.y << ", " << wanted.z << ")";
}

// The inventory operations' question, as an operation of the owner asks.
class eSwimProbe : public Inventory::eOperationOwner {
 public:
  using eOperationOwner::IsSwimming;
};

TEST_F(ChassisSeams, TheBuiltCallersReadAndChangeARealChassis) {
  struct eRow {
    const char* seam;
    std::function<void(eSeamChassis& c)> check;
  };
  eActor* a = actor_;
  eActor* bare = bare_;
  const eRow rows[] = {
      {"a collider block sets bit 9 and the blocked timer counts",
       [&](eSeamChassis& c) {
         // With 300 ms a quant, the pressing adds up to 300, 600, 900 and 1200 ms. The limit of
         // 1000 ms is first passed on the fourth pass, where quant is 3.
         Core::GetQuantControl().SetQuantStep(300);
         bool fired = false;
         for (int quant = 0; quant < 4; ++quant) {
           Entity::ActorCalls().markChassisBlocked(a);
           EXPECT_TRUE(c.HasFlag(eChassis::FlagPushBlocked));
           fired = c.UpdateBlockedTimer();
           EXPECT_EQ(fired, quant == 3) << quant;
         }
         EXPECT_TRUE(fired) << "over 1000 ms of pressing";
         Entity::ActorCalls().markChassisBlocked(bare);  // nothing to mark
       }},
      {"the friendly pass reads bit 4 as direct control",
       [&](eSeamChassis& c) {
         // Bit 4 of the answer comes from the command bits and not from a chassis flag: setting
         // CommandDirect alone raises it.
         EXPECT_EQ(Entity::ActorCalls().getChassisFlags(a) & 0x10u, 0u);
         c.SetCommandBits(eChassis::CommandDirect);
         EXPECT_NE(Entity::ActorCalls().getChassisFlags(a) & 0x10u, 0u);
         // The commands are cleared first, so the whole word can be compared with the one flag and
         // a stray bit would show.
         c.SetCommandBits(0);
         c.SetFlag(eChassis::FlagDisableForward, true);
         EXPECT_EQ(Entity::ActorCalls().getChassisFlags(a), uint32_t{eChassis::FlagDisableForward});
         EXPECT_EQ(Entity::ActorCalls().getChassisFlags(bare), 0u);
       }},
      {"event 37 reaches OnEvent",
       [&](eSeamChassis& c) {
         Entity::ActorCalls().sendChassisEvent(a, 37);
         EXPECT_EQ(c.events, std::vector<int32_t>{37});
       }},
      {"the free-place search refuses a point the chassis refuses",
       [&](eSeamChassis& c) {
         EXPECT_TRUE(Entity::ActorCalls().acceptsPoint(a, Vec3(1.0f, 2.0f, 0.0f)));
         c.placeAllowed = false;
         EXPECT_FALSE(Entity::ActorCalls().acceptsPoint(a, Vec3(1.0f, 2.0f, 0.0f)));
         // With no chassis of its own the actor has nothing that could refuse the point, so the
         // answer is yes.
         EXPECT_TRUE(Entity::ActorCalls().acceptsPoint(bare, Vec3(1.0f, 2.0f, 0.0f)));
       }},
      {"a swimming or flying chassis refuses to fall",
       [&](eSeamChassis& c) {
         EXPECT_FALSE(Entity::ActorCalls().refusesFalldown(a));
         c.swimming = true;
         EXPECT_TRUE(Entity::ActorCalls().refusesFalldown(a));
         // Swimming is switched off before flying is switched on, so the second refusal can come
         // only from flying.
         c.swimming = false;
         c.flying = true;
         EXPECT_TRUE(Entity::ActorCalls().refusesFalldown(a));
         EXPECT_FALSE(Entity::ActorCalls().refusesFalldown(bare));
       }},
      {"a walker reads speed, heading and turn rate and turns the owner",
       [&](eSeamChassis& c) {
         Entity::eChassisCalls& walk = Entity::ChassisCalls();
         c.SetMovementSpeed(0.25f);
         c.turnRate = 0.003f;
         c.SetHeading(Vec2(0.0f, 1.0f));
         EXPECT_EQ(walk.getSpeed(a), 0.25f);
         EXPECT_EQ(walk.getTurnRate(a), 0.003f);
         EXPECT_TRUE(Near(walk.getDirection(a), Vec3(0.0f, 1.0f, 0.0f)));
         // The height is dropped and the rest brought to unit length: (-3, 0, 5) becomes the
         // heading (-1, 0).
         walk.setDirection(a, Vec3(-3.0f, 0.0f, 5.0f));
         EXPECT_TRUE(Near(Vec3(c.GetHeading().x, c.GetHeading().y, 0.0f), Vec3(-1.0f, 0.0f, 0.0f)));
         EXPECT_NEAR(a->GetWorldMatrix().R0.x, -1.0f, 1e-6f) << "the owner faces the heading";
         EXPECT_NEAR(a->GetWorldMatrix().R0.y, 0.0f, 1e-6f);
         EXPECT_TRUE(Near(walk.getDirection(bare), Vec3(1.0f, 0.0f, 0.0f)));
         // The answer is a huge rate, not 0, which would keep the walker from turning at all.
         EXPECT_GT(walk.getTurnRate(bare), 1e20f) << "no chassis of its own limits the walker's turn";
       }},
      {"a walker stops a moving chassis and a holder boards when upright",
       [&](eSeamChassis& c) {
         Entity::eChassisCalls& walk = Entity::ChassisCalls();
         c.moving = true;
         EXPECT_TRUE(walk.isMoving(a));
         c.SetCommandBits(eChassis::CommandForward | eChassis::CommandLeft);
         walk.stop(a);
         // Checks the command keys and not isMoving, because the moving switch is set by hand and
         // would stay true after the stop.
         EXPECT_EQ(c.GetCommandBits() & eChassis::CommandKeys, 0);
         EXPECT_TRUE(walk.canBoard(a));
         c.upright = false;
         EXPECT_FALSE(walk.canBoard(a));
         c.SetMovementType(1);
         EXPECT_EQ(walk.getMode(a), 1) << "crawling in shallow water";
       }},
      {"the selection filter's Moveable and ChassisWork read CanDrive and Broken",
       [&](eSeamChassis& c) {
         Helper::Selection::eSF_State moveable;
         moveable.Set(Helper::Selection::eSF_State::Moveable);
         Helper::Selection::eSF_State works;
         works.Set(Helper::Selection::eSF_State::ChassisWork);
         // Compared with the chassis's own answer, so the check holds whichever way CanDrive goes
         // here. The fixed expectation follows once the chassis is broken.
         EXPECT_EQ(moveable.Matches(a), c.CanDrive());
         EXPECT_FALSE(moveable.Matches(bare)) << "the shared chassis never drives";
         EXPECT_TRUE(works.Matches(a));
         c.SetFlag(eChassis::FlagBroken, true);
         EXPECT_FALSE(works.Matches(a));
         EXPECT_FALSE(moveable.Matches(a));
         EXPECT_TRUE(Helper::ChassisCalls().isBroken(a));
         // The value -1 means no chassis of its own and stays distinct from the real types, which
         // include 0.
         EXPECT_EQ(Helper::ChassisCalls().getMovementType(bare), -1);
       }},
      {"the rules' conditions read the movement type and the kind's name",
       [&](eSeamChassis& c) {
         EXPECT_FALSE(Condition("swimming", a));
         EXPECT_FALSE(Condition("lying", a));
         c.SetMovementType(3);
         EXPECT_TRUE(Condition("swimming", a));
         c.SetMovementType(1);
         EXPECT_TRUE(Condition("lying", a));
         // The kind was tagged "foot" in Fresh, so the match ignores the case of the letters.
         EXPECT_TRUE(Condition(R"(chassis "Foot")", a));
         EXPECT_FALSE(Condition(R"(chassis "wheel")", a));
         EXPECT_FALSE(Condition(R"(chassis "foot")", bare));
         EXPECT_EQ(Rules::ChassisCalls().getMovementType(bare), -1);
       }},
      {"the rules' words set the limit, the type and the broken mark of a working chassis",
       [&](eSeamChassis& c) {
         ASSERT_TRUE(Rules::ChassisWordCalls().isActive(a));
         EXPECT_FALSE(Rules::ChassisWordCalls().isActive(bare));
         // Two actions in one text: the word walk becomes limit 3 and squat becomes type 2.
         Act("{movement_limit walk}{movement_type squat}", a);
         EXPECT_EQ(c.GetMovementModeLimit(), 3);
         EXPECT_EQ(c.GetMovementType(), 2);
         // The word says whether the chassis works, the reverse of the broken mark. The chassis is
         // already whole, so 1 asks for no change and no speed refresh follows.
         Act("{chassis_work 1}", a);
         EXPECT_EQ(c.refreshes, 0) << "an unchanged mark changes nothing";
         Act("{chassis_work 0}", a);
         EXPECT_TRUE(c.IsBroken());
         EXPECT_EQ(c.refreshes, 1);
         EXPECT_FALSE(Rules::ChassisWordCalls().isActive(a)) << "a broken chassis does not work";
         // The chassis was broken just above and is no longer active, so the word is ignored and
         // the limit stays at 3.
         Act("{movement_limit fast}", a);
         EXPECT_EQ(c.GetMovementModeLimit(), 3) << "the words change only an active chassis";
       }},
      {"the commands' setters change mode, type, maximum speed and the direction word",
       [&](eSeamChassis& c) {
         Helper::eChassisControlCalls& commands = Helper::ChassisControlCalls();
         commands.setMovementMode(a, 2);
         commands.setMovementType(a, 1);
         commands.setMaxSpeed(a, 0.5f);
         EXPECT_EQ(c.GetMovementMode(), 2);
         EXPECT_EQ(c.GetMovementType(), 1);
         EXPECT_EQ(c.maxSpeed, 0.5f);
         EXPECT_EQ(commands.getDirection(a), 0u);
         commands.setDirection(a, 1u << 5);
         EXPECT_TRUE(c.HasFlag(eChassis::FlagDisableForward));
         EXPECT_FALSE(c.HasFlag(eChassis::FlagDisableBackward));
         // The word replaces both direction bits: bit 6 is set and bit 5, set just before, is
         // cleared. The two low bits passed along with it must not reach the chassis flags.
         commands.setDirection(a, (1u << 6) | 0x3u);
         EXPECT_EQ(commands.getDirection(a), 1u << 6) << "only the two direction bits";
         EXPECT_EQ(c.GetFlags(), uint16_t{eChassis::FlagDisableBackward});
         // The prototype of the actor's description decides.
         float speed = 7.0f;
         EXPECT_FALSE(commands.getPrototypeMaxSpeed(a, speed)) << "a prototype without a chassis";
         // A false answer leaves the caller's variable as it was, so a default put there
         // beforehand survives.
         EXPECT_EQ(speed, 7.0f);
         // The prototype is looked up by the description's name and is a different object from the
         // spawned actor, whose own maximum speed of 0.5 plays no part in the answer.
         eActor* prototype = Actor::FromEntity(Entity::Raw::GetPrototype(a->GetDescName()));
         ASSERT_NE(prototype, nullptr);
         tRef<eSeamChassis> described(new eSeamChassis(), kAdoptRef);
         described->maxSpeed = 0.125f;
         prototype->SetChassis(tRef<eResource>(described.Get()));
         EXPECT_TRUE(commands.getPrototypeMaxSpeed(a, speed));
         EXPECT_EQ(speed, 0.125f);
         // Taken off again so the prototype does not carry the test's chassis beyond this row.
         prototype->SetChassis(tRef<eResource>());
       }},
      {"a swimming owner's inventory operation sees type 3",
       [&](eSeamChassis& c) {
         eSwimProbe probe;
         probe.Setup(a, Inventory::eLocation(), Inventory::eLocation(), nullptr);
         EXPECT_FALSE(probe.IsSwimming());
         c.SetMovementType(3);
         EXPECT_TRUE(probe.IsSwimming());
         // Here an actor without its own chassis reads as type 0, unlike the selection and rules
         // groups, which answer -1.
         EXPECT_EQ(Inventory::OperationOwnerCalls().movementType(bare), 0);
       }},
  };
  for (const eRow& row : rows) {
    SCOPED_TRACE(row.seam);
    // A fatal assertion inside a row returns only from that row's function, so the loop goes on
    // and the next row still gets a clean chassis.
    Fresh();
    row.check(*chassis_);
  }
}

TEST_F(ChassisSeams, TheRoutePreviewDrawsLinesWholeAndCurvesInShortChords) {
  // Given from start to goal, the reverse of the order in which the chassis reads its path buffer.
  // The path is flat, so the height of 5 in the results has to come from these points.
  const std::vector<Vec3> points{Vec3(0.0f, 0.0f, 5.0f), Vec3(300.0f, 140.0f, 5.0f)};
  const std::vector<SceneEditor::Services::eLegSegment> segments =
      SceneEditor::Services::Locomotion().buildSegments(actor_, points);
  // The line, the joint, the quarter circle (62.8 units: four chords), the
  // curve's chords, the last line.
  ASSERT_GE(segments.size(), 8u);
  EXPECT_TRUE(Near(segments[0].start, Vec3(0.0f, 0.0f, 5.0f)));
  EXPECT_TRUE(Near(segments[0].end, Vec3(100.0f, 0.0f, 5.0f)));
  EXPECT_EQ(segments[0].marker, 0);
  EXPECT_EQ(segments[1].marker, 1) << "the joint the chassis only turns on";
  for (size_t i = 2; i + 1 < segments.size(); ++i) {
    const Vec3& s = segments[i].start;
    const Vec3& e = segments[i].end;
    // Four chords over the arc's 62.8 units cover about 15.7 each. Three would cover about 20.9
    // each and be too long.
    EXPECT_LE(std::hypot(e.x - s.x, e.y - s.y), 20.0f) << i;
    EXPECT_EQ(segments[i].marker, 0);
    if (i > 2) {
      EXPECT_TRUE(Near(s, segments[i - 1].end)) << "the chords join: " << i;
    }
    // The arc's chords end on the circle about (100, 40).
    if (i < 6) {
      EXPECT_NEAR(std::hypot(e.x - 100.0f, e.y - 40.0f), 40.0f, 1e-3f) << i;
    }
  }
  EXPECT_TRUE(Near(segments[5].end, Vec3(140.0f, 40.0f, 5.0f)));
  // The segment before the last is the curve's final chord, so it must end exactly where the
  // closing line begins.
  EXPECT_TRUE(Near(segments[segments.size() - 2].end, Vec3(200.0f, 140.0f, 5.0f)));
  EXPECT_TRUE(Near(segments.back().start, Vec3(200.0f, 140.0f, 5.0f)));
  EXPECT_TRUE(Near(segments.back().end, Vec3(300.0f, 140.0f, 5.0f))) << "a line is one segment, however long";
  // Without a chassis of its own: the points joined straight.
  const std::vector<SceneEditor::Services::eLegSegment> straight =
      SceneEditor::Services::Locomotion().buildSegments(bare_, points);
  ASSERT_EQ(straight.size(), 1u);
  EXPECT_TRUE(Near(straight[0].start, points[0]));
  EXPECT_TRUE(Near(straight[0].end, points[1]));
}

// Uses no fixture and no world, so it has to put the bindings back itself in case an earlier test
// left the entries unbound.
TEST(ChassisSeamsReport, TheBoundEntriesAreOffTheStandInReport) {
  RestoreBindings();
  Entity::eActorCalls& entities = Entity::ActorCalls();
  Rules::eChassisWordCalls& words = Rules::ChassisWordCalls();
  Helper::eChassisControlCalls& commands = Helper::ChassisControlCalls();
  struct eRow {
    const Core::eServiceGroup& group;
    // Left empty, this stands for all entries of the group. The report line must then be empty as
    // well.
    std::vector<const Core::eServiceBase*> bound;
    // The entries left to the kinds built later (the group's line names
    // them and nothing else); the vehicle chassis binds the fuel entries.
    std::vector<const Core::eServiceBase*> later;
  };
  const eRow rows[] = {
      {entities,
       {&entities.getChassisFlags, &entities.sendChassisEvent, &entities.acceptsPoint, &entities.refusesFalldown,
        &entities.markChassisBlocked},
       {}},
      {Entity::ChassisCalls(), {}, {}},
      {Helper::ChassisCalls(),
       {&Helper::ChassisCalls().canDrive, &Helper::ChassisCalls().isBroken, &Helper::ChassisCalls().getMovementType,
        &Helper::ChassisCalls().getFuel},
       {}},
      {SceneEditor::Services::Locomotion(), {}, {}},
      {Rules::ChassisCalls(), {}, {}},
      {words,
       {&words.isActive, &words.setBroken, &words.setMovementLimit, &words.setMovementType, &words.emptyFuel},
       {}},
      {Inventory::OperationOwnerCalls(), {&Inventory::OperationOwnerCalls().movementType}, {}},
      {commands,
       {&commands.setMovementMode, &commands.setMovementType, &commands.setMaxSpeed, &commands.getPrototypeMaxSpeed,
        &commands.getDirection, &commands.setDirection, &commands.getTankSize, &commands.addFuel, &commands.takeFuel,
        &commands.isManagerRunning, &commands.startManager},
       {}},
  };
  for (const eRow& row : rows) {
    SCOPED_TRACE(row.group.Subsystem());
    const std::string line = Core::DescribeStandIns(row.group);
    // A group named with no entries is bound whole.
    std::vector<const Core::eServiceBase*> bound = row.bound;
    if (bound.empty()) bound = row.group.Services();
    for (const Core::eServiceBase* entry : bound) {
      EXPECT_TRUE(entry->IsBound()) << entry->Name();
      // A plain substring search over the whole line, so it would also fail if the name were part
      // of another, unbound entry's name.
      EXPECT_EQ(line.find(entry->Name()), std::string::npos) << line;
    }
    // Tests the row's own list and not the local copy, which has been filled from the group by
    // now.
    if (row.bound.empty()) {
      EXPECT_EQ(line, "");
    }
    for (const Core::eServiceBase* entry : row.later) {
      EXPECT_FALSE(entry->IsBound()) << entry->Name();
      EXPECT_NE(line.find(entry->Name()), std::string::npos) << line;
    }
  }
}

}  // namespace

}  // namespace ChassisSeamsTests
