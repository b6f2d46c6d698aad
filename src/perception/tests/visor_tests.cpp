// The visors: their blocks with shared and private profiles, when they are
// active (profile, bone, crew, the sensor of the actor that holds the bone),
// the eye they give a view cone, the crew that the entity placer counts into
// them through the bound entries, and the copy of a list.
#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "actor/actor.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/service.h"
#include "core/tag.h"
#include "entity/class_registry.h"
#include "entity/placement/placement_services.h"
#include "entity/placement/placer.h"
#include "entity/tests/placement_test_support.h"
#include "math/mat34.h"
#include "perception/services.h"
#include "perception/tests/grid_world.h"
#include "perception/view_cone.h"
#include "perception/vision.h"
#include "perception/visor.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

constexpr float kVisorDegree = std::numbers::pi_v<float> / 180.0f;

// The named profiles of the visor tests.
constexpr const char* kVisorVisions = R"({visions
  {"eyes" {h_fov 120} {v_fov 90} {human 40}}
  {"blind" {v_fov 90} {human 40}}
  {"" {h_fov 10}}})";

// Of these profiles "blind" has no h_fov, and the tests rely on that for a visor that has a
// profile and still can't be active. "eyes" sees humans at 40 metres, which makes its range 800
// units.
void ReadVisorVisions() {
  IoTests::eTextReader reader(kVisorVisions);
  reader->ExpectBlockStart();
  (void)reader->GetIdent();
  Actor::ReadVisions(*reader);
  reader->ExpectBlockEnd();
  reader->Close();
}

// The visor block's items read into the visor.
void ReadVisor(Actor::eVisor& visor, const std::string& items) {
  // Callers pass just the items; the braces and the word "visor" are added here and consumed again
  // before Read. Reading into a visor that already has items builds on them, which the tests of
  // private profiles use.
  IoTests::eTextReader reader("{visor " + items + "}");
  reader->ExpectBlockStart();
  (void)reader->GetIdent();
  visor.Read(*reader);
  reader->ExpectBlockEnd();
  reader->Close();
}

// The place tests' actor class, registered in this binary.
tRef<eEntity> MakeVisorTestActor() { return tRef<eEntity>(new EntityTests::ePlaceTestEntity(true), kAdoptRef); }
// The definition files that the gunner test writes name this class, so it has to be registered
// before they are spawned.
const Entity::eClassRegistration g_visorTestActor("visor_test_actor", &MakeVisorTestActor);

// The sensor test is installed as a plain function pointer and can't capture a fixture, so its
// answer lives in a global. Both fixtures set it back to true in SetUp, since a test may leave it
// false.
bool g_sensorWorks = true;
bool TestSensorWorks(const eActor&) { return g_sensorWorks; }

// Every entry of the program's groups as it was bound before the fixture:
// the entities' test services unbind whole groups (the grid's own entries
// among them) when they go, and this puts the program's bindings back.
class eKeptBindings {
 public:
  // The group hands out its services as const, but the destructor has to write to them, hence the
  // cast. The handles are stored as they are, so an entry that was unbound is put back as unbound.
  eKeptBindings() {
    for (Core::eServiceGroup* group : Core::ReportedGroups()) {
      for (const Core::eServiceBase* service : group->Services()) {
        kept_.emplace_back(const_cast<Core::eServiceBase*>(service), service->BoundHandle());
      }
    }
  }
  ~eKeptBindings() {
    for (const auto& [service, handle] : kept_) service->RestoreHandle(handle);
  }
  // A copy would put the same handles back a second time, at whatever moment it happened to be
  // destroyed.
  eKeptBindings(const eKeptBindings&) = delete;
  eKeptBindings& operator=(const eKeptBindings&) = delete;

 private:
  std::vector<std::pair<Core::eServiceBase*, const void*>> kept_;
};

