// Scenario messages: which properties a step writes, how the camera is
// started and given back around a message through the camera paths' calls
// (recorded here), when a message completes by itself, the scenario-shown
// flag; and the message history's authors, its change event and its saved
// form read back in order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "core/service.h"
#include "dda/server.h"
#include "dda/value_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "render/camera.h"
#include "scene/actor_services.h"
#include "scene/play/message_history.h"
#include "scene/play/play_services.h"
#include "scene/play/scenario_message.h"
#include "scene/players.h"
#include "testsupport/io/text_data.h"

namespace {

using Helper::Camera::eKeyFrame;
using Scene::eScenarioMessage;

// Steps and histories are turned into their saved text and back, and compared as text.
// ScenarioCamera replaces the camera path calls with recorders, so that StartCamera and EndCamera
// leave a list of calls and the last key they passed on. MessageHistory answers the questions
// about humans and actors from small fake records. The current message, the stored key, the
// history and the call tables are global, so both fixtures put them back in TearDown.
std::string Packed(DDA::eServer& server) {
  return IoTests::Written([&server](eSDLWriter& writer) { DDA::Pack(server, writer); });
}

// Reads into the object it is given and does not replace it, so the tests pass a new step or a
// cleared history.
void Unpacked(DDA::eServer& server, const std::string& text) {
  IoTests::eTextReader reader(text);
  DDA::Unpack(server, *reader);
  reader->Close();
}

// Counts the events of one id while it lives.
class eEventCount : public eEventable {
 public:
  explicit eEventCount(int id) { Subscribe(id); }
  void HandleEvent(eEvent& event) override {
    ++count;
    // Only the latest parameter is kept; the count tells how many events came before it.
    last = event.param;
  }
  int count = 0;
  intptr_t last = 0;
};

TEST(ScenarioMessageStep, WritesOnlyWhatDiffersFromTheDefaults) {
  // Each change is applied to a new step. smoothBegin is true by default and so appears only when
  // cleared, while loop appears only when set. The tag made from "Go" is written in lower case.
  const struct {
    void (*change)(eScenarioMessage&);
    const char* written;
  } cases[] = {
      {[](eScenarioMessage&) {}, ""},
      {[](eScenarioMessage& m) { m.smoothBegin = false; }, "{camera\n\t{smooth_begin 0}\n}"},
      {[](eScenarioMessage& m) { m.loop = true; }, "{camera\n\t{loop}\n}"},
      {[](eScenarioMessage& m) { m.quantMode = eScenarioMessage::QuantSlowdown; }, "{quant_mode slowdown}"},
      {[](eScenarioMessage& m) { m.triggerOnNext = eTag("Go"); }, "{trigger_on_next go}"},
  };
  for (const auto& c : cases) {
    eScenarioMessage message;
    c.change(message);
    std::string written;
    // Carriage returns and the newlines at both ends are dropped so that the expected texts stay
    // short. Inner newlines and tabs are still compared.
    for (char c : Packed(message)) {
      if (c != '\r') written += c;
    }
    while (!written.empty() && written.front() == '\n') written.erase(0, 1);
    while (!written.empty() && written.back() == '\n') written.pop_back();
    EXPECT_EQ(written, c.written);
    // What is written reads back as the same step.
    eScenarioMessage read;
    Unpacked(read, written);
    EXPECT_EQ(Packed(read), Packed(message)) << c.written;
  }
}

// The scenario messages' view of the camera paths, recorded.
class ScenarioCamera : public testing::Test {
 protected:
  void SetUp() override {
    // The perspective camera is shared by the whole program, so its state is copied here for
    // TearDown to restore.
    saved_.Assign(eCamera::Perspective());
    eCamera& camera = eCamera::Perspective();
    camera.SetFieldOfView(1.0f);
    // The eye at (0, -100, 50) from the origin.
    camera.SetPosition(Vec3(0, 0, 0));
    // The distance is the length of (100, 50), the square root of 12500 or about 111.8. The angle
    // whose tangent is 50 / 100 lifts the eye by 50, and a yaw of pi puts it on the negative y
    // side.
    camera.SetDistance(std::sqrt(12500.0f));
    camera.SetViewAngle(std::atan(0.5f));
    camera.SetYawAngle(3.14159265f);
    Scene::eCameraPathCalls& paths = Scene::CameraPathCalls();
    // start and stop also switch playing_, so isPlaying gives answers that fit the calls recorded
    // so far.
    paths.start.Bind([this](const eTag& name, int32_t flags) {
      calls_.push_back("start " + name.GetText() + " " + std::to_string(flags));
      playing_ = true;
    });
    paths.stop.Bind([this] {
      calls_.push_back("stop");
      playing_ = false;
    });
    // playKey and applyKey both store their key in given_; the entry in calls_ tells which of them
    // was used.
    paths.playKey.Bind([this](const eKeyFrame& key, int32_t flags) {
      calls_.push_back("play " + std::to_string(flags));
      given_ = key;
    });
    paths.applyKey.Bind([this](const eKeyFrame& key) {
      calls_.push_back("apply");
      given_ = key;
    });
    paths.isPlaying.Bind([this] { return playing_; });
    Scene::StoredCameraKey() = eKeyFrame();
  }
  // The bound lambdas hold a pointer to this fixture, so they must be unbound before it is
  // destroyed.
  void TearDown() override {
    Scene::eCameraPathCalls& paths = Scene::CameraPathCalls();
    paths.start.Unbind();
    paths.stop.Unbind();
    paths.playKey.Unbind();
    paths.applyKey.Unbind();
    paths.isPlaying.Unbind();
    Scene::CurrentScenarioMessage().Reset();
    Scene::StoredCameraKey() = eKeyFrame();
    eCamera::Perspective().Assign(saved_);
  }

