// Camera paths: the eased segment parameter, the curve through the keys,
// starting and playing a path with its flags and its warnings, the start
// view, the camera set from a key, and the "cameras" block of the helper
// block with its keys read and written back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "core/eventable.h"
#include "core/quant_control.h"
#include "io/sdl_writer.h"
#include "mission/helper_block.h"
#include "mission/objects/camera_paths.h"
#include "mission/tests/helper_block_text.h"
#include "render/camera.h"
#include "scene/play/scenario_message.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"

namespace {

using Helper::Camera::eKeyFrame;
using Helper::Camera::ePlayback;
using Helper::Camera::eTrajectory;
using Helper::Camera::Trajectories;

TEST(CameraEase, TheEasesBendTheSegmentParameter) {
  const struct {
    float t, a, b, expected;
  } cases[] = {
      {0.3f, 0.0f, 0.0f, 0.3f},                                       // no eases: linear
      {-0.5f, 0.0f, 0.0f, -0.5f},                                     // and extrapolated
      {0.25f, 0.5f, 0.5f, 0.125f},                                    // k = 1: accelerate ...
      {0.5f, 0.5f, 0.5f, 0.5f},                                       // ... with no constant part ...
      {0.75f, 0.5f, 0.5f, 0.875f},                                    // ... then decelerate
      {0.5f, 2.0f, 0.0f, 0.25f},                                      // normalised to a = 1: quadratic all along
      {0.9f, 2.0f, 0.0f, 0.81f},         {0.5f, 0.25f, 0.25f, 0.5f},  // k = 2/3, the constant part
      {0.1f, 0.25f, 0.25f, 0.02666667f}, {1.0f, 0.25f, 0.0f, 1.0f},   // no ease out: the end clamps to 1
      {-0.5f, 0.0f, 0.5f, -0.6666667f},                               // before the first key, a = 0: no division by it
  };
  for (const auto& c : cases) {
    const float e = Helper::Camera::EaseParameter(c.t, c.a, c.b);
    EXPECT_TRUE(std::isfinite(e)) << c.t << " " << c.a << " " << c.b;
    EXPECT_NEAR(e, c.expected, 1e-5f) << c.t << " " << c.a << " " << c.b;
  }
}

// Times are in milliseconds and the field of view in radians. Tangents, eases and tension keep the
// defaults of eKeyFrame, so a test that needs others sets them afterwards.
eKeyFrame Key(int32_t time, const Vec3& position, const Vec3& lookAt = Vec3(0, 0, 0), float fov = 1.0f) {
  eKeyFrame key;
  key.time = time;
  key.position = position;
  key.lookAt = lookAt;
  key.fov = fov;
  return key;
}

TEST(CameraCurve, TwoPlainKeysMoveInAStraightLineAtUniformSpeed) {
  eTrajectory path;
  path.AddKey(Key(0, Vec3(0, 0, 100), Vec3(0, 0, 0), 1.0f));
  path.AddKey(Key(2000, Vec3(100, 50, 20), Vec3(10, 0, 0), 0.5f));
  path.ComputeTangents();
  // With two keys each tangent is the whole step between them, here 100 - 0 in x and 20 - 100 in
  // z. A cubic curve with both end tangents equal to that step becomes a straight line at constant
  // speed.
  EXPECT_EQ(path[0]->positionTangent.x, 100.0f);
  EXPECT_EQ(path[1]->positionTangent.z, -80.0f);
  // The time -500 lies before the first key and checks that the line is carried on backwards: u is
  // -0.25, so x is -25.
  for (int32_t time : {-500, 0, 500, 1000, 1500, 2000}) {
    const float u = static_cast<float>(time) / 2000.0f;
    eKeyFrame out;
    ePlayback::Evaluate(path, time, out);
    EXPECT_NEAR(out.position.x, 100.0f * u, 1e-3f) << time;
    EXPECT_NEAR(out.position.y, 50.0f * u, 1e-3f) << time;
    EXPECT_NEAR(out.position.z, 100.0f - 80.0f * u, 1e-3f) << time;
    EXPECT_NEAR(out.lookAt.x, 10.0f * u, 1e-3f) << time;
    EXPECT_NEAR(out.fov, 1.0f - 0.5f * u, 1e-5f) << time;
  }
  // A first ease of 0 before the first key gives a finite camera too.
  path[1]->easeTo = 0.5f;
  eKeyFrame before;
  ePlayback::Evaluate(path, -500, before);
  EXPECT_TRUE(std::isfinite(before.position.x) && std::isfinite(before.fov));
  // Past the last key the last key holds, and the evaluation ends.
  eKeyFrame after;
  // The last key is at 2000, so 2500 is past the end: the result is false, but the output is
  // filled all the same.
  EXPECT_FALSE(ePlayback::Evaluate(path, 2500, after));
  EXPECT_EQ(after.position.x, 100.0f);
  // Keys at the same time jump to the later one.
  path[1]->time = 0;
  // Both keys are now at 0, so the span between them is zero and cannot serve as a divisor; an x
  // of 100 shows that the second key was taken.
  EXPECT_TRUE(ePlayback::Evaluate(path, 0, after));
  EXPECT_EQ(after.position.x, 100.0f);
}

// The scene camera looking at the origin from (0, -500, 0), quanta of 100
// ms, a clean collection; all put back afterwards.
class CameraPaths : public testing::Test {
 protected:
  // The perspective camera and the quantum step are shared by the whole process, so both are saved
  // before anything is changed.
  void SetUp() override {
    saved_.Assign(eCamera::Perspective());
    savedStep_ = Core::GetQuantControl().GetQuantStep();
    Core::GetQuantControl().SetQuantStep(100);
    Helper::Camera::eState view;
    view.position = Vec3(0, -500, 0);
    view.fov = 1.0f;
    Helper::Camera::SetCamera(view);
  }
  // The world-gone event stops the playback and empties the shared collection, so the next test
  // finds no paths. The restored flag is cleared as well, in case a test ended before a mission
  // start used it up.
  void TearDown() override {
    Send(Helper::kEventWorldGone);
    Trajectories().SetCameraRestored(false);
    Core::GetQuantControl().SetQuantStep(savedStep_);
    eCamera::Perspective().Assign(saved_);
  }

