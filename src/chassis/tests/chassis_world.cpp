#include "chassis/tests/chassis_world.h"

#include <utility>

#include "entity/class_registry.h"
#include "entity/services.h"
#include "pather/path_buffer.h"
#include "pather/profiles.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"

namespace ChassisTests {

namespace {

tRef<Actor::eChassis> MakeTestChassis() { return tRef<Actor::eChassis>(new eTestChassis(), kAdoptRef); }
const Actor::eChassisRegistration g_testChassis(kTestKind, &MakeTestChassis);

tRef<eEntity> MakeRecordingActor() { return tRef<eEntity>(new eRecordingActor(), kAdoptRef); }
const Entity::eClassRegistration g_recordingActor(kActorClass, &MakeRecordingActor);
tRef<eEntity> MakeSoldier() { return tRef<eEntity>(new EntityTests::ePlaceTestEntity(true), kAdoptRef); }
const Entity::eClassRegistration g_soldier(kSoldierClass, &MakeSoldier);

constexpr const char* kProfiles = R"({pathers
  {Profile "tank" {Radius 2.5} {Height 0 0 0 0 0 0 0 0 0 0 0 0 0 0 -1} {Terrain "ground" 1 "shallow_water" 0.5}}
})";

}  // namespace

// --- The ground ------------------------------------------------------------------------------

eGround::eGround() {
  // The profile text refers to terrain types by name, so the types are set up before it is read;
  // the destructor clears the two in the opposite order.
  Scene::InitBuiltInTerrainTypes();
  IoTests::eTextReader reader(kProfiles);
  reader->ExpectBlockStart();
  (void)reader->GetIdent();
  Pather::ReadProfiles(*reader);
  reader->ExpectBlockEnd();
  reader->Close();
  Scene::eClippers& clippers = Scene::Clippers();
  const Box2 world(Vec2(0, 0), Vec2(kSize, kSize));
  // The order of saving matters: the common box lands at index 0 and player p's at p + 1, which is
  // how the destructor finds them.
  saved_.push_back(clippers.Common().world);
  clippers.Common().world = world;
  for (uint8_t player = 0; player < Scene::eClippers::kPlayers; ++player) {
    saved_.push_back(clippers.GetParams(player).world);
    clippers.GetParams(player).world = world;
  }
  Scene::CreateTerritory();
  eTerritory& territory = *Scene::GetCurrentTerritory();
  // The x test comes first, so the lake wins where it meets the strip: cell (30, 36) becomes water
  // at -30, while (29, 36) gets terrain type 0 at height 0.
  SceneTests::ReadNet(*territory.GetHeightmap(),
                      SceneTests::NetFile(40, 40, [](int x, int y) {
                        if (x >= 30) return SceneTests::eNetCell{-30, 4, 5};
                        return y >= 35 ? SceneTests::eNetCell{0, 0, 1} : SceneTests::eNetCell{0, 1, 1};
                      }, {{1, "ground"}, {4, "water"}}, {{1, "ground"}, {5, "water"}}));
  territory.SetWaterLevel(-10.0f);
}

eGround::~eGround() {
  Scene::ReleaseTerritory();
  Scene::eClippers& clippers = Scene::Clippers();
  clippers.Common().world = saved_[0];
  for (uint8_t player = 0; player < Scene::eClippers::kPlayers; ++player) {
    clippers.GetParams(player).world = saved_[static_cast<size_t>(player) + 1];
  }
  Pather::ClearProfiles();
  Scene::ClearTerrainTypes();
}

// --- The test kind ------------------------------------------------------------------------------

tRef<Actor::eChassis> eTestChassis::CreateNew() const { return MakeTestChassis(); }

// Takes the settings, including the refusal limit and the cost function, but leaves call counts,
// recorded requests and drive results as they were. A source of another kind passes only through
// the base copy.
eResource* eTestChassis::CopyFrom(const eResource& source, uint32_t flags) {
  eChassis::CopyFrom(source, flags);
  if (const auto* other = dynamic_cast<const eTestChassis*>(&source)) {
    kind = other->kind;
    maxSpeed = other->maxSpeed;
    turnRate = other->turnRate;
    refuseBeyondX = other->refuseBeyondX;
    cost = other->cost;
  }
  return this;
}

void eTestChassis::Tick() {
  ++ticks;
  SetStateBits(tickBits, true);
}