// The order of the bases matters. eKeptBindings is constructed first, so it records the bindings
// before PlacementTest can change them, and it is destroyed last, so it restores them after
// PlacementTest has gone. Swapping the two would lose the program's bindings.
class Visors : private eKeptBindings, public EntityTests::PlacementTest {
 protected:
  void SetUp() override {
    EntityTests::PlacementTest::SetUp();
    ReadVisorVisions();
    // Setting the test returns the one it replaces, which TearDown puts back.
    previousTest_ = Perception::SetSensorWorkingTest(&TestSensorWorks);
    g_sensorWorks = true;
    // An actor whose skeleton has a head, 15 units up, looking along y.
    actor_ = tRef<eActor>(new eActor(), kAdoptRef);
    eSkeleton& skeleton = actor_->GetOrCreateSkeleton();
    tRef<eBone> head(new eBone(), kAdoptRef);
    head->SetTag(eTag("head"));
    Mat34 local = Mat34::Identity;
    // The first row is the direction in which the bone looks. Turning it to y means turning the
    // second row to -x as well, which makes a quarter turn about z and keeps the matrix a proper
    // rotation.
    local.R0 = Vec3(0.0f, 1.0f, 0.0f);
    local.R1 = Vec3(-1.0f, 0.0f, 0.0f);
    local.T = Vec3(0.0f, 0.0f, 15.0f);
    head->SetLocalMatrix(local);
    head->AttachTo(&skeleton);
    head_ = head.Get();
  }
  // The fixture gives up its own state first and lets the base tear down last, the reverse of
  // SetUp.
  void TearDown() override {
    Perception::SetSensorWorkingTest(previousTest_);
    actor_ = tRef<eActor>();
    Actor::ReleaseVisions();
    EntityTests::PlacementTest::TearDown();
  }

  // Reading a visor stores just the bone's name; ResolveBone then looks that name up on the actor.
  // A visor that skips this second step isn't ready.
  std::unique_ptr<Actor::eVisor> OnHead(const std::string& items) {
    auto visor = std::make_unique<Actor::eVisor>();
    ReadVisor(*visor, "{bone \"head\"} " + items);
    visor->ResolveBone(actor_.Get());
    return visor;
  }

  tRef<eActor> actor_;
  // Borrowed for comparing addresses; the bone belongs to the skeleton of actor_, so the pointer
  // is of no use once the actor is dropped.
  eBone* head_ = nullptr;
  Perception::eSensorWorkingTest previousTest_ = nullptr;
};

TEST_F(Visors, BadVisorBlocksAreFatal) {
  struct eCase {
    const char* items;
    const char* message;
  };
  // A visor that names a shared profile refuses a private block after it, because filling that
  // block in would change the profile for every other visor that uses it. In the last case "range"
  // is refused because it is derived from the rules and can't be written in a block.
  const eCase cases[] = {
      {R"({vision "nothing"})", "Vision \"nothing\" not found"},
      {R"({vision "eyes"} {vision {h_fov 30}})", "Cannot overload predefined vision"},
      {R"({vision ""} {vision {h_fov 30}})", "Cannot overload predefined vision"},
      {R"({sight 3})", "unexpected token"},
      {R"({vision {h_fov 30} {range 4}})", "unexpected token"},
  };
  for (const eCase& c : cases) {
    // Each case gets a new visor; a shared profile left over from one case would otherwise cause
    // the overload error in the next.
    Actor::eVisor visor;
    EXPECT_EQ(CoreTests::FatalMessage([&] { ReadVisor(visor, c.items); }), c.message) << c.items;
  }
}

