/*
 * Checks the sound manager from reading sound.set to the rendered samples, using an output whose
 * frames are computed on demand. The tests share one manager, so the fixture puts the file, the
 * options and the output in place before a test calls Init, and shuts the manager down afterwards.
 * Sounds are built in memory, loaded into a buffer, copied into a voice found by its handle, and
 * started; the loudness of the rendered stereo then shows level, panning or silence.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "dda/server.h"
#include "device/render_services.h"
#include "device/sound/sound_manager.h"
#include "device/tests/sound_test_support.h"
#include "io/buffer_stream.h"
#include "io/repository.h"
#include "platform/little_endian.h"
#include "platform/sound/sound_library.h"
#include "startup/services.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/memory_storage.h"
#include "testsupport/scripted_message_box.h"

namespace SoundManagerTests {

namespace {

using namespace Device::Sound;
using DeviceTests::eSoundOptions;
using DeviceTests::MakeSineWav;
namespace Al = Platform::Sound;

// Percent entries give a group its share in hundredths, so 25 becomes 0.25, and may add a voice
// limit, as the 2 for speech. Loudness entries give a minimum and a maximum distance in units of
// 20 world units, so 5 and 100 become 100 and 2000, and may add a priority, which is -1 when left
// out.
constexpr const char* kSoundSet = R"({sound
  {percent "effects" 25}
  {percent "speech" 1 2}
  {percent "emotions" 0.01}
  {loudness "default" 2 30}
  {loudness "Loud" 5 100 3}
})";

// Root mean square of one channel of interleaved stereo: channel 0 reads samples 0, 2, 4 and
// channel 1 reads 1, 3, 5. The divisor is the number of frames, so the block must not be empty;
// with no frames the result would be 0/0.
double ChannelRms(const std::vector<int16_t>& stereo, size_t channel) {
  double sum = 0.0;
  for (size_t i = channel; i < stereo.size(); i += 2) sum += static_cast<double>(stereo[i]) * stereo[i];
  return std::sqrt(sum / static_cast<double>(stereo.size() / 2));
}

// The manager over the deterministic back end (a driver maximum of 20
// samples), the options above, and a sound.set in memory.
class SoundManager : public ::testing::Test {
 protected:
  // Leaves Init to the tests, so that they can change the options or the output first; the bound
  // function returns options_, so such changes are seen without binding again. snd_disable is set
  // to 0 because a failed start leaves it at 1.
  void SetUp() override {
    IO::Repository::Clear();
    IoTests::PutMemoryFile("resource/sound/sound.set", kSoundSet);
    Al::eDeterministicSettings settings;
    settings.maxSamples = 20;
    Al::UseDeterministicOutput(settings);
    Startup::Menus().currentOptions.Bind([this] { return static_cast<DDA::eServer*>(&options_); });
    Core::FindVariable("snd_disable")->SetInt(0);
    eManager::ForgetNoDeviceNoteForTests();
  }
  void TearDown() override {
    // The manager is shut down while its options and files are still in place. The functions
    // unbound next capture the fixture or a test's local variable, so they must not stay bound for
    // later tests.
    Manager().Shutdown();
    Device::Services::Render().readCamera.Unbind();
    Startup::Menus().currentOptions.Unbind();
    IO::Repository::Clear();
  }

  // A loaded sound, as the resource kind loads a ".wav" file.
  static tRef<eBuffer> LoadedSound(const std::string& image) {
    auto buffer = tRef<eBuffer>(new eBuffer(), kAdoptRef);
    std::string bytes = image;
    IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    buffer->LoadBinary(stream);
    return buffer;
  }

  // Read by the manager through the binding made in SetUp, and also written by it: a refused
  // speaker configuration is replaced here by the one that worked.
  eSoundOptions options_;
  CoreTests::eSavedVariable disable_{*Core::FindVariable("snd_disable")};
};

TEST_F(SoundManager, SoundSetGivesSharesLimitsAndLoudnessClassesInWorldUnits) {
  Manager().Init();
  EXPECT_FLOAT_EQ(Manager().GroupShare(kGroupEffects), 0.25f);
  EXPECT_EQ(Manager().GroupLimit(kGroupSpeech), 2);
  EXPECT_EQ(Manager().GroupLimit(kGroupEnvironment), 1000) << "a group without an entry";
  // The quota is the pool size times the share: 16 x 0.25 = 4 for effects, 16 x 0.0001 = 0.0016
  // for emotions and 16 x 0.01 = 0.16 for speech, the last two raised to the least quota of 1.
  SampleHandlePoolSize() = 16;
  EXPECT_EQ(Manager().GroupQuota(kGroupEffects), 4);
  EXPECT_EQ(Manager().GroupQuota(kGroupEmotions), 1) << "pool x share below 1 still gives 1";
  EXPECT_EQ(Manager().GroupQuota(kGroupSpeech), 1);

  ASSERT_EQ(Manager().Loudness().size(), 2u);
  const eLoudness* loud = Manager().FindLoudness("LOUD", false);
  ASSERT_NE(loud, nullptr);
  EXPECT_FLOAT_EQ(loud->minDistance, 100.0f);
  EXPECT_FLOAT_EQ(loud->maxDistance, 2000.0f);
  EXPECT_EQ(loud->priority, 3);
  EXPECT_EQ(Manager().FindLoudness("default", false)->priority, -1);
  EXPECT_EQ(Manager().FindLoudness("quiet", true), Manager().DefaultLoudness());
  EXPECT_EQ(Manager().FindLoudness("quiet", false), nullptr);
  EXPECT_FLOAT_EQ(Manager().RequireDefaultLoudness().maxDistance, 600.0f);
}

TEST_F(SoundManager, ASecondInitReadsSoundSetAfreshFromTheDefaults) {
  Manager().Init();
  ASSERT_FLOAT_EQ(Manager().GroupShare(kGroupEffects), 0.25f);
  ASSERT_EQ(Manager().GroupLimit(kGroupSpeech), 2);
  // The game data is reloaded with the effects' share and the speech limit
  // taken out of the file.
  IoTests::PutMemoryFile("resource/sound/sound.set", R"({sound
  {percent "speech" 1}
  {loudness "default" 2 30}
})");
  // Both values that the new file leaves out must return to their defaults. Speech still has an
  // entry, but without its second number the old limit of 2 must not survive.
  Manager().Init();
  EXPECT_FLOAT_EQ(Manager().GroupShare(kGroupEffects), eManager::kDefaultGroupShare);
  EXPECT_EQ(Manager().GroupLimit(kGroupSpeech), eManager::kDefaultGroupLimit);
  EXPECT_FLOAT_EQ(Manager().GroupShare(kGroupSpeech), 0.01f);
  EXPECT_FLOAT_EQ(Manager().GroupShare(kGroupEmotions), eManager::kDefaultGroupShare);
  ASSERT_EQ(Manager().Loudness().size(), 1u);
}

TEST_F(SoundManager, SoundSetMistakesAreFatal) {
  struct eCase {
    const char* text;
    const char* message;
  };
  // 1e39 is beyond the largest float, about 3.4e38, so it fails while being read. 1e38 does fit,
  // but 20 times that, in world units, does not, so the distance check has to refuse it. The limit
  // rows try -1 and 0 below the allowed range and 70000 above it.
  const eCase cases[] = {
      {R"({sound {volume "effects" 25}})", "unexpected token"},
      {R"({sound {percent "effects" 25 2.5}})", "Integer expected!"},
      {R"({sound {percent "effects" -5}})", "Sound share -5 must be a number of 0 or more"},
      {R"({sound {percent "x" 1e39}})", "Number out of range!"},  // the reader's own refusal
      {R"({sound {percent "speech" 20 -1}})", "Sound voice limit -1 must be from 1 to 65535"},
      {R"({sound {percent "speech" 20 0}})", "Sound voice limit 0 must be"},
      {R"({sound {percent "speech" 20 70000}})", "Sound voice limit 70000 must be"},
      {R"({sound {loudness "far" -1 30}})", "Loudness distance -1 must be a number of 0 or more"},
      {R"({sound {loudness "far" 2 1e38}})", "Loudness distance"},
  };
  for (const eCase& c : cases) {
    IoTests::PutMemoryFile("resource/sound/sound.set", std::string("\n") + c.text);
    const std::string message = CoreTests::RaisedMessage([] { Manager().Init(); });
    EXPECT_NE(message.find(c.message), std::string::npos) << c.text << ": " << message;
    EXPECT_NE(message.find("/sound/sound.set"), std::string::npos) << message;
    EXPECT_NE(message.find("2:\t{sound"), std::string::npos) << "the line: " << message;
  }
  IoTests::PutMemoryFile("resource/sound/sound.set", R"({sound {loudness "loud" 5 100}})");
  Manager().Init();
  EXPECT_EQ(Manager().DefaultLoudness(), nullptr);
  EXPECT_EQ(CoreTests::FatalMessage([] { (void)Manager().RequireDefaultLoudness(); }),
            "No 'default' loudness in sound.set");
}

TEST_F(SoundManager, StartOpensTheDriverWithTheSpeakerRateAndBufferOptions) {
  struct eCase {
    const char* speaker;
    User::eSoundRate rate;
    User::eSoundBuffers buffers;
    int32_t spec;
    int32_t hertz;
    int32_t pool;
  };
  // Speaker names are matched without regard to case, and an empty name opens the same
  // specification as surround_sound, 16. Buffer options of 8 and 16 set the pool directly; with a
  // driver maximum of 20 samples, 32 gives 16 and not 20.
  const eCase cases[] = {
      {"EAX", User::SoundRate11kHz, User::SoundBuffers32, 192, 11025, 16},
      {"surround_sound", User::SoundRate22kHz, User::SoundBuffers8, 16, 22050, 8},
      {"", User::SoundRate44kHz, User::SoundBuffers16, 16, 44100, 16},
      {"51_Discrete", User::SoundRate44kHz, User::SoundBuffers32, 96, 44100, 16},
  };
  for (const eCase& c : cases) {
    options_.speaker = c.speaker;
    options_.rate = c.rate;
    options_.buffers = c.buffers;
    Manager().Init();
    EXPECT_EQ(Al::DeterministicOpenedSpec(), c.spec) << c.speaker;
    EXPECT_EQ(Manager().SpeakerSpec(), c.spec) << c.speaker;
    EXPECT_EQ(Al::DeterministicOpenedRate(), c.hertz) << c.rate;
    EXPECT_EQ(SampleHandlePoolSize(), c.pool) << c.buffers;
    EXPECT_EQ(PooledSampleHandles(), static_cast<size_t>(c.pool));
    EXPECT_NE(GetDriver(), nullptr);
    Manager().Shutdown();
    EXPECT_EQ(GetDriver(), nullptr);
  }
  EXPECT_EQ(GetSpeakerConfigCount(), 10);
  EXPECT_STREQ(GetSpeakerConfigName(9), "eax");
  EXPECT_EQ(GetSpeakerConfigIndex("Headphones"), 1);
  EXPECT_EQ(SoundRateValue(3), -1);
}

TEST_F(SoundManager, ARefusedSpeakerConfigurationIsRetriedAsStereoAndKept) {
  Al::DeterministicSettings().refusedSpecs = {Al::kSpecEax};
  options_.speaker = "eax";
  Manager().Init();
  EXPECT_EQ(Al::DeterministicOpenedSpec(), Al::kSpecStereo);
  EXPECT_EQ(Manager().SpeakerSpec(), Al::kSpecStereo);
  EXPECT_EQ(options_.speaker, "stereo_speakers");
  EXPECT_FALSE(IsDisabled());
}

TEST_F(SoundManager, SoundThatCannotStartIsDisabledWithoutFailingTheProgram) {
  {
    Al::DeterministicSettings().failOpens = 2;
    CoreTests::eWarnings warnings;
    Manager().Init();
    EXPECT_TRUE(IsDisabled());
    EXPECT_EQ(GetDriver(), nullptr);
    EXPECT_EQ(warnings.Count("Unable to open MSS digital driver"), 1u);
    EXPECT_EQ(warnings.Count("Disabling sound system"), 1u);
    EXPECT_EQ(warnings.Count("told to fail"), 1u) << "the library's own reason";
    const int32_t handle = Manager().AllocateVoice();
    EXPECT_NE(Manager().FindVoice(handle), nullptr) << "voices are still handed out";
    Manager().Shutdown();
  }
  Core::FindVariable("snd_disable")->SetInt(0);
  Al::UseOutputFactory([](std::string& error) {
    error = "no audio here";
    return std::unique_ptr<Al::eOutput>();
  });
  CoreTests::eWarnings warnings;
  Manager().Init();
  EXPECT_EQ(warnings.Count("Unable to initialize MSS"), 1u);
  EXPECT_EQ(warnings.Count("no audio here"), 1u);
  EXPECT_EQ(warnings.Count("Disabling sound system"), 1u);
  EXPECT_EQ(Core::FindVariable("snd_disable")->GetInt(), 1);
  EXPECT_EQ(Manager().Loudness().size(), 2u) << "sound.set stays loaded";
}

TEST_F(SoundManager, WithoutAnAudioDeviceTheRunSaysOnceThatSoundPlaysIntoNothing) {
  const CoreTests::eConsoleLines lines({"con_messages"});
  Manager().Init();
  EXPECT_EQ(lines.Count("sound plays into nothing"), 0u) << "a device plays it";
  Al::DeterministicSettings().noDevice = true;
  for (int start = 0; start < 2; ++start) {
    Manager().Init();
    EXPECT_FALSE(IsDisabled()) << "the run goes on with sound";
    EXPECT_NE(GetDriver(), nullptr);
    Manager().Shutdown();
  }
  EXPECT_EQ(lines.Count("No audio device: sound plays into nothing"), 1u);
}

TEST_F(SoundManager, StaleHandlesFindNoVoiceAndTheSequenceWrapsAfter65536) {
  Manager().Init();
  Manager().StopAll();
  const int32_t first = Manager().AllocateVoice();
  EXPECT_EQ(first & 0xFFFF, 0);
  Manager().StopVoice(first);
  const int32_t second = Manager().AllocateVoice();
  EXPECT_EQ(second & 0xFFFF, 0) << "the freed slot is reused";
  // A handle keeps the slot index in its low 16 bits and a sequence number in the high 16. The
  // unsigned casts keep sign bits out of the shift, and the sum is cut back to 16 bits so that
  // 65535 + 1 compares as 0.
  EXPECT_EQ(static_cast<uint16_t>(static_cast<uint32_t>(second) >> 16),
            static_cast<uint16_t>((static_cast<uint32_t>(first) >> 16) + 1));
  EXPECT_EQ(Manager().FindVoice(first), nullptr);
  EXPECT_NE(Manager().FindVoice(second), nullptr);
  EXPECT_EQ(Manager().FindVoice(-1), nullptr);
  EXPECT_EQ(Manager().FindVoice(5), nullptr) << "an index outside the array";
  Manager().StopVoice(second);
  // Two allocations are done and this loop makes 65,534 more, each reusing slot 0. The next one is
  // number 65,537, whose sequence number is 65,536 steps past the first and so equal to it in 16
  // bits.
  for (int i = 2; i < 65536; ++i) Manager().StopVoice(Manager().AllocateVoice());
  const int32_t wrapped = Manager().AllocateVoice();
  EXPECT_EQ(wrapped, first) << "65,536 allocations later the sequence is back where it was";
  EXPECT_NE(Manager().FindVoice(first), nullptr) << "so is the handle: the sequence is 16 bits";
}

TEST_F(SoundManager, FreedSlotsAreReusedFirstInFirstOutAndTheRingKeepsItsOrderWhenItGrows) {
  Manager().Init();
  std::vector<int32_t> handles;
  for (int i = 0; i < 12; ++i) handles.push_back(Manager().AllocateVoice());
  const std::vector<int32_t> order = {5, 2, 9, 0, 11, 7};
  for (int32_t index : order) Manager().StopVoice(handles[static_cast<size_t>(index)]);
  EXPECT_EQ((Manager().AllocateVoice() & 0xFFFF), 5);
  EXPECT_EQ((Manager().AllocateVoice() & 0xFFFF), 2);
  // Taking out 5 and 2 left 9, 0, 11 and 7; these five make nine, one more than a ring of 8 holds.
  // It grows to 16, and the entries must keep their order, old ones first.
  for (int32_t index : {1, 3, 4, 6, 8}) Manager().StopVoice(handles[static_cast<size_t>(index)]);
  EXPECT_EQ(Manager().FreeSlots().Capacity(), 16) << "nine free slots: grown from 8";
  EXPECT_EQ(Manager().FreeSlots().InOrder(), (std::vector<int32_t>{9, 0, 11, 7, 1, 3, 4, 6, 8}));
  Manager().StopAll();
  EXPECT_TRUE(Manager().Voices().empty());
  EXPECT_EQ(Manager().FreeSlots().Capacity(), 16);
  EXPECT_EQ((Manager().AllocateVoice() & 0xFFFF), 0);
}

TEST_F(SoundManager, APositionSetBeforeStartIsOnlyStoredAndSentAtTheStart) {
  Manager().Init();
  const tRef<eBuffer> loaded = LoadedSound(MakeSineWav(8000, 22050));
  ASSERT_EQ(loaded->GetSampleCount(), 8000);
  // Plays the sound at one position on a newly allocated voice and measures the left channel. The
  // voice has no handle before Start, so the position waits in the object under the pending flag,
  // and Start has to send it; if it did not, both distances would sound equally loud.
  auto loudness = [&](const Vec3& position) {
    eVoice* voice = Manager().FindVoice(Manager().AllocateVoice());
    voice->CopyFrom(*loaded, 0);
    voice->SetDistances(20.0f, 1000.0f);
    voice->SetPosition(position);
    EXPECT_EQ(voice->GetHandle(), nullptr);
    EXPECT_NE(voice->GetFlags() & eBuffer::kPositionPending, 0);
    voice->Start(false);
    EXPECT_EQ(voice->GetFlags() & eBuffer::kPositionPending, 0);
    EXPECT_TRUE(voice->IsPlaying());
    const double rms = ChannelRms(Al::DeterministicRender(2000), 0);
    Manager().ReleaseVoice(*voice);
    return rms;
  };
  // 10 lies inside the minimum distance of 20, so this one is heard at full level. At 40 the gain
  // is 20 / (20 + 5 x (40 - 20)) = 1/6.
  const double near = loudness(Vec3(0.0f, 10.0f, 0.0f));
  const double far = loudness(Vec3(0.0f, 40.0f, 0.0f));
  EXPECT_GT(near, 1000.0);
  EXPECT_NEAR(far / near, 1.0 / 6.0, 0.01) << "twice the minimum with the rolloff of 5";
  EXPECT_EQ(PooledSampleHandles(), 16u) << "every borrowed handle is back";
}

TEST_F(SoundManager, A2DVoiceOwnsItsHandleWhilePlayingAndPauseStopsAndRestartsLoops) {
  Manager().Init();
  const tRef<eBuffer> loaded = LoadedSound(MakeSineWav(500, 22050));
  const int32_t onceHandle = Manager().AllocateVoice();
  const int32_t loopingHandle = Manager().AllocateVoice();
  eVoice* once = Manager().FindVoice(onceHandle);
  eVoice* looping = Manager().FindVoice(loopingHandle);
  once->CopyFrom(*loaded, 0);
  once->SetTwoD(true);
  once->Start(false);
  ASSERT_NE(once->GetHandle(), nullptr);
  looping->CopyFrom(*loaded, 0);
  looping->SetTwoD(true);
  looping->state |= eVoice::kLoop;
  looping->Start(true);
  (void)Al::DeterministicRender(300);
  // The 300 frames rendered at 44100 use only 150 of the sound's 500 at 22050, so the one-shot is
  // cut in the middle and has not ended by itself.
  Manager().Pause(true);
  EXPECT_TRUE(Manager().IsPaused());
  EXPECT_EQ(once->GetHandle(), nullptr);
  EXPECT_FALSE(looping->IsStarted());
  Manager().Pause(false);
  EXPECT_FALSE(once->IsStarted()) << "a cut one-shot stays cut";
  EXPECT_TRUE(looping->IsPlaying());
  EXPECT_EQ(looping->state & eVoice::kPausedByManager, 0);
  (void)Al::DeterministicRender(2000);
  EXPECT_TRUE(looping->IsPlaying());
  // CopyFrom shares the sound file by reference instead of copying its data, which is why stopping
  // the voices brings the count back to 1.
  EXPECT_EQ(loaded->GetSoundFile()->RefCount(), 3) << "the loaded sound and both voices";
  Manager().StopAll();
  EXPECT_EQ(loaded->GetSoundFile()->RefCount(), 1);
}

TEST_F(SoundManager, AReusedVoiceSlotKeepsNothingOfItsLastSound) {
  Manager().Init();
  const tRef<eBuffer> loaded = LoadedSound(MakeSineWav(4000, 22050));
  eVoice* voice = Manager().FindVoice(Manager().AllocateVoice());
  voice->CopyFrom(*loaded, 0);
  voice->SetTwoD(true);
  voice->Start(true);
  ASSERT_GT(ChannelRms(Al::DeterministicRender(1000), 0), 1000.0);
  Manager().StopVoice(voice->handle);

  // The slot again, for a sound that has no data (as one loaded while sound
  // was off): it counts no samples and plays nothing.
  eVoice* reused = Manager().FindVoice(Manager().AllocateVoice());
  ASSERT_EQ(reused, voice);
  EXPECT_EQ(reused->GetSampleCount(), 0);
  EXPECT_EQ(reused->GetSoundFile(), nullptr);
  reused->SetTwoD(true);
  reused->Start(true);
  EXPECT_FALSE(reused->IsPlaying());
  EXPECT_EQ(ChannelRms(Al::DeterministicRender(1000), 0), 0.0);
  EXPECT_EQ(loaded->GetSoundFile()->RefCount(), 1) << "only the loaded sound holds its file";
}

TEST_F(SoundManager, SceneAndPauseEventsStopPauseAndRefresh) {
  Manager().Init();
  (void)Manager().AllocateVoice();
  // The events go through eEvent::Send and not to the manager directly, so this also shows that
  // the manager listens for them. For a pause event, data 1 pauses and 0 resumes.
  eEvent pause{.id = eManager::kEventPause, .data = 1};
  eEvent::Send(pause);
  EXPECT_TRUE(Manager().IsPaused());
  eEvent resume{.id = eManager::kEventPause, .data = 0};
  eEvent::Send(resume);
  EXPECT_FALSE(Manager().IsPaused());
  eEvent ended{.id = eManager::kEventSceneDestroyed};
  eEvent::Send(ended);
  EXPECT_TRUE(Manager().Voices().empty());
  eEvent ready{.id = eManager::kEventSceneReady};
  eEvent::Send(ready);
  EXPECT_EQ(Manager().NextVolumeRefresh(), 0u);
}

TEST_F(SoundManager, AFileTheLibraryCannotPlayCountsAsFinished) {
  Manager().Init();
  CoreTests::eWarnings warnings;
  // The text starts like a wave file but has no valid chunks. The one warning comes at load time,
  // and the buffer can still be copied and started, with 0 samples.
  const tRef<eBuffer> loaded = LoadedSound("RIFF....WAVEnothing");
  EXPECT_EQ(loaded->GetSampleCount(), 0);
  EXPECT_EQ(warnings.Count("cannot be played"), 1u);
  eVoice* voice = Manager().FindVoice(Manager().AllocateVoice());
  voice->CopyFrom(*loaded, 0);
  voice->SetTwoD(true);
  voice->Start(false);
  EXPECT_FALSE(voice->IsPlaying());
}

TEST_F(SoundManager, TheListenerFollowsTheCameraAndLooksAlongItsHeadingWhenItLooksStraightDown) {
  Device::Services::eCameraView view;
  // The eye is 1000 above the target and a viewAngle of pi/2 means straight down, so nine tenths
  // of the way is 1000 - 900 = 100 in height.
  view.eye = Vec3(100.0f, 200.0f, 1000.0f);
  view.target = Vec3(100.0f, 200.0f, 0.0f);
  view.viewAngle = 1.5707964f;
  view.yawAngle = 0.0f;
  view.direction = Vec3(0.0f, 0.0f, -1.0f);
  // The function copies out the local view as it is at each call, so the changes made to it
  // further down reach the manager at UpdateListener.
  Device::Services::Render().readCamera.Bind(
      [&view](Device::Services::eCameraHandle, Device::Services::eCameraView& out) {
        out = view;
        return true;
      });
  Manager().Init();
  Manager().SetCamera(&view);
  EXPECT_FLOAT_EQ(Manager().ListenerPosition().z, 100.0f) << "nine tenths of the way to the target";
  EXPECT_FLOAT_EQ(Manager().ListenerPosition().x, 100.0f);

  // A sound beside the listener: with yaw 0 the camera heads along -y and
  // the right of its picture is +x (up x forward), so that is where it is heard.
  const tRef<eBuffer> loaded = LoadedSound(MakeSineWav(4000, 22050));
  eVoice* voice = Manager().FindVoice(Manager().AllocateVoice());
  voice->CopyFrom(*loaded, 0);
  voice->SetDistances(20.0f, 1000.0f);
  voice->SetPosition(Vec3(110.0f, 200.0f, 100.0f));
  voice->Start(false);
  const std::vector<int16_t> out = Al::DeterministicRender(2000);
  EXPECT_LT(ChannelRms(out, 0), 1.0);
  EXPECT_GT(ChannelRms(out, 1), 1000.0);

  view.viewAngle = 0.0f;
  view.eye = Vec3(0.0f, 0.0f, 0.0f);
  view.target = Vec3(0.0f, 100.0f, 0.0f);
  Manager().UpdateListener();
  EXPECT_FLOAT_EQ(Manager().ListenerPosition().y, 10.0f) << "a tenth of the way when level";
}

TEST_F(SoundManager, GroupVolumesComeFromTheOptionsAndReachTheVoicesOfTheGroup) {
  options_.effects = 50.0f;
  options_.environment = 20.0f;
  Manager().Init();
  // Options are percentages, so 50 becomes 0.5. The environment option also sets kGroupOther, as
  // no other option is at 20.
  EXPECT_FLOAT_EQ(Manager().GroupVolume(kGroupEffects), 0.5f);
  EXPECT_FLOAT_EQ(Manager().GroupVolume(kGroupOther), 0.2f);
  eFolder folder;
  folder.channel.group = kGroupSpeech;
  // A voice finds its group through its entry and that entry's folder. Its level is the entry's
  // 0.5 times the group's volume, so 0.8 gives 0.4.
  folder.entries.push_back({&folder, "line", 0.5f});
  eVoice* voice = Manager().FindVoice(Manager().AllocateVoice());
  voice->entry = &folder.entries[0];
  voice->SetTwoD(true);
  Manager().SetGroupVolume(kGroupSpeech, 0.8f);
  EXPECT_FLOAT_EQ(voice->GetLevel(), 0.4f);
  Manager().SetGroupVolume(kGroupEffects, 0.1f);
  EXPECT_FLOAT_EQ(voice->GetLevel(), 0.4f) << "another group's voices keep theirs";
  // The voice points into the local folder, so it has to be stopped before the folder goes out of
  // scope.
  Manager().StopAll();
}

TEST_F(SoundManager, TheFileCallbacksReadTheRepositoryAndAMissingFileFailsToOpen) {
  IoTests::PutMemoryFile("resource/music/theme.wav", "0123456789");
  uintptr_t handle = 0;
  {
    // The failed open is the whole answer: no error box, no error left set.
    const CoreTests::eErrorFlagsCleared clearedAfter;
    TestSupport::eScriptedMessageBox boxes;
    EXPECT_EQ(FileOpen("/music/missing.wav", &handle), 0u);
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_FALSE(Error::IsReported());
  }
  ASSERT_EQ(FileOpen("\\MUSIC\\Theme.wav", &handle), 1u);
  char bytes[16] = {};
  // The read asks for 16 bytes from position 4 of a 10-byte file and gets the 6 that remain. That
  // leaves the position at 10, which the seek with the unknown origin 7 then reports.
  EXPECT_EQ(FileSeek(handle, 4, Al::kSeekBegin), 4);
  EXPECT_EQ(FileRead(handle, bytes, 16), 6u);
  EXPECT_EQ(std::string(bytes, 6), "456789");
  EXPECT_EQ(FileSeek(handle, 0, 7), 10) << "an unknown origin does not move";
  FileClose(handle);
}

}  // namespace

}  // namespace SoundManagerTests
