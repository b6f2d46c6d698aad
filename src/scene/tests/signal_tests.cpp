/*
 * Checks how scene signals are named, loaded and delivered to the entities that listen for them.
 * The fixture prepares the area storage and turns play on, then builds listeners from parsed text.
 * The tests send signals directly or through the device services and count the log lines that
 * carry each listener's name. A bound zone callback shows separately that a send took place, and
 * the last test sends again from inside the console callback.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/service.h"
#include "device/services.h"
#include "entity/game_entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/spatial_storage.h"
#include "scene/play/play_services.h"
#include "scene/play/signal.h"
#include "scene/play_flag.h"
#include "scene/scene_storage.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

TEST(SceneSignalTypes, NamesLoadInAnyCaseAndTheRadiusInMetres) {
  EXPECT_EQ(Scene::Signal::FindType("ShOt"), 2);
  EXPECT_EQ(Scene::Signal::FindType("ally_info"), 8);
  // Type 0 stands for an unknown name.
  EXPECT_EQ(Scene::Signal::FindType("bogus"), 0);
  EXPECT_EQ(Scene::Signal::GetTypeName(6), "mandie");
  EXPECT_EQ(Scene::Signal::GetTypeName(9), "");

  // The text gives the radius in metres and the signal keeps it in world units, 20 to the metre:
  // 10 becomes 200.
  IoTests::eTextReader reader("ShOt 10");
  Scene::eSignal signal;
  signal.Load(*reader);
  EXPECT_EQ(signal.GetType(), 2);
  EXPECT_EQ(signal.GetRadius(), 200.0f);
  EXPECT_EQ(CoreTests::FatalMessage([] {
              IoTests::eTextReader bad("bogus 10");
              Scene::eSignal unknown;
              unknown.Load(*bad);
            }),
            "Unknown signal");
}

TEST(SceneSignalTypes, TheDevicesAskTheSceneForTheKindsOfTheirFolders) {
  EXPECT_TRUE(Device::Services::Scene().isSignalKind("ShOt"));
  EXPECT_FALSE(Device::Services::Scene().isSignalKind("bogus"));
}

// Listening entities in the area storage; a receipt shows as the entities'
// signal log line.
class SceneSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    const Box3 map(Vec3(-2000, -2000, -100), Vec3(2000, 2000, 100));
    Scene::GetSpatialStorage(0).Init(map);
    Scene::SetPlayRunning(true);
  }
  void TearDown() override {
    Scene::SetPlayRunning(false);
    // A test may bind a lambda that holds its own locals by reference, so the binding must go
    // before another test sends.
    Scene::ZoneCalls().testSignal.Unbind();
    // Releases the fixture's references while the storage is still set up; left to the fixture's
    // destructor, they would outlast the Clear below.
    entities_.clear();
    prototypes_.clear();
    Scene::GetSpatialStorage(0).Clear();
  }

  // A listener of the name at the point: a small cube whose body zone is
  // sensible, hearing signals above the threshold (metres).
  eGameEntity* Listener(const std::string& name, const Vec3& at, float threshold = 0.0f) {
    prototypes_.push_back(EntityTests::ParseGameEntity(
        R"({game_entity {Skeleton {Bone "hull"}} {Volume "hull" {Bone "hull"} {Box 4 4 4}}
            {Body {Proper Body Sensible}} {HearingBias )" +
            std::to_string(threshold) + "}}",
        name));
    tRef<eGameEntity> entity = EntityTests::GameCopyOf(*prototypes_.back());
    entity->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    entity->NotifyTransform();
    entity->Refresh();
    entity->SetFlag(eGameEntity::FlagHearsSignals, true);
    entities_.push_back(entity);
    // The pointer is borrowed: `entities_` keeps the reference until TearDown.
    return entity.Get();
  }

  std::vector<tRef<eGameEntity>> prototypes_;
  std::vector<tRef<eGameEntity>> entities_;
};

TEST_F(SceneSignals, ReachTheListenersWithinTheRadiusButNotTheSource) {
  eGameEntity* source = Listener("source", Vec3(0, 0, 0));
  Listener("near", Vec3(100, 0, 0));
  Listener("far", Vec3(600, 0, 0));
  // Well inside both radii sent below, so only its threshold can keep it from hearing: 15 metres
  // at 20 units each.
  Listener("deaf", Vec3(50, 0, 0), 15.0f);  // 300 units
  std::vector<int32_t> zoneTypes;
  Scene::ZoneCalls().testSignal.Bind([&](const Scene::eSignalInfo& info) { zoneTypes.push_back(info.type); });

  {
    const CoreTests::eConsoleLines lines({"con_debugs", "dbg_signal"});
    Scene::eSignal(2, 300.0f).Send(source, Vec3(0, 0, 0), nullptr);
    EXPECT_EQ(lines.Count("near"), 1u);
    EXPECT_EQ(lines.Count("source"), 0u) << "the source never hears its own signal";
    EXPECT_EQ(lines.Count("far"), 0u);
    EXPECT_EQ(lines.Count("deaf"), 0u) << "a radius not above the threshold";
  }
  {
    const CoreTests::eConsoleLines lines({"con_debugs", "dbg_signal"});
    Scene::eSignal(2, 400.0f).Send(source, Vec3(0, 0, 0), nullptr);
    EXPECT_EQ(lines.Count("deaf"), 1u) << "400 is above the threshold of 300";
  }
  // One call for each send, however many listeners heard it: the first send reached one, the
  // second two.
  EXPECT_EQ(zoneTypes, (std::vector<int32_t>{2, 2}));

  Scene::SetPlayRunning(false);
  {
    const CoreTests::eConsoleLines lines({"con_debugs", "dbg_signal"});
    Scene::eSignal(2, 400.0f).Send(source, Vec3(0, 0, 0), nullptr);
    EXPECT_TRUE(lines.Lines().empty()) << "outside play nobody hears";
  }
  EXPECT_EQ(zoneTypes.size(), 2u) << "and no zone is marked";
}

TEST_F(SceneSignals, TheDevicesSendByKindNameWithTheRadiusAsGiven) {
  Listener("near", Vec3(150, 0, 0));
  const CoreTests::eConsoleLines lines({"con_debugs", "dbg_signal"});
  // Only this send reaches the listener 150 units away. The next falls short at 100 units, which
  // read as metres would be 2000 and raise the count to 2, and the unknown kind adds no line.
  Device::Services::Scene().sendSignal({"sound", 200.0f}, nullptr, Vec3(0, 0, 0), nullptr);
  Device::Services::Scene().sendSignal({"sound", 100.0f}, nullptr, Vec3(0, 0, 0), nullptr);
  Device::Services::Scene().sendSignal({"bogus", 200.0f}, nullptr, Vec3(0, 0, 0), nullptr);
  EXPECT_EQ(lines.Count("near"), 1u);
}

TEST_F(SceneSignals, AHandlerThatSendsDuringTheRoundIsSafe) {
  for (int i = 0; i < 8; ++i) Listener("crowd" + std::to_string(i), Vec3(10.0f * i, 0, 0));
  // Each receipt's log line sends another signal, up to a depth.
  int depth = 0;
  int sent = 0;
  const CoreTests::eConsoleLines lines({"con_debugs", "dbg_signal"});
  Core::GuiCalls().printToConsole.Bind([&](int, const std::string&) {
    // Ends the recursion: lines printed two sends deep send nothing more.
    if (depth >= 2) return;
    ++depth;
    ++sent;
    // With no source nobody is left out, so all eight listeners, at 0 to 70 units, hear each
    // round.
    Scene::eSignal(1, 500.0f).Send(nullptr, Vec3(0, 0, 0), nullptr);
    --depth;
  });
  Scene::eSignal(1, 500.0f).Send(nullptr, Vec3(0, 0, 0), nullptr);
  // The send above is not counted. Its 8 receipts send 8 signals, whose 64 receipts send 64 more,
  // and the receipts of those stop at the depth limit: 72 in all.
  EXPECT_EQ(sent, 8 + 8 * 8);
}

}  // namespace