TEST_F(Visors, APrivateProfileIsFilledInTurnAndReplacedByASharedOne) {
  Actor::eVisor visor;
  // Both private blocks go into one profile. h_fov 30 from the first survives because the second
  // doesn't name it, while the rule {actor 10} is dropped.
  ReadVisor(visor, R"({bone "Head"} {vision {h_fov 30} {actor 10}} {vision {v_fov 20}})");
  EXPECT_EQ(visor.GetBoneName(), eTag("head"));
  // Holding a reference keeps the private profile alive after the visor lets go of it, so that its
  // count can be read: 2 while the visor has it, 1 once "EYES" has replaced it.
  const tRef<Actor::eVision> own(visor.GetVision());
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->name.IsEmpty());
  EXPECT_NE(Actor::FindVision(eTag()), own.Get());
  EXPECT_FLOAT_EQ(own->hFov, 30.0f * kVisorDegree);
  EXPECT_FLOAT_EQ(own->vFov, 20.0f * kVisorDegree);
  // The second block read the rules afresh.
  EXPECT_TRUE(own->visibilities.empty());
  EXPECT_EQ(own->RefCount(), 2);

  ReadVisor(visor, R"({vision "EYES"})");
  EXPECT_EQ(visor.GetVision(), Actor::FindVision(eTag("eyes")));
  EXPECT_EQ(own->RefCount(), 1);
}

TEST_F(Visors, AVisorIsActiveWithASeeingProfileAReadyBodyItsCrewAndAWorkingSensor) {
  struct eCase {
    const char* what;
    const char* items;
    bool resolve;
    // How many places are counted in as needing a crew. Above zero, the visor also needs somebody
    // aboard to be active.
    int32_t populated;
    // The crew to add. A value of -1 stands for one man who boards and leaves again, so the sum is
    // 0.
    int32_t occupants;
    bool sensorWorks;
    bool ready;
    bool active;
  };
  // Ready asks for a profile and a resolved bone, and active asks for more: a horizontal field of
  // view, a crew if one is needed, and a working sensor. That is why several cases are ready
  // without being active.
  const eCase cases[] = {
      {"eyes on the head", R"({vision "eyes"})", true, 0, 0, true, true, true},
      {"a profile without a field of view", R"({vision "blind"})", true, 0, 0, true, true, false},
      {"a private profile without one", R"({vision {v_fov 30}})", true, 0, 0, true, true, false},
      {"no profile", "", true, 0, 0, true, false, false},
      {"the bone not resolved", R"({vision "eyes"})", false, 0, 0, true, false, false},
      {"a place without its crew", R"({vision "eyes"})", true, 1, 0, true, true, false},
      {"a manned place", R"({vision "eyes"})", true, 1, 1, true, true, true},
      {"the crew left", R"({vision "eyes"})", true, 1, -1, true, true, false},
      {"the actor's sensor does not work", R"({vision "eyes"})", true, 0, 0, false, true, false},
  };
  for (const eCase& c : cases) {
    auto visor = std::make_unique<Actor::eVisor>();
    ReadVisor(*visor, std::string("{bone \"head\"} ") + c.items);
    if (c.resolve) visor->ResolveBone(actor_.Get());
    for (int32_t i = 0; i < c.populated; ++i) visor->AddPopulated();
    // One man boards first, so that the -1 brings the count down to 0 and not below it.
    if (c.occupants < 0) visor->AddOccupants(1);
    visor->AddOccupants(c.occupants);
    g_sensorWorks = c.sensorWorks;
    EXPECT_EQ(visor->IsReady(), c.ready) << c.what;
    EXPECT_EQ(visor->IsActive(), c.active) << c.what;
  }
}

TEST_F(Visors, OnAnEntityThatIsNoActorOnlyTheVisorDecides) {
  tRef<eGameEntity> hut = EntityTests::ParseGameEntity("{game_entity}");
  tRef<eBone> roof(new eBone(), kAdoptRef);
  roof->SetTag(eTag("roof"));
  roof->AttachTo(&hut->GetOrCreateSkeleton());
  Actor::eVisor visor;
  ReadVisor(visor, R"({bone "roof"} {vision "eyes"})");
  visor.ResolveBone(hut.Get());
  EXPECT_EQ(visor.GetBone(), roof.Get());
  // The sensor test takes an actor. The hut isn't one, so its visor stays active although the test
  // would answer false.
  g_sensorWorks = false;
  EXPECT_TRUE(visor.IsActive());
}