// Calling an empty std::function throws, so an unset cost is answered with 0 here.
float eTestChassis::PathCost(const Locomotion::ePathMetrics& metrics) const { return cost ? cost(metrics) : 0.0f; }

void eTestChassis::CreateLocomotionPath(const Pather::ePathBuffer& points, Locomotion::ePath& path, bool) {
  // The buffer keeps its points goal first.
  for (size_t i = points.points.size(); i > 1; --i) {
    const Vec3& from = points.points[i - 1];
    const Vec3& to = points.points[i - 2];
    (void)path.AddLineIfDistinct(0, Vec2(from.x, from.y), Vec2(to.x, to.y));
  }
}

int32_t eTestChassis::OrderMove(Order::eOrder&, int32_t request) {
  moveRequests.push_back(request);
  return moveResult;
}

int32_t eTestChassis::OrderRotate(Order::eOrder&, int32_t request) {
  rotateRequests.push_back(request);
  return rotateResult;
}

void eTestChassis::InsertCollisionTrack(const Locomotion::eCursor&) { ++tracksInserted; }

void eTestChassis::SetMovementMode(int32_t mode) { movementMode_ = mode; }
void eTestChassis::SetMovementSpeed(float speed) { movementSpeed_ = speed; }
void eTestChassis::SetMovementModeLimit(int32_t limit) { modeLimit_ = limit; }

void eTestChassis::OnEvent(int32_t code, intptr_t first, intptr_t second) { events.push_back({code, first, second}); }

// The limit itself is still allowed; only a larger x is refused.
bool eTestChassis::IsPlaceAllowed(const Vec3& point) const { return point.x <= refuseBeyondX; }

// --- The fixture ----------------------------------------------------------------------------------

eRecordingActor* ChassisWorld::SpawnActor(const std::string& name, const Vec3& at) {
  // Created before the spawn so that warnings and errors printed during it can be shown in the
  // failure message below.
  CoreTests::eConsoleLines lines({"con_warnings", "con_errors"});
  tRef<eEntity> entity = Entity::eSpawn().SetName(name).SetPosition(at).Spawn();
  // A failed expectation does not stop the function, so callers can get null back from the check
  // that follows.
  EXPECT_TRUE(entity) << name << testing::PrintToString(lines.Lines());
  auto* spawned = dynamic_cast<eRecordingActor*>(entity.Get());
  if (!spawned) return nullptr;
  // Also true when the actor holds a chassis of another kind, which is then replaced by a test
  // one.
  if (!ChassisOf(*spawned)) {
    tRef<Actor::eChassis> chassis = Actor::CreateChassisByName(kTestKind);
    chassis->SetOwner(spawned);
    chassis->Activate();
    // Built without kAdoptRef because the local reference keeps its own share until it goes out of
    // scope.
    spawned->SetChassis(tRef<eResource>(chassis.Get()));
  }
  ChassisOf(*spawned)->LockDriverPlaces();
  return spawned;
}

eTestChassis* ChassisWorld::ChassisOf(eActor& actor) { return dynamic_cast<eTestChassis*>(actor.GetChassis()); }

tRef<eTestChassis> ChassisWorld::Read(const std::string& items) {
  tRef<Actor::eChassis> made = Actor::CreateChassisByName(kTestKind);
  tRef<eTestChassis> chassis(dynamic_cast<eTestChassis*>(made.Get()));
  ReadInto(*chassis, items);
  return chassis;
}

void ChassisWorld::ReadInto(Actor::eChassis& chassis, const std::string& items) {
  IoTests::eTextReader reader(items);
  chassis.Load(*reader);
  reader->Close();
}

std::string ChassisWorld::Written(const Actor::eChassis& chassis, const Actor::eChassis* reference,
                                  uint32_t saveOptions) {
  // The save options hook is shared by the scene, so the current binding is kept and put back once
  // the text is made.
  auto& options = Entity::SceneCalls().getSaveOptions;
  const auto* kept = options.Current();
  options.Bind([saveOptions] { return saveOptions; });
  const tRef<Actor::eChassis> fresh = chassis.CreateNew();
  std::string text =
      IoTests::Written([&](eSDLWriter& writer) { chassis.Write(writer, reference ? *reference : *fresh); });
  options.Restore(kept);
  return text;
}

}  // namespace ChassisTests
