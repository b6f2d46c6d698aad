// ".mp3" streams, with fixtures encoded here by the LAME library.
#include <gtest/gtest.h>
#include <lame/lame.h>

#include <string>
#include <vector>

#include "platform/sound/sound_library.h"
#include "platform/sound/tests/wav_fixture.h"

namespace Mp3StreamTests {

namespace {

using namespace Platform::Sound;

// A mono MP3 file of the frames at the rate, 64 kbit/s.
std::string EncodeMp3(std::vector<int16_t> frames, int32_t rate) {
  lame_global_flags* lame = lame_init();
  lame_set_in_samplerate(lame, rate);
  lame_set_out_samplerate(lame, rate);
  lame_set_num_channels(lame, 1);
  lame_set_mode(lame, MONO);
  lame_set_brate(lame, 64);
  lame_set_quality(lame, 7);
  EXPECT_GE(lame_init_params(lame), 0);
  // Room for the encoder's worst case, 1.25 bytes a sample plus 7200, and another 7200 for the
  // flush: 11025 frames give 13781 + 14400 = 28181 bytes.
  std::vector<unsigned char> out(frames.size() * 5 / 4 + 7200 * 2);
  const int written = lame_encode_buffer(lame, frames.data(), frames.data(), static_cast<int>(frames.size()),
                                         out.data(), static_cast<int>(out.size()));
  EXPECT_GE(written, 0);
  // The encoder holds back its last samples until it is flushed. They go right behind the bytes
  // already written, so the two counts add up to the file's length.
  const int flushed = lame_encode_flush(lame, out.data() + written, static_cast<int>(out.size()) - written);
  EXPECT_GE(flushed, 0);
  lame_close(lame);
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(written + flushed));
}

TEST(Mp3Stream, AnMp3PlaysThroughTheCallbacksEndsDoneAndResumesAtASavedPosition) {
  UseDeterministicOutput();
  ASSERT_EQ(AIL_startup(), 1);
  eDriver* driver = AIL_open_digital_driver(22050, 16, kSpecStereo, 0);
  ASSERT_NE(driver, nullptr);
  SoundTests::eCountedFiles files;
  files.files["speech/line.mp3"] = EncodeMp3(SoundTests::Sine(11025, 22050), 22050);
  files.Install();

  eStream* stream = AIL_open_stream(driver, "speech/line.mp3", 0);
  ASSERT_NE(stream, nullptr) << AIL_last_error();
  AIL_start_stream(stream);
  EXPECT_GT(SoundTests::LeftRms(DeterministicRender(4000)), 1000.0);
  const int32_t saved = AIL_stream_position(stream);
  // File and driver share the rate 22050, so 4000 rendered frames move the position by 4000. The
  // 22050 rendered next run well past the 11025 encoded, padding included, and the stream ends.
  EXPECT_EQ(saved, 4000);
  (void)DeterministicRender(22050);
  EXPECT_EQ(AIL_stream_status(stream), kStatusDone);
  EXPECT_GT(files.reads, 0);
  // A lower bound, because a decoder may read parts of the file more than once.
  EXPECT_EQ(files.bytesRead >= files.files["speech/line.mp3"].size(), true);

  // The stream is done by now; setting a position and starting it again must bring it back to life
  // at that frame.
  AIL_set_stream_position(stream, saved);
  AIL_start_stream(stream);
  EXPECT_GT(SoundTests::LeftRms(DeterministicRender(1000)), 1000.0);
  EXPECT_EQ(AIL_stream_position(stream), saved + 1000);
  // Closing goes through the callbacks into files, which therefore has to outlive the stream.
  AIL_close_stream(stream);
  AIL_shutdown();
}

// Half a second at 22,050 Hz as either kind: a place inside is taken, one
// past the end is refused and the stream stays where it was.
TEST(Mp3Stream, APositionPastTheEndIsRefusedAsAWavStreamsIs) {
  UseDeterministicOutput();
  ASSERT_EQ(AIL_startup(), 1);
  eDriver* driver = AIL_open_digital_driver(22050, 16, kSpecStereo, 0);
  ASSERT_NE(driver, nullptr);
  SoundTests::eCountedFiles files;
  const std::vector<int16_t> tone = SoundTests::Sine(11025, 22050);
  files.files["line.mp3"] = EncodeMp3(tone, 22050);
  files.files["line.wav"] = SoundTests::MakeWav(tone, 22050, 1);
  files.Install();
  for (const char* name : {"line.mp3", "line.wav"}) {
    eStream* stream = AIL_open_stream(driver, name, 0);
    ASSERT_NE(stream, nullptr) << name << ": " << AIL_last_error();
    AIL_set_stream_position(stream, 5000);
    EXPECT_EQ(AIL_stream_position(stream), 5000) << name;
    // 20000 instead of 11026, since an MP3 can decode to somewhat more frames than were encoded.
    // After either refusal the 5000 set above must still stand.
    for (int32_t past : {20000, 1000000}) {
      AIL_set_stream_position(stream, past);
      EXPECT_NE(std::string(AIL_last_error()).find("outside the stream"), std::string::npos) << name << " " << past;
      EXPECT_EQ(AIL_stream_position(stream), 5000) << name << " " << past;
    }
    AIL_close_stream(stream);
  }
  AIL_shutdown();
}

}  // namespace

}  // namespace Mp3StreamTests