TEST_F(Visors, TheEyeIsTheBonesWorldPositionAndLookWithTheProfilesAngles) {
  // The angles differ from those of the shared profiles, so a value taken from the wrong profile
  // would show. The uncover distance of 2 metres comes out as 40 units.
  std::unique_ptr<Actor::eVisor> visor = OnHead(R"({vision {h_fov 200} {v_fov 40} {uncover 2} {wide 3}})");
  Mat34 world = Mat34::Identity;
  world.T = Vec3(100.0f, 50.0f, 0.0f);
  actor_->GetSkeleton()->SetLocalMatrix(world);
  // The skeleton moved: the head's matrix is stale and is brought up to
  // date by the eye.
  const Visibility::eEye eye = visor->GetEye();
  // The skeleton stands at (100, 50, 0) and the head sits 15 above it, without any rotation of the
  // skeleton, so the eye is at (100, 50, 15) and still looks along y.
  EXPECT_FLOAT_EQ(eye.position.x, 100.0f);
  EXPECT_FLOAT_EQ(eye.position.y, 50.0f);
  EXPECT_FLOAT_EQ(eye.position.z, 15.0f);
  EXPECT_FLOAT_EQ(eye.direction.y, 1.0f);
  // The eye carries the full angle; halving it is left to the view cone.
  EXPECT_FLOAT_EQ(eye.hFov, 200.0f * kVisorDegree);
  EXPECT_FLOAT_EQ(eye.vFov, 40.0f * kVisorDegree);
  EXPECT_FLOAT_EQ(eye.uncover, 40.0f);
  EXPECT_TRUE(eye.wide);
  EXPECT_FLOAT_EQ(eye.power, 3.0f);
  EXPECT_EQ(eye.visor, visor.get());
}

TEST_F(Visors, ATelescopeLooksThroughItsAimingRecordAndACopyHasNone) {
  int made = 0;
  int released = 0;
  // The record is just an address to compare with. It points at an int and must not be read
  // through, so the bound calls hand it on without looking into it.
  auto* const record = reinterpret_cast<Weapon::eAimRecord*>(&made);
  Perception::AimCalls().createAim.Bind([&](Actor::eVisor*) {
    ++made;
    return record;
  });
  Perception::AimCalls().releaseAim.Bind([&](Weapon::eAimRecord* aim) {
    EXPECT_EQ(aim, record);
    ++released;
  });
  Perception::AimCalls().isAimReady.Bind([](const Weapon::eAimRecord*) { return true; });
  Perception::AimCalls().aimPosition.Bind([](const Weapon::eAimRecord*) { return Vec3(1.0f, 2.0f, 3.0f); });
  {
    // The inner block makes the visors die while the calls are still bound, so that their releases
    // are counted before the totals are checked.
    Actor::eVisor telescope;
    // The second argument makes the visor a telescope, which asks createAim for a record along
    // with the profile.
    telescope.SetVision(Actor::FindVision(eTag("eyes")), true);
    EXPECT_EQ(telescope.GetAim(), record);
    // Ready without a bone: the record decides.
    EXPECT_TRUE(telescope.IsActive());
    EXPECT_FLOAT_EQ(telescope.GetPosition().z, 3.0f);
    // The same profile again changes nothing.
    telescope.SetVision(Actor::FindVision(eTag("eyes")), true);
    EXPECT_EQ(made, 1);

    Actor::eVisorList list;
    list.push_back(std::make_unique<Actor::eVisor>());
    // This is the second record. The copy made below shares the profile but asks for no record, so
    // the totals end at two made and two released.
    list.back()->SetVision(Actor::FindVision(eTag("eyes")), true);
    list.back()->SetName(eTag("telescope"));
    Actor::eVisorList copy;
    Actor::Visors::Copy(copy, list);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0]->GetAim(), nullptr);
    EXPECT_EQ(copy[0]->GetVision(), list[0]->GetVision());
    EXPECT_EQ(Actor::Visors::Find(copy, eTag("telescope")), copy[0].get());
  }
  EXPECT_EQ(made, 2);
  EXPECT_EQ(released, 2);
  // createAim and releaseAim refer to the counters of this test, so the entries are unbound before
  // those go out of scope.
  for (Core::eServiceBase* entry : std::initializer_list<Core::eServiceBase*>{
           &Perception::AimCalls().createAim, &Perception::AimCalls().releaseAim, &Perception::AimCalls().isAimReady,
           &Perception::AimCalls().aimPosition}) {
    entry->Unbind();
  }
}