  eCamera saved_;
  std::vector<std::string> calls_;
  bool playing_ = false;
  eKeyFrame given_;
};

TEST_F(ScenarioCamera, AMessagesPathStartsFromTheSavedViewAndGoesBackToIt) {
  eScenarioMessage& message = Scene::CurrentScenarioMessage();
  message.cameraName = eTag("Intro");
  message.StartCamera();
  // Not synced cleared holds on pause; smooth begin starts from the camera.
  EXPECT_EQ(calls_, std::vector<std::string>{"start intro 6"});
  const eKeyFrame& stored = Scene::StoredCameraKey();
  EXPECT_NEAR(stored.position.y, -100.0f, 0.01f);
  EXPECT_NEAR(stored.position.z, 50.0f, 0.01f);
  EXPECT_EQ(stored.fov, 1.0f);
  EXPECT_EQ(stored.easeTo, 2.0f);
  message.EndCamera();
  // The path is stopped before the view is sent back. smoothEnd is set by default, which makes the
  // return a played key and not an applied one.
  EXPECT_EQ(calls_, (std::vector<std::string>{"start intro 6", "stop", "play 4"}));
  EXPECT_NEAR(given_.position.y, -100.0f, 0.01f);
  // The message is reset after use.
  EXPECT_TRUE(message.cameraName.IsEmpty());
  // smoothEnd is true by default, so a reset has to restore the defaults and not just clear every
  // flag.
  EXPECT_TRUE(message.smoothEnd);
}

TEST_F(ScenarioCamera, TheMessagesOptionsChooseWhatIsStoredAndHowTheViewReturns) {
  // Unlike the camera's own position, whose x is 0, this key has x 7, so the checks can tell
  // whether StartCamera overwrote it.
  eKeyFrame before;
  before.position = Vec3(7, 8, 9);
  Scene::StoredCameraKey() = before;
  eScenarioMessage& message = Scene::CurrentScenarioMessage();
  message.cameraName = eTag("intro");
  message.doNotStoreCamera = true;
  message.loop = true;
  message.notSynced = true;
  message.smoothBegin = false;
  message.smoothEnd = false;
  message.StartCamera();
  EXPECT_EQ(Scene::StoredCameraKey().position.x, 7.0f) << "the stored key is left alone";
  message.EndCamera();
  // Only loop remains in the flags, as 1: setting notSynced and clearing smoothBegin removes both
  // parts of the 6 seen in the test before. With smoothEnd off the key is applied at once and not
  // played.
  EXPECT_EQ(calls_, (std::vector<std::string>{"start intro 1", "stop", "apply"}));
  EXPECT_EQ(given_.position.x, 7.0f) << "the view returns to what the key held";

  calls_.clear();
  // The EndCamera above reset the message, so the path has to be named again and the earlier
  // options are back at their defaults. What is left to see is that doNotRestoreCamera drops the
  // return but not the stop.
  message.cameraName = eTag("intro");
  message.doNotRestoreCamera = true;
  message.EndCamera();
  EXPECT_EQ(calls_, std::vector<std::string>{"stop"});

  // Without a path nothing is stored, started or given back.
  calls_.clear();
  // The message has just been reset, so its camera name is empty. The two calls together make one
  // stop and nothing else.
  message.EndCamera();
  message.StartCamera();
  EXPECT_EQ(calls_, std::vector<std::string>{"stop"});
}

TEST_F(ScenarioCamera, OnlyAMessageWithAPathCompletesByItselfOnceThePathEnds) {
  // Completing needs a named path that has stopped playing and, besides that, either
  // forceAutoComplete or disableCancel. The steps below take these conditions away and give them
  // back until each of the two options has decided alone.
  eScenarioMessage message;
  message.forceAutoComplete = true;
  message.disableCancel = true;
  EXPECT_FALSE(message.IsAutoComplete()) << "no camera path";
  message.cameraName = eTag("intro");
  message.disableCancel = false;
  playing_ = true;
  EXPECT_FALSE(message.IsAutoComplete()) << "the path still plays";
  playing_ = false;
  EXPECT_TRUE(message.IsAutoComplete());
  // The path has ended, but cancelling is allowed and nothing forces completion, so the message
  // stays.
  message.forceAutoComplete = false;
  EXPECT_FALSE(message.IsAutoComplete());
  message.disableCancel = true;
  EXPECT_TRUE(message.IsAutoComplete());
}

TEST(ScenarioMessages, TheCameraNameListsAnEmptyEntryThenThePaths) {
  // There is no fixture here to clean up, so the call is unbound right after its one use, before
  // any check can leave the test.
  Scene::CameraPathCalls().listNames.Bind([] { return std::vector<std::string>{"intro", "outro"}; });
  DDA::eBrowseItems list;
  Scene::ListCameraPaths(list, 0, 0);
  Scene::CameraPathCalls().listNames.Unbind();
  // Two paths and the empty entry in front of them. An empty name is what a message without a
  // camera path holds.
  ASSERT_EQ(list.Size(), 3u);
  EXPECT_STREQ(list.Text(0), "");
  EXPECT_STREQ(list.Text(2), "outro");
}

TEST(ScenarioMessages, TheSessionFlagTellsItsValue) {
  eEventCount changes(Scene::kEventSessionFlag);
  Scene::SetSessionFlag(1);
  EXPECT_TRUE(Scene::IsSessionFlagSet());
  EXPECT_EQ(changes.last, 1);
  // Gives the second event and also leaves the global flag cleared for the tests that follow.
  Scene::SetSessionFlag(0);
  EXPECT_FALSE(Scene::IsSessionFlagSet());
  EXPECT_EQ(changes.count, 2);
}

// --- The message history ---------------------------------------------------------------------

// A human as the history sees it through the humans' and actors' groups.
struct eFakeHuman {
  // Null marks something that is not a human.
  const char* name;
  uint8_t player;
};
// The result is not a real entity and may only be passed on to the calls bound below, which cast
// it back. Code that read it as an eEntity would find a name pointer and a player number there.
const eEntity* AsEntity(const eFakeHuman& fake) { return reinterpret_cast<const eEntity*>(&fake); }
// Takes a void pointer so that entities and actors can both be cast back to the fake they stand
// for.
const eFakeHuman* FakeHuman(const void* pointer) { return static_cast<const eFakeHuman*>(pointer); }

class MessageHistory : public testing::Test {
 protected:
  void SetUp() override {
    Scene::ResetPlayers();
    Scene::SetCurrentPlayer(Scene::ePlayerId(0));
    Scene::MessageHistory().clear();
    Scene::eIdentityCalls& humans = Scene::IdentityCalls();
    humans.isHuman.Bind([](const eEntity* entity) { return FakeHuman(entity)->name != nullptr; });
    // A std::string must not be built from a null pointer, so this relies on isHuman being asked
    // first.
    humans.getHumanName.Bind([](const eEntity* entity) { return std::string(FakeHuman(entity)->name); });
    Scene::eActorCalls& actors = Scene::ActorCalls();
    // Passes the same address on, so that the actor calls below reach the same fake.
    actors.fromEntity.Bind([](eEntity* entity) { return reinterpret_cast<eActor*>(entity); });
    actors.getPlayer.Bind([](const eActor* actor) { return FakeHuman(actor)->player; });
    actors.getMaskPlayer.Bind([](const eActor* actor) { return FakeHuman(actor)->player; });
    // The same answer for everyone, which leaves the player number as the difference between ally
    // and enemy.
    actors.isOperatable.Bind([](const eActor*) { return true; });
  }
  void TearDown() override {
    Scene::eIdentityCalls& humans = Scene::IdentityCalls();
    humans.isHuman.Unbind();
    humans.getHumanName.Unbind();
    Scene::eActorCalls& actors = Scene::ActorCalls();
    actors.fromEntity.Unbind();
    actors.getPlayer.Unbind();
    actors.getMaskPlayer.Unbind();
    actors.isOperatable.Unbind();
    Scene::MessageHistory().clear();
    Scene::ResetPlayers();
  }
};

TEST_F(MessageHistory, AHumansNameIsGreenForAnAllyAndLightRedOtherwise) {
  eEventCount changes(Scene::eMessageHistory::kEventHistoryChanged);
  const uint8_t current = Scene::GetCurrentPlayer().Get();
  const eFakeHuman ally{"Miller", current};
  // The current player is 0 after SetUp, so this one belongs to player 1.
  const eFakeHuman enemy{"Hans", static_cast<uint8_t>(current + 1)};
  const eFakeHuman thing{nullptr, current};
  Scene::eMessageHistory& history = Scene::MessageHistory();
  history.Add("Move!", AsEntity(ally));
  history.Add("Halt!", AsEntity(enemy));
  history.Add("Boom.", AsEntity(thing));
  history.Add("Silence.", nullptr);
  // One event for each Add, including those without a human speaker.
  EXPECT_EQ(changes.count, 4);
  ASSERT_EQ(history.size(), 4u);
  // The colour is stored as markup inside the author's text, so it is saved and read back together
  // with the name.
  EXPECT_EQ(history[0].author, "<c(green)>Miller");
  EXPECT_EQ(history[0].portrait, "/interface/scene/portrait/skeleton");
  EXPECT_EQ(history[1].author, "<c(ff8080ff)>Hans");
  EXPECT_EQ(history[1].text, "Halt!");
  // A speaker that is not a human and no speaker at all give the same result: no author and no
  // portrait.
  for (size_t i : {2u, 3u}) {
    EXPECT_EQ(history[i].author, "") << i;
    EXPECT_EQ(history[i].portrait, "") << i;
  }
}

TEST_F(MessageHistory, SavedEntriesReadBackInTheirOrder) {
  Scene::eMessageHistory& history = Scene::MessageHistory();
  const eFakeHuman ally{"Miller", Scene::GetCurrentPlayer().Get()};
  history.Add("first", AsEntity(ally));
  history.Add("second\nline", nullptr);
  history.Add("third", nullptr);
  const std::string saved = Packed(history);
  // Entries are numbered from 0, so message_1 is the second one, which has no speaker.
  EXPECT_EQ(saved.find("{message_1\n\t{author"), std::string::npos) << "empty values are not written\n" << saved;
  // Emptied first, so that what is found afterwards can only come from the saved text.
  history.clear();
  Unpacked(history, saved);
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].text, "first");
  EXPECT_EQ(history[0].author, "<c(green)>Miller");
  EXPECT_EQ(history[1].text, "second\nline");
  EXPECT_EQ(history[2].text, "third");
  EXPECT_EQ(Packed(history), saved);
}

// A message may show no text (a scenario step that only moves the camera)
// and have no speaker: its entry still takes its place, and the ones after
// it keep theirs.
TEST_F(MessageHistory, AnEntryWithNothingInItKeepsItsPlaceInASavedGame) {
  Scene::eMessageHistory& history = Scene::MessageHistory();
  history.Add("first", nullptr);
  history.Add("", nullptr);
  history.Add("third", nullptr);
  const std::string saved = Packed(history);
  history.clear();
  Unpacked(history, saved);
  // If the middle entry were lost, the size would be 2 and "third" would move up to index 1.
  ASSERT_EQ(history.size(), 3u) << saved;
  EXPECT_EQ(history[0].text, "first");
  EXPECT_EQ(history[1].text, "");
  EXPECT_EQ(history[2].text, "third");
}

}  // namespace