  // The tests look at the camera and the playback right after a call, so they count on the event
  // being handled before Send returns.
  static void Send(int id, intptr_t param = 0) {
    eEvent event;
    event.id = id;
    event.param = param;
    eEvent::Send(event);
  }
  // One step moves the clock by the 100 ms set in SetUp, so a path of 1000 ms needs ten of them to
  // reach its last key.
  static void Quant() { Send(eQuantControl::kEventSingleStep); }
  // The reference leads into the shared collection and may be used to change the stored path, but
  // only until the world-gone event empties it.
  static eTrajectory& AddPath(const char* name, std::initializer_list<eKeyFrame> keys) {
    auto* path = static_cast<eTrajectory*>(Trajectories().FindOrCreate(name, nullptr));
    for (const eKeyFrame& key : keys) path->AddKey(key);
    return *path;
  }
  static const Helper::Camera::ePlayback& Playback() { return Trajectories().GetPlayback(); }

  eCamera saved_;
  int32_t savedStep_ = 1;
};

TEST_F(CameraPaths, StartingIsRefusedForUnknownEmptyAndBusyPathsButNotForAnUnnamedOne) {
  // Has to exist before the first Start, or the warnings checked at the end would not be captured.
  CoreTests::eConsoleLines lines({"con_warnings"});
  AddPath("Empty", {});
  AddPath("Intro", {Key(0, Vec3(0, 0, 10)), Key(1000, Vec3(0, 0, 20))});
  AddPath("Outro", {Key(0, Vec3(0, 0, 30))});
  // The path was added as "Intro", so finding it by "INTRO" shows that tags ignore case. Its index
  // is 1 because "Empty" was added before it.
  ASSERT_NE(Trajectories().Find(eTag("INTRO")), nullptr);
  EXPECT_EQ(Trajectories().FindByName("Intro"), 1);
  Trajectories().Start(eTag("missing"), 0);
  Trajectories().Start(eTag("empty"), 0);
  EXPECT_FALSE(Playback().IsPlaying());

  // An unnamed path (a view given back) makes room.
  auto back = std::make_unique<eTrajectory>();
  back->AddKey(Key(0, Vec3(5, 5, 5)));
  // The playback takes the path over: after the move, back is empty and must not be used.
  Trajectories().Play(std::move(back), 0);
  // The path in play has no name, so this start replaces it instead of being refused.
  Trajectories().Start(eTag("intro"), 0);
  ASSERT_TRUE(Playback().IsPlaying());
  EXPECT_EQ(Playback().GetPath()->GetName(), "intro");
  // A named one does not.
  Trajectories().Start(eTag("outro"), 0);
  EXPECT_EQ(Playback().GetPath()->GetName(), "intro");

  // The lambda is called on the spot and joins the captured lines, so that each search below
  // covers the whole log and a failure can print it.
  const std::string log = [&] {
    std::string all;
    for (const std::string& line : lines.Lines()) all += line + "\n";
    return all;
  }();
  EXPECT_NE(log.find("Set active_trajectory camera trajectory: trajectory 'missing' not found!"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Start camera trajectory: trajectory 'empty' is empty! Not starting."), std::string::npos) << log;
  EXPECT_NE(log.find("Start camera \"outro\" failed: previous camera yet not finished"), std::string::npos) << log;

  // A disabled path is dropped without a word.
  Trajectories().Stop();
  // This relies on the Stop before it: with "intro" still playing, the start would be refused as
  // busy and the disabled path would not be put to the test.
  Trajectories().SetItemEnabled(Trajectories().Find(eTag("outro")), false);
  Trajectories().Start(eTag("outro"), 0);
  EXPECT_FALSE(Playback().IsPlaying());
}

TEST_F(CameraPaths, PlayingPlaysACopyOfThePath) {
  eTrajectory& intro = AddPath("intro", {Key(0, Vec3(0, 0, 10)), Key(1000, Vec3(0, 0, 20))});
  Trajectories().Start(eTag("intro"), 0);
  // Changed after the start, so it can reach the stored path only. If the playback shared the
  // keys, the camera would be near 54.5 at half time, not at 10 + 10 * 0.5 = 15.
  intro[1]->position.z = 99.0f;
  for (int i = 0; i < 5; ++i) Quant();
  EXPECT_NEAR(eCamera::Perspective().GetEye().z, 15.0f, 1e-3f);
  EXPECT_EQ(Playback().GetClock(), 500);
  // Ten steps bring the clock to 1000, exactly the last key's time. The end is noticed only by the
  // step that goes beyond it, the eleventh.
  for (int i = 0; i < 5; ++i) Quant();
  EXPECT_NEAR(eCamera::Perspective().GetEye().z, 20.0f, 1e-3f);
  EXPECT_TRUE(Playback().IsPlaying()) << "at the last key's time the curve still runs";
  Quant();
  EXPECT_FALSE(Playback().IsPlaying()) << "past it the path has ended";
  EXPECT_NEAR(eCamera::Perspective().GetEye().z, 20.0f, 1e-3f);
}

TEST_F(CameraPaths, OneKeyStopsAfterOneStepUnlessItLoops) {
  int moved = 0;
  // Counts each event 108 it receives. The count is held by reference, so the variable has to be
  // declared before the listener and outlive it.
  struct eMoved : eEventable {
    explicit eMoved(int& count) : count_(count) { Subscribe(108); }
    void HandleEvent(eEvent&) override { ++count_; }
    int& count_;
  } listener(moved);
  AddPath("hold", {Key(0, Vec3(30, 40, 50), Vec3(30, 40, 0))});
  Trajectories().Start(eTag("hold"), 0);
  Quant();
  EXPECT_FALSE(Playback().IsPlaying());
  EXPECT_EQ(moved, 1);
  const eCamera& camera = eCamera::Perspective();
  EXPECT_NEAR(camera.GetEye().x, 30.0f, 1e-3f);
  EXPECT_NEAR(camera.GetEye().z, 50.0f, 1e-3f);
  // The eye is straight above the target, at heights 50 and 0, so the distance is 50.
  EXPECT_NEAR(camera.GetDistance(), 50.0f, 1e-3f);

  Trajectories().Start(eTag("hold"), Helper::Camera::PlayLoop);
  for (int i = 0; i < 50; ++i) Quant();
  EXPECT_TRUE(Playback().IsPlaying());
  // One event from the first run and 50 from the looped one: a single key in a loop sets the
  // camera again at every step.
  EXPECT_EQ(moved, 51);
}

TEST_F(CameraPaths, HoldOnPauseKeepsThePathStillWhilePaused) {
  // Ten seconds long, so that no step in this test reaches the end and the clock alone tells
  // whether the path moved.
  AddPath("intro", {Key(0, Vec3(0, 0, 10)), Key(10000, Vec3(0, 0, 20))});
  eQuantControl& quant = Core::GetQuantControl();
  // The pause is known by this id, so BeginPause and EndPause have to be given the same one.
  const eQuantControl::eId pause = eQuantControl::IdOf(this);
  quant.BeginPause(pause);
  Trajectories().Start(eTag("intro"), Helper::Camera::PlayHoldOnPause);
  Quant();
  EXPECT_EQ(Playback().GetClock(), 0);
  // Needed before the next start, which would be refused while a named path is playing.
  Trajectories().Stop();
  Trajectories().Start(eTag("intro"), 0);
  Quant();
  EXPECT_EQ(Playback().GetClock(), 100) << "without the flag a paused step moves on";
  Trajectories().Stop();
  quant.EndPause(pause);
  // Once the pause is over the flag changes nothing: one step moves the clock by 100 again.
  Trajectories().Start(eTag("intro"), Helper::Camera::PlayHoldOnPause);
  Quant();
  EXPECT_EQ(Playback().GetClock(), 100);
}

TEST_F(CameraPaths, FromTheCameraTheKeysWaitForTheApproach) {
  // The first key about 1000 units from the camera's eye.
  AddPath("far", {Key(0, Vec3(0, 500.1f, 0)), Key(2000, Vec3(0, 600, 0))});
  Helper::Camera::eState view;
  view.position = Vec3(0, -500, 0);
  Helper::Camera::SetCamera(view);
  Trajectories().Start(eTag("far"), Helper::Camera::PlayFromCamera);
  const eTrajectory* playing = Playback().GetPath();
  // The camera's present view is put in front of the two stored keys.
  ASSERT_EQ(playing->size(), 3u);
  const eKeyFrame& from = *(*playing)[0];
  EXPECT_EQ(from.time, 0);
  // With an ease of 2 here and none at the next key, EaseParameter normalises to t squared, so the
  // camera sets off from rest.
  EXPECT_EQ(from.easeFrom, 2.0f);
  EXPECT_NEAR(from.position.y, -500.0f, 0.01f);
  EXPECT_NEAR(std::sqrt(Vec3::DistanceSquared(from.position, (*playing)[1]->position)), 1000.1f, 0.01f);
  // The approach takes 0.75 ms per unit: 1000.1 units come to 750 ms. Both stored keys move back
  // by that much, from 0 to 750 and from 2000 to 2750, which keeps the time between them.
  EXPECT_EQ((*playing)[1]->time, 750);
  EXPECT_EQ((*playing)[2]->time, 2750);
  // The stored path is untouched.
  EXPECT_EQ(Trajectories().Find(eTag("far"))->size(), 2u);
}

TEST_F(CameraPaths, TheStartViewIsAppliedWhenPlayStartsUnlessASavedCameraWasRead) {
  AddPath("StartView", {Key(0, Vec3(0, -50, 200), Vec3(0, 100, 0), 0.8f)});
  // The mission start is sent twice, with 0 and then with 1, and the view is applied on the second
  // only.
  Send(Helper::kEventMissionStart, 0);
  EXPECT_NEAR(eCamera::Perspective().GetEye().y, -500.0f, 1e-2f) << "not on the first of the two";
  Trajectories().SetCameraRestored(true);
  Send(Helper::kEventMissionStart, 1);
  EXPECT_NEAR(eCamera::Perspective().GetEye().y, -500.0f, 1e-2f) << "a loaded game keeps its view";
  // The flag holds back a single start and is cleared by it, so the next start applies the view.
  EXPECT_FALSE(Trajectories().IsCameraRestored());
  Send(Helper::kEventMissionStart, 1);
  const eCamera& camera = eCamera::Perspective();
  EXPECT_NEAR(camera.GetEye().y, -50.0f, 1e-2f);
  EXPECT_NEAR(camera.GetEye().z, 200.0f, 1e-2f);
  EXPECT_EQ(camera.GetTarget().y, 100.0f);
  EXPECT_EQ(camera.GetFieldOfView(), 0.8f);
  // The view is set directly on the camera and not played as a path, so nothing is left running.
  EXPECT_FALSE(Playback().IsPlaying());
}

TEST_F(CameraPaths, AKeyOnItsTargetLooksUpAtDistanceZero) {
  Helper::Camera::eState view;
  // With eye and target at one point the direction between them has no length, and the angles
  // cannot be worked out from it. They still have to be finite; the view angle expected below is
  // minus a quarter turn.
  view.position = view.lookAt = Vec3(1, 2, 3);
  Helper::Camera::SetCamera(view);
  const eCamera& camera = eCamera::Perspective();
  EXPECT_EQ(camera.GetDistance(), 0.0f);
  EXPECT_TRUE(std::isfinite(camera.GetViewAngle()) && std::isfinite(camera.GetYawAngle()));
  EXPECT_NEAR(camera.GetViewAngle(), -1.5707964f, 1e-6f);
}

TEST_F(CameraPaths, TheWorldGoneStopsAndEmptiesTheCollection) {
  AddPath("intro", {Key(0, Vec3(0, 0, 10))});
  // A looping path does not end by itself, so the stop can come from the event alone.
  Trajectories().Start(eTag("intro"), Helper::Camera::PlayLoop);
  Send(Helper::kEventWorldGone);
  EXPECT_FALSE(Playback().IsPlaying());
  EXPECT_TRUE(Trajectories().empty());
}

TEST_F(CameraPaths, TheScenarioMessagesReachThePathsThroughTheirCalls) {
  AddPath("intro", {Key(0, Vec3(0, 0, 10)), Key(1000, Vec3(0, 0, 20))});
  Scene::eCameraPathCalls& calls = Scene::CameraPathCalls();
  EXPECT_EQ(calls.listNames(), std::vector<std::string>{"intro"});
  calls.start(eTag("intro"), 0);
  EXPECT_TRUE(calls.isPlaying());
  calls.stop();
  EXPECT_FALSE(calls.isPlaying());
  // Sets the camera at once and starts no path, so no step is needed before the eye is checked.
  calls.applyKey(Key(0, Vec3(0, 0, 70)));
  EXPECT_NEAR(eCamera::Perspective().GetEye().z, 70.0f, 1e-3f);
  calls.playKey(Key(0, Vec3(0, 0, 90)), Helper::Camera::PlayFromCamera);
  ASSERT_TRUE(calls.isPlaying());
  // Since the path has no name, a later start of a named path may replace it. Its two keys are the
  // camera's view and the key passed in.
  EXPECT_EQ(Playback().GetPath()->GetName(), "");
  EXPECT_EQ(Playback().GetPath()->size(), 2u);
}

TEST_F(CameraPaths, TheCamerasBlockReadsAndWritesKeysByTheirNames) {
  // The file gives times in seconds and the field of view in degrees: 2.5 becomes 2500 ms, and
  // 57.3 degrees become 1.00007 radians, just within the tolerance of 1e-4. The "##" in front of a
  // name marks a disabled path.
  const std::string block =
      "{cameras"
      " {intro {key000 {position 0 -200 300} {look_at 0 0 0} {fov 57.3}}"
      "  {key001 {time 2.5} {position 200 -200 300} {look_at 1 2 3} {fov 30} {ease_from 0.5} {ease_to 0.25}"
      " {tension 2}}}"
      " {## spare {key000 {position 1 1 1} {look_at 0 0 0} {fov 45}}}"
      "}";
  MissionTests::LoadHelperBlock(block);
  ASSERT_EQ(Trajectories().size(), 2u);
  const eTrajectory& intro = *Trajectories().Find(eTag("intro"));
  ASSERT_EQ(intro.size(), 2u);
  EXPECT_EQ(intro[1]->time, 2500);
  EXPECT_NEAR(intro[0]->fov, 1.0f, 1e-4f);
  EXPECT_EQ(intro[1]->tension, 2.0f);
  EXPECT_TRUE(Trajectories().Find(eTag("spare"))->IsDisabled());

  // fov 1.0 radian is written 57.3; a new key writes no time, eases or
  // tension.
  eTrajectory& added = *Trajectories().Find(eTag("intro"));
  // AddKey appends without sorting by time: this key is written as key002, although its time of 0
  // is earlier than the 2500 of key001.
  added.AddKey(Key(0, Vec3(0, 0, 0), Vec3(0, 0, 0), 1.0f));
  const std::string written = IoTests::Written([](eSDLWriter& writer) { Helper::Save(writer, Helper::kPartMission); });
  EXPECT_NE(written.find("{key002\r\n\t\t\t{position 0 0 0}\r\n\t\t\t{look_at 0 0 0}\r\n\t\t\t{fov 57.3}\r\n\t\t}"),
            std::string::npos)
      << written;
  EXPECT_NE(written.find("{time 2.5}"), std::string::npos) << written;
  EXPECT_NE(written.find("{## spare"), std::string::npos) << written;

  // Read again, written again: the same text.
  Send(Helper::kEventWorldGone);
  const size_t start = written.find("{cameras");
  ASSERT_NE(start, std::string::npos);
  // Cuts out the cameras block alone. Inner braces are indented by tabs, so the first brace
  // directly after a line break closes the block, and the 3 takes in the line break and that
  // brace.
  MissionTests::LoadHelperBlock(written.substr(start, written.find("\r\n}", start) + 3 - start));
  EXPECT_EQ(IoTests::Written([](eSDLWriter& writer) { Helper::Save(writer, Helper::kPartMission); }), written);
}

// Key times read from a file may lie at the ends of the game clock: the
// span between two keys and the approach added in front of them are worked
// out without leaving the clock's range.
TEST_F(CameraPaths, KeysAtTheEndsOfTheClockStayInOrderAndBlendBetweenThem) {
  MissionTests::LoadHelperBlock(
      "{cameras {far"
      " {key000 {time -1e10} {position 0 -100 0} {look_at 0 0 0} {fov 57.3}}"
      " {key001 {time 1e10} {position 100 -100 0} {look_at 100 0 0} {fov 57.3}}}}");
  const eTrajectory& far = *Trajectories().Find(eTag("far"));
  ASSERT_EQ(far.size(), 2u);
  // 1e10 seconds are 1e13 ms, far outside 32 bits, so each time is held at the nearer end of the
  // range.
  ASSERT_EQ(far[0]->time, INT32_MIN);
  ASSERT_EQ(far[1]->time, INT32_MAX);

  // Time 0 lies half way: with the file's zero tangents, half way between.
  Trajectories().ApplyAt(far, 0);
  // The span between the keys is 4294967295 ms, which does not fit in an int32_t. Time 0 is
  // 2147483648 ms after the first key, a fraction of 0.5, so the target's x is half of 100.
  EXPECT_NEAR(eCamera::Perspective().GetTarget().x, 50.0f, 0.5f);

  Helper::Camera::eState view;
  view.position = Vec3(0, -500, 0);
  Helper::Camera::SetCamera(view);
  Trajectories().Start(eTag("far"), Helper::Camera::PlayFromCamera);
  const eTrajectory* playing = Playback().GetPath();
  ASSERT_NE(playing, nullptr);
  ASSERT_EQ(playing->size(), 3u);
  EXPECT_EQ((*playing)[0]->time, 0);
  EXPECT_EQ((*playing)[1]->time, INT32_MIN + 300);  // 400 units away: 0.3 s
  // Adding the 300 ms of the approach would pass the largest value, so this key stays where it is
  // while the one before it moves.
  EXPECT_EQ((*playing)[2]->time, INT32_MAX);
}

}  // namespace