TEST_F(Visors, CopyingAListSharesEachProfileWithOneMoreReference) {
  Actor::eVisorList list;
  for (const char* items : {R"({vision "eyes"})", R"({vision "eyes"})", R"({vision {h_fov 10}})"}) {
    list.push_back(OnHead(items));
  }
  list[0]->SetName(eTag("eyes"));
  list[1]->AddPopulated();
  list[1]->AddOccupants(2);
  Actor::eVision* eyes = Actor::FindVision(eTag("eyes"));
  Actor::eVision* own = list[2]->GetVision();
  // Three references to "eyes": one from the table and one from each of the first two visors. The
  // private profile is in no table, so its visor holds the single reference.
  EXPECT_EQ(eyes->RefCount(), 3);
  EXPECT_EQ(own->RefCount(), 1);

  Actor::eVisorList copy;
  // The target list is given an element beforehand. Copy has to replace it and not append to it,
  // or the size below would be 4.
  copy.push_back(std::make_unique<Actor::eVisor>());
  Actor::Visors::Copy(copy, list);
  ASSERT_EQ(copy.size(), 3u);
  // Two of the three copied visors use "eyes", which takes it from 3 to 5, and one uses the
  // private profile, from 1 to 2. Clear gives back the same number.
  EXPECT_EQ(eyes->RefCount(), 5);
  EXPECT_EQ(own->RefCount(), 2);
  for (size_t i = 0; i < copy.size(); ++i) {
    EXPECT_EQ(copy[i]->GetName(), list[i]->GetName());
    EXPECT_EQ(copy[i]->GetVision(), list[i]->GetVision());
    EXPECT_EQ(copy[i]->GetBone(), head_);
    EXPECT_EQ(copy[i]->GetBoneName(), eTag("head"));
    EXPECT_EQ(copy[i]->GetCrew(), list[i]->GetCrew());
    EXPECT_EQ(copy[i]->GetNeedsCrew(), list[i]->GetNeedsCrew());
  }
  Actor::Visors::Clear(copy);
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(eyes->RefCount(), 3);
  EXPECT_EQ(own->RefCount(), 1);
}

// The placer counts its gunner into the visor of his place, which needs a
// crew once the place is populated, and gives it the gunner's own eyes.
TEST_F(Visors, AGunnerBoardingAndLeavingTurnsHisPlacesVisorOnAndOff) {
  // The visor starts with a profile that can't see, so it can become active only by being given
  // the gunner's.
  std::unique_ptr<Actor::eVisor> main = OnHead(R"({vision "blind"})");
  Actor::eVisor gunnerEyes;
  gunnerEyes.SetVision(Actor::FindVision(eTag("eyes")), false);
  Write("entity/holder.def", R"({visor_test_actor {Placer {Place "gunner" {Visor "main"} {UseVision} {Entity "soldier"}}}})");
  Write("entity/soldier.def", "{visor_test_actor}");
  Describe();
  // The holder is the entity with places; spawning it populates them.
  Entity::CrewCalls().findVisor.Bind([&](eGameEntity* owner, const eTag& name) -> Actor::eVisor* {
    const bool holds = owner->GetPlacer().Size() > 0;
    if (holds && name == eTag("main")) return main.get();
    if (!holds && name == eTag("eyes")) return &gunnerEyes;
    return nullptr;
  });
  EXPECT_FALSE(main->IsActive());
  EntityTests::ePlaceTestEntity* holder = Spawn("holder");
  ASSERT_NE(holder, nullptr);
  ASSERT_NE(holder->GetPlacer().GetPlace(0)->GetOccupant(), nullptr);
  EXPECT_EQ(main->GetNeedsCrew(), 1);
  EXPECT_EQ(main->GetCrew(), 1);
  // The gunner's profile is shared and not copied, so the pointers are equal.
  EXPECT_EQ(main->GetVision(), gunnerEyes.GetVision());
  EXPECT_TRUE(main->IsActive());

  eGameEntity* gunner = holder->GetPlacer().FreePlace(0);
  ASSERT_NE(gunner, nullptr);
  EXPECT_EQ(main->GetCrew(), 0);
  // Leaving takes the borrowed profile away, and the "blind" one from the start is not put back.
  // The visor is inactive for two reasons then, no crew and no profile.
  EXPECT_EQ(main->GetVision(), nullptr);
  EXPECT_FALSE(main->IsActive());
}

}  // namespace

