/*
 * Runs the media manager on a sound back end that advances only when the test renders frames, with
 * small sine files in memory. Two clocks are therefore driven by hand: DeterministicRender moves
 * the stream positions, and each kEventBeforeQuant moves the fades by 100 ms and notices ended
 * streams. Play, Stop, Save and Load act on the manager's slots, which the tests read directly,
 * while eStreamEnds collects the slot numbers announced as ended. Scene events then resume, stop
 * or close the slots.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "core/quant_control.h"
#include "device/services.h"
#include "device/sound/media_manager.h"
#include "device/sound/sound_front_end.h"
#include "device/sound/sound_manager.h"
#include "device/tests/sound_test_support.h"
#include "io/repository.h"
#include "platform/sound/sound_library.h"
#include "startup/services.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/memory_storage.h"
#include "testsupport/io/text_data.h"

namespace {

namespace Media = Device::Media;

// Event 114's parameters, in order.
class eStreamEnds : public eEventable {
 public:
  eStreamEnds() { Subscribe(Media::kEventStreamEnded); }
  // The event's data is the slot number, or -1 when a play started nothing.
  void HandleEvent(eEvent& event) override { slots.push_back(static_cast<int32_t>(event.data)); }
  std::vector<int32_t> slots;
};

// Gives the root mean square of the next mixed samples as a measure of loudness. Rendering also
// moves the streams on, so a call changes positions as well as measuring. At least one frame must
// be asked for, since the sum is divided by the number of samples.
double MixRms(uint32_t frames) {
  const std::vector<int16_t> out = Platform::Sound::DeterministicRender(frames);
  double sum = 0.0;
  for (int16_t value : out) sum += static_cast<double>(value) * value;
  return std::sqrt(sum / static_cast<double>(out.size()));
}

// The media manager over the sound library's deterministic back end, with
// streams of files in memory and quanta of 100 ms.
class MediaStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    IO::Repository::Clear();
    IoTests::PutMemoryFile("resource/sound/sound.set", R"({sound {loudness "default" 2 30}})");
    // Each file has 44,100 frames at 22,050 Hz, so it lasts two seconds.
    for (const char* name : {"a", "b", "c"}) {
      IoTests::PutMemoryFile(std::string("resource/music/") + name + ".wav", DeviceTests::MakeSineWav(44100, 22050));
    }
    Platform::Sound::UseDeterministicOutput();
    // The options are bound before the managers start, since the channel volumes are taken from
    // them.
    Startup::Menus().currentOptions.Bind([this] { return static_cast<DDA::eServer*>(&options_); });
    Core::FindVariable("snd_disable")->SetInt(0);
    Core::FindVariable("s_mediaDisabled")->SetInt(0);
    // A quant of 100 ms makes a fade of N seconds take 10 x N updates.
    Core::GetQuantControl().SetQuantStep(100);
    Device::Services::Gui().stopAllMedia.Bind([this](bool immediate) { playerStops_.push_back(immediate); });
    Device::Sound::Manager().Init();
    Media::Manager().Init();
  }
  // Goes backwards through SetUp: the media manager lets go of its streams while the sound manager
  // still runs, and the bindings that reach into this fixture go after both.
  void TearDown() override {
    Media::Manager().Shutdown();
    Device::Sound::Manager().Shutdown();
    Device::Services::Gui().stopAllMedia.Unbind();
    Startup::Menus().currentOptions.Unbind();
    IO::Repository::Clear();
  }

  static void Send(int id) {
    eEvent event{.id = id};
    eEvent::Send(event);
  }
  // The index is not checked, so a test must know that the slot exists.
  static Media::eStream& Slot(int32_t index) { return Media::Manager().Streams()[static_cast<size_t>(index)]; }

  DeviceTests::eSoundOptions options_;
  // The saved variables are members so that they are built before SetUp changes any value.
  CoreTests::eSavedVariable soundDisable_{*Core::FindVariable("snd_disable")};
  CoreTests::eSavedVariable mediaDisable_{*Core::FindVariable("s_mediaDisabled")};
  CoreTests::eQuantControlState quantState_;
  eStreamEnds ends_;
  std::vector<bool> playerStops_;
};

TEST_F(MediaStreams, StoppingAllFadesEveryStreamAndAnnouncesEachAtSilence) {
  EXPECT_EQ(Media::Play("/music/a", 0, 0.0f, true), 0);
  EXPECT_EQ(Media::Play("/music/b", 1, 0.0f, true), 1);
  EXPECT_FLOAT_EQ(Slot(0).level, 1.0f);
  Media::Stop("", 3.0f);
  EXPECT_EQ(playerStops_, std::vector<bool>{false}) << "the interface player fades too";
  int quants = 0;
  // The cap of 100 ends the loop if a fade never announces its end. The check on the count then
  // fails instead of the test hanging.
  while (ends_.slots.size() < 2 && quants < 100) {
    Send(Media::eManager::kEventBeforeQuant);
    ++quants;
  }
  EXPECT_NEAR(quants, 30, 1) << "three seconds of 100 ms quanta";
  EXPECT_EQ(ends_.slots, (std::vector<int32_t>{1, 0})) << "the last slot is updated first";
  EXPECT_EQ(Slot(0).name, "/music/a.wav") << "a silent stream keeps its slot";
  EXPECT_EQ(Platform::Sound::AIL_stream_status(Slot(0).handle), Platform::Sound::kStatusStopped);

  EXPECT_EQ(Media::Play("/music/a", 0, 2.0f, true), 0) << "played again in its slot";
  Send(Media::eManager::kEventBeforeQuant);
  // A fade of two seconds adds 100 / 2000 = 0.05 per quant.
  EXPECT_FLOAT_EQ(Slot(0).level, 0.05f) << "fading in from silence";
  Media::Stop("", 0.0f);
  // A fade time of 0 asks the interface player to stop at once, where the fade of three seconds
  // above passed false.
  EXPECT_EQ(playerStops_.back(), true);
}

TEST_F(MediaStreams, TheChannelVolumeScalesTheFadeLevel) {
  ASSERT_EQ(Media::Play("/music/a", 2, 0.0f, true), 0);
  Media::Manager().SetChannelVolume(2, 1.0f);
  (void)MixRms(441);
  // The reference is measured only after a short render at the new volume has been thrown away.
  const double full = MixRms(4410);
  Media::Manager().SetChannelVolume(2, 0.5f);
  Slot(0).SetLevel(0.5f);
  const double quarter = MixRms(4410);
  EXPECT_GT(full, 1000.0);
  // The channel volume and the fade level multiply: 0.5 x 0.5 = 0.25 of the full loudness.
  EXPECT_NEAR(quarter / full, 0.25, 0.01);
  Media::Manager().SetChannelVolume(1, 0.0f);
  EXPECT_NEAR(MixRms(4410) / full, 0.25, 0.01) << "another channel's volume leaves it";
  EXPECT_FLOAT_EQ(Media::Manager().ChannelVolume(0), 1.0f) << "game music at 100 in the options";
  // 7 is not a channel, so its volume reads as 0.
  EXPECT_FLOAT_EQ(Media::Manager().ChannelVolume(7), 0.0f);
}

TEST_F(MediaStreams, ANameIsFoundWithItsExtensionOrAsTheBeginningOfALongerName) {
  // The contents need not be sound, because these files are only looked up and never played.
  IoTests::PutMemoryFile("resource/music/battle.wav", "x");
  IoTests::PutMemoryFile("resource/music/battle_end.wav", "x");
  IoTests::PutMemoryFile("resource/music/theme_long.wav", "x");
  IoTests::PutMemoryFile("resource/music/theme_long.txt", "x");
  CoreTests::eWarnings warnings;
  // A file that matches exactly with its extension wins over battle_end.wav, which also begins
  // with the name.
  EXPECT_EQ(Media::Manager().FindFile("/music/battle"), "/music/battle.wav");
  EXPECT_EQ(Media::Manager().FindFile("/Music/Battle.wav"), "/music/battle.wav");
  // With no theme.wav the beginning of the name decides, and the .txt file next to the match is
  // passed over.
  EXPECT_EQ(Media::Manager().FindFile("/music/theme"), "/music/theme_long.wav");
  EXPECT_EQ(Media::Manager().FindFile(""), "");
  EXPECT_EQ(warnings.Lines().size(), 0u);

  ASSERT_EQ(Media::Play("/music/a", 0, 0.0f, true), 0);
  EXPECT_EQ(Media::Play("/music/none", 0, 0.0f, false), -1);
  EXPECT_EQ(ends_.slots, std::vector<int32_t>{-1}) << "a play that starts nothing is announced";
  EXPECT_EQ(warnings.Count("Media file \"/music/none\" not found"), 1u);
  Media::Stop("/music/none", 0.0f);
  // An unknown name must not be taken for the empty one, which stops everything.
  EXPECT_TRUE(Slot(0).playing) << "a name that finds no file stops nothing";
  EXPECT_TRUE(playerStops_.empty());
  Media::Stop("/music/a", 0.0f);
  EXPECT_FALSE(Slot(0).playing);
}

TEST_F(MediaStreams, AFileTheLibraryCannotOpenIsRefusedEveryTimeItIsPlayed) {
  IoTests::PutMemoryFile("resource/music/broken.wav", "RIFF\4\0\0\0WAVE");
  CoreTests::eWarnings warnings;
  // Repeating the play shows that a refusal leaves nothing behind that a later attempt could
  // mistake for a loaded stream.
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_EQ(Media::Play("/music/broken", 0, 0.0f, false), -1) << "attempt " << attempt;
  }
  EXPECT_EQ(ends_.slots, (std::vector<int32_t>{-1, -1, -1})) << "each refusal is announced";
  EXPECT_EQ(warnings.Count("MediaManager: cannot play \"/music/broken.wav\""), 3u);
  EXPECT_EQ(Media::Manager().FindSlot("/music/broken.wav"), -1) << "no slot keeps the name without a stream";
  EXPECT_EQ(Media::Play("/music/a", 0, 0.0f, false), 0) << "the slot it tried is free";
}

TEST_F(MediaStreams, AOneShotThatEndsIsAnnouncedAndKeepsItsSlot) {
  ASSERT_EQ(Media::Play("/music/c", 1, 0.0f, false), 0);
  (void)Platform::Sound::DeterministicRender(2 * 44100 + 100);
  // The render above passed the file's two seconds, but the manager sees the end only in its
  // update.
  Send(Media::eManager::kEventBeforeQuant);
  EXPECT_EQ(ends_.slots, std::vector<int32_t>{0});
  EXPECT_EQ(Slot(0).name, "/music/c.wav");
  EXPECT_FALSE(Slot(0).playing);
}

TEST_F(MediaStreams, ASavedGameResumesItsStreamsFromSilenceWhereTheyWere) {
  // The three streams cover the cases a save must tell apart: one fading in, one at full level
  // that plays once, and one looping that is told to fade out below.
  ASSERT_EQ(Media::Play("/music/a", 1, 2.0f, true), 0);
  ASSERT_EQ(Media::Play("/music/b", 2, 0.0f, false), 1);
  ASSERT_EQ(Media::Play("/music/c", 0, 0.0f, true), 2);
  // Ten quants of 100 ms bring the fade of two seconds halfway, to about 0.5.
  for (int i = 0; i < 10; ++i) Send(Media::eManager::kEventBeforeQuant);
  (void)Platform::Sound::DeterministicRender(22050);
  Media::Stop("/music/c", 5.0f);
  const std::string saved = IoTests::Written([](eSDLWriter& writer) { Media::Manager().Save(writer); });
  // Half a second of a 22,050 Hz file: 11,025 frames.
  EXPECT_EQ(saved,
            "{\"/music/a.wav\" 1 1 0.50000006 0.0005 11025}\r\n"
            "{\"/music/b.wav\" 0 2 1 0 11025}\r\n"
            "{\"/music/c.wav\" 0 0 1 -0.0002 11025}\r\n");

  // Restarting the manager closes the old streams, so what follows comes from the saved text
  // alone.
  Media::Manager().Shutdown();
  Media::Manager().Init();
  IoTests::eTextReader reader(saved);
  Media::Manager().Load(*reader);
  reader->Close();
  ASSERT_EQ(Media::Manager().Streams().size(), 3u);
  // Loaded streams wait suspended until the scene is ready.
  EXPECT_TRUE(Slot(1).suspended);
  EXPECT_FLOAT_EQ(Slot(1).level, 0.0f);
  EXPECT_FLOAT_EQ(Slot(1).fadeSpeed, 0.0005f) << "a stream saved without a fade fades in over two seconds";
  EXPECT_EQ(Slot(1).channel, 2);
  EXPECT_TRUE(Slot(0).loop);
  EXPECT_EQ(IoTests::Written([](eSDLWriter& writer) { Media::Manager().Save(writer); }),
            "{\"/music/a.wav\" 1 1 0 0.0005 11025}\r\n"
            "{\"/music/b.wav\" 0 2 0 0.0005 11025}\r\n"
            "{\"/music/c.wav\" 0 0 0 -0.0002 11025}\r\n")
      << "saved again before the scene is ready: from silence, and in the same places";

  // Only this event starts the loaded streams, each from its saved position.
  Send(Media::eManager::kEventSceneReady);
  for (int32_t slot : {0, 1, 2}) {
    EXPECT_TRUE(Slot(slot).playing) << slot;
    EXPECT_EQ(Platform::Sound::AIL_stream_position(Slot(slot).handle), 11025) << slot;
  }
  Send(Media::eManager::kEventBeforeQuant);
  // Its level starts at 0 and its fade speed is still negative, so it is at silence straight away.
  EXPECT_EQ(ends_.slots, std::vector<int32_t>{2}) << "the stream that was fading out ends at the first update";
  EXPECT_FLOAT_EQ(Slot(0).level, 0.05f);
  EXPECT_FLOAT_EQ(Slot(1).level, 0.05f);
}

TEST_F(MediaStreams, ARestartBeforeALoadedGamesSceneIsReadyKeepsTheStreamsPlace) {
  IoTests::eTextReader reader("{\"/music/a.wav\" 1 0 1 0 11025}");
  Media::Manager().Load(*reader);
  reader->Close();
  // The restart comes while the loaded stream is still suspended, so the place to keep is the
  // saved one and not one the stream has reached by playing.
  Device::Sound::Restart();
  Send(Media::eManager::kEventSceneReady);
  ASSERT_NE(Slot(0).handle, nullptr);
  EXPECT_EQ(Platform::Sound::AIL_stream_position(Slot(0).handle), 11025);
  EXPECT_TRUE(Slot(0).playing);
}

TEST_F(MediaStreams, SavedStreamMistakesAreFatalAndAMissingFileIsSkipped) {
  CoreTests::eWarnings warnings;
  IoTests::eTextReader skipped("{\"/music/gone.wav\" 1 0 0.5 0 10} {\"/music/a.wav\" 0 1 1 0 0}");
  Media::Manager().Load(*skipped);
  skipped->Close();
  EXPECT_EQ(warnings.Count("MediaManager: file not exist \"/music/gone.wav\""), 1u);
  // The skipped record takes no slot, so the one after it gets slot 0.
  EXPECT_EQ(Media::Manager().FindSlot("/music/a.wav"), 0);

  struct eCase {
    const char* text;
    const char* message;
  };
  // Each text spoils one thing: a channel above 2, a negative position, a missing number, a number
  // too many, and a name without quotes.
  const eCase cases[] = {
      {"{\"/music/b.wav\" 1 3 0.5 0 10}", "Media channel must be 0, 1 or 2"},
      {"{\"/music/b.wav\" 1 0 0.5 0 -4}", "Media position must not be negative"},
      {"{\"/music/b.wav\" 1 0 0.5 0}", "Integer expected!"},
      {"{\"/music/b.wav\" 1 0 0.5 0 1 2}", "Block terminator expected!"},
      {"{music 1}", "String expected!"},
  };
  for (const eCase& c : cases) {
    // The reader is made inside the call, so each case parses its own text and an error cannot
    // carry over to the next.
    const std::string message = CoreTests::RaisedMessage([&] {
      IoTests::eTextReader reader(c.text);
      Media::Manager().Load(*reader);
    });
    EXPECT_NE(message.find(c.message), std::string::npos) << c.text << ": " << message;
  }
  EXPECT_EQ(Media::Manager().FindSlot("/music/b.wav"), -1) << "a refused record leaves no slot behind";
}

TEST_F(MediaStreams, DisabledMediaPlaysNothingAndHearsNoEvents) {
  ASSERT_EQ(Media::Play("/music/a", 0, 0.0f, true), 0);
  Media::Manager().Shutdown();
  Core::FindVariable("s_mediaDisabled")->SetInt(1);
  // Init reads the variable, so the manager has to be started again for the change to count.
  Media::Manager().Init();
  EXPECT_EQ(Media::Play("/music/a", 0, 0.0f, true), -1);
  // A refused play is still announced with -1, so a listener waiting for the end is not left
  // hanging.
  EXPECT_EQ(ends_.slots, std::vector<int32_t>{-1});
  Media::Stop("", 0.0f);
  EXPECT_TRUE(playerStops_.empty());
  Core::FindVariable("s_mediaDisabled")->SetInt(0);
  // The variable is back at 0 but Init has not run again. Playing works, while the event
  // subscriptions that Init makes are still absent.
  ASSERT_EQ(Media::Manager().Play("/music/a", 0, 0.0f, true), 0);
  EXPECT_EQ(Platform::Sound::AIL_stream_status(Slot(0).handle), Platform::Sound::kStatusPlaying)
      << "a slot closed while it played starts its new stream";
  Send(Media::eManager::kEventSceneTeardown);
  EXPECT_TRUE(Slot(0).playing) << "not subscribed: the teardown stops nothing";
  // The start and stop hooks stay bound even when media are disabled, so a later restart can still
  // reach the manager.
  EXPECT_TRUE(Startup::Devices().initMedia.IsBound());
  EXPECT_TRUE(Startup::Devices().shutdownMedia.IsBound());
}

TEST_F(MediaStreams, ASoundRestartSuspendsAndResumesTheStreamsThatPlayed) {
  ASSERT_EQ(Media::Play("/music/a", 0, 0.0f, true), 0);
  ASSERT_EQ(Media::Play("/music/b", 0, 0.0f, true), 1);
  // The second stream is stopped before the restart, which must resume only what was playing.
  Media::Stop("/music/b", 0.0f);
  (void)Platform::Sound::DeterministicRender(4410);
  Device::Sound::Restart();
  EXPECT_FALSE(Slot(0).suspended);
  EXPECT_TRUE(Slot(0).playing);
  EXPECT_EQ(Platform::Sound::AIL_stream_status(Slot(0).handle), Platform::Sound::kStatusPlaying);
  // 4,410 output frames at 44,100 Hz are a tenth of a second, which is 2,205 frames of a 22,050 Hz
  // file.
  EXPECT_EQ(Platform::Sound::AIL_stream_position(Slot(0).handle), 2205);
  EXPECT_FALSE(Slot(1).playing) << "a stopped stream stays stopped";
  EXPECT_NE(Platform::Sound::AIL_stream_status(Slot(1).handle), Platform::Sound::kStatusPlaying);

  Send(Media::eManager::kEventSceneTeardown);
  // The teardown only stops the stream. Its slot is closed by the destroyed event below, with a
  // game reported as running.
  EXPECT_FALSE(Slot(0).playing);
  Device::Services::GameControl().gameRunning.Bind([] { return true; });
  Send(Media::eManager::kEventSceneDestroyed);
  Device::Services::GameControl().gameRunning.Unbind();
  EXPECT_TRUE(Slot(0).name.empty()) << "after a game's scene the idle slots close";
}

}  // namespace