namespace {

// The actor of these tests has no sensor: the one of the program would
// call its visors off.
class VisorCone : public PerceptionTests::eGridTest {
 protected:
  // The flag is shared with the tests above, which may have left it false, so it is set before the
  // sensor test is installed.
  void SetUp() override {
    PerceptionTests::eGridTest::SetUp();
    g_sensorWorks = true;
    previousTest_ = Perception::SetSensorWorkingTest(&TestSensorWorks);
  }
  void TearDown() override {
    (void)Perception::SetSensorWorkingTest(previousTest_);
    PerceptionTests::eGridTest::TearDown();
  }

 private:
  Perception::eSensorWorkingTest previousTest_ = nullptr;
};

// The eye a visor gives is what the view cone is set up from: the bone's
// world position and look, the profile's field of view.
TEST_F(VisorCone, AVisorsEyeSetsTheConeUpAtItsBoneWithItsProfile) {
  MakeFlat();
  ReadVisorVisions();
  tRef<eActor> actor(new eActor(), kAdoptRef);
  eSkeleton& skeleton = actor->GetOrCreateSkeleton();
  Mat34 at = Mat34::Identity;
  at.T = Vec3(100.0f, 100.0f, 0.0f);
  skeleton.SetLocalMatrix(at);
  tRef<eBone> head(new eBone(), kAdoptRef);
  head->SetTag(eTag("head"));
  // The head isn't rotated here, so it looks along x, unlike the head in the Visors fixture.
  Mat34 up = Mat34::Identity;
  up.T = Vec3(0.0f, 0.0f, 15.0f);
  head->SetLocalMatrix(up);
  head->AttachTo(&skeleton);
  {
    Actor::eVisor visor;
    ReadVisor(visor, R"({bone "head"} {vision "eyes"})");
    visor.ResolveBone(actor.Get());
    ASSERT_TRUE(visor.IsActive());
    // The cone keeps the visor's address, so it is ended before the visor leaves the block.
    Visibility::BeginCone(visor.GetEye(), visor.GetVision()->range, nullptr);
    const Visibility::eViewCone& cone = Visibility::GetViewCone();
    EXPECT_EQ(cone.visor, &visor);
    // Half of the 120 degrees in the profile.
    EXPECT_FLOAT_EQ(cone.halfFov, 60.0f * kVisorDegree);
    EXPECT_FLOAT_EQ(cone.eyeZ, 15.0f);
    // Seen from (100, 100), the first point lies about 6 degrees off the look, well inside the 60.
    // The second is straight behind and the third 90 degrees to the side. All three are well
    // within the range of 800, so the angle decides.
    EXPECT_TRUE(cone.TestPoint(Vec3(200.0f, 110.0f, 0.0f)));
    EXPECT_FALSE(cone.TestPoint(Vec3(0.0f, 100.0f, 0.0f)));
    EXPECT_FALSE(cone.TestPoint(Vec3(100.0f, 250.0f, 0.0f)));
    Visibility::EndCone(nullptr);
  }
  // This fixture doesn't release the profiles in its TearDown, so the test does it, after the
  // visor that uses one has gone.
  Actor::ReleaseVisions();
}

}  // namespace
