/*
 * Drives the sound library through its AIL_ calls over the deterministic back end, where a test
 * asks for an exact number of mixed frames and can so predict positions, ends and loudness. Tones
 * and files are built in memory, and loudness is compared as the RMS of the left channel. The
 * header tests call AIL_WAV_info without starting the library; the others start it, open a driver,
 * then play samples or streams and check status, position and last error. Streams read through
 * callbacks that find their images by a static pointer to an object local to the test, so a test
 * closes its stream before that object goes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/sound_library.h"
#include "platform/sound/tests/wav_fixture.h"

namespace SoundLibraryTests {

namespace {

using namespace Platform::Sound;
using SoundTests::LeftRms;
using SoundTests::MakeWav;
using SoundTests::Sine;

// Tones and the fixture's driver share this rate, so one rendered frame moves a position by one
// frame.
constexpr int32_t kRate = 22050;

// The deterministic back end started, with one stereo driver at 22,050 Hz.
class SoundLibrary : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests use driver_ without
  // checking it. TearDown runs even then.
  void SetUp() override {
    UseDeterministicOutput();
    ASSERT_EQ(AIL_startup(), 1);
    driver_ = AIL_open_digital_driver(kRate, 16, kSpecStereo, 0);
    ASSERT_NE(driver_, nullptr) << AIL_last_error();
  }
  void TearDown() override { AIL_shutdown(); }

  // A sample playing the image (which must outlive it).
  eSample* Play(const std::string& image, float left, float right, int32_t loops = 1) {
    eSoundInfo info;
    EXPECT_EQ(AIL_WAV_info(image.data(), image.size(), &info), 1) << AIL_last_error();
    eSample* sample = AIL_allocate_sample_handle(driver_);
    EXPECT_EQ(AIL_set_sample_info(sample, &info), 1) << AIL_last_error();
    AIL_set_sample_volume_levels(sample, left, right);
    // 1 plays the image once, 0 repeats it without end.
    AIL_set_sample_loop_count(sample, loops);
    AIL_start_sample(sample);
    return sample;
  }

  eDriver* driver_ = nullptr;
};

TEST(SoundInformation, AGeneratedMonoFileReportsItsFormatAndPointsIntoTheImage) {
  const std::string image = MakeWav(Sine(1000, kRate), kRate, 1);
  eSoundInfo info;
  ASSERT_EQ(AIL_WAV_info(image.data(), image.size(), &info), 1) << AIL_last_error();
  EXPECT_EQ(info.format, kFormatPcm);
  EXPECT_EQ(info.rate, 22050);
  EXPECT_EQ(info.bits, 16);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.samples, 1000u);
  // 1000 frames of one 16-bit channel: 1000 * 2 = 2000 bytes, in blocks of 2.
  EXPECT_EQ(info.dataLength, 2000u);
  EXPECT_EQ(info.blockSize, 2u);
  // 44 is 12 bytes of RIFF header, 8 + 16 of format chunk and 8 of data chunk header. The record
  // points there and holds no copy.
  EXPECT_EQ(info.data, image.data() + 44);
  EXPECT_EQ(info.initialData, info.data);
}

TEST(SoundInformation, FilesItDoesNotPlayAreRefusedWithAReasonAndAZeroedRecord) {
  const std::string good = MakeWav(Sine(10, kRate), kRate, 1);
  // Overwrites bytes in place, so the length stays and a single field goes wrong: 12 is the first
  // chunk's name, 20 the format tag, 22 the channels, 24 the rate, 32 the block size and 34 the
  // bits.
  auto patched = [&](size_t at, std::string bytes) {
    std::string image = good;
    image.replace(at, bytes.size(), bytes);
    return image;
  };
  struct eCase {
    const char* what;
    std::string image;
  };
  // A cut at 36 ends right after the format chunk; one at 40 keeps the name "data" but not its
  // length. The explicit string lengths keep zero bytes that would otherwise end the literal.
  const eCase cases[] = {
      {"empty", ""},
      {"not RIFF", patched(0, "RIFX")},
      {"not WAVE", patched(8, "AVI ")},
      {"float samples (format 3)", patched(20, std::string("\3\0", 2))},
      {"three channels", patched(22, std::string("\3\0", 2))},
      {"24 bits", patched(34, std::string("\x18\0", 2))},
      {"a block size that does not match", patched(32, std::string("\4\0", 2))},
      {"rate 0", patched(24, std::string("\0\0\0\0", 4))},
      {"data before the format", patched(12, "data")},
      {"no data chunk", good.substr(0, 36)},
      {"a chunk header cut short", good.substr(0, 40)},
  };
  for (const eCase& c : cases) {
    eSoundInfo info;
    // A stale value, so that the 0 expected below shows the refusal cleared the record.
    info.rate = 7;
    EXPECT_EQ(AIL_WAV_info(c.image.data(), c.image.size(), &info), 0) << c.what;
    EXPECT_EQ(info.rate, 0) << c.what;
    EXPECT_EQ(info.data, nullptr) << c.what;
    EXPECT_NE(std::string(AIL_last_error()), "") << c.what;
  }
}

TEST(SoundInformation, TheExtensibleHeaderWithAPcmSubFormatReadsAsThePlainOneAndARefusalSaysItsTrueReason) {
  const std::vector<int16_t> values = Sine(600, kRate);
  struct eAccepted {
    int32_t channels;
    int32_t bits;
    // -1 has the fixture write the sample size itself. 12 valid bits in 16-bit samples, and 0, are
    // written as given and must be accepted too.
    int32_t validBits;
  };
  for (const eAccepted& c :
       {eAccepted{1, 16, -1}, eAccepted{2, 16, -1}, eAccepted{1, 8, -1}, eAccepted{2, 16, 12}, eAccepted{1, 16, 0}}) {
    const std::string plain = MakeWav(values, kRate, c.channels, c.bits);
    const std::string extensible = SoundTests::MakeExtensibleWav(values, kRate, c.channels, c.bits, 1, c.validBits);
    eSoundInfo expected;
    eSoundInfo info;
    ASSERT_EQ(AIL_WAV_info(plain.data(), plain.size(), &expected), 1);
    ASSERT_EQ(AIL_WAV_info(extensible.data(), extensible.size(), &info), 1)
        << c.channels << " channels, " << c.bits << " bits: " << AIL_last_error();
    EXPECT_EQ(info.format, kFormatPcm);
    EXPECT_EQ(info.samples, expected.samples);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.bits, c.bits);
    EXPECT_EQ(info.rate, kRate);
    // Fatal on a mismatch, since the comparison below reads this many bytes from both images.
    ASSERT_EQ(info.dataLength, expected.dataLength);
    EXPECT_EQ(std::memcmp(info.data, expected.data, info.dataLength), 0);
  }

  const std::string good = SoundTests::MakeExtensibleWav(values, kRate, 1);
  auto patched = [&](size_t at, std::string bytes) {
    std::string image = good;
    image.replace(at, bytes.size(), bytes);
    return image;
  };
  struct eRefused {
    const char* what;
    std::string image;
    const char* reason;
  };
  // Six channels of float break two rules at once, which pins the order: the sub-format is
  // reported before the channel count. The patch at 16 shrinks the chunk's stated length to 16
  // under an extensible tag. The one at 50 lands in the GUID, which starts at 44, behind its first
  // two bytes, so the sub-format still reads 1.
  const eRefused cases[] = {
      {"six channels of PCM", SoundTests::MakeExtensibleWav(values, kRate, 6), "6 channels"},
      {"float samples", SoundTests::MakeExtensibleWav(values, kRate, 1, 16, 3), "sub-format 3 is not PCM"},
      {"six channels of float", SoundTests::MakeExtensibleWav(values, kRate, 6, 16, 3), "sub-format 3 is not PCM"},
      {"24 bits", SoundTests::MakeExtensibleWav(values, kRate, 2, 24), "24 bits per sample"},
      {"more valid bits than the samples hold", SoundTests::MakeExtensibleWav(values, kRate, 1, 16, 1, 20),
       "20 valid bits"},
      {"a format chunk of the plain size", patched(16, std::string("\x10\0\0\0", 4)),
       "extensible format chunk is too short"},
      {"a GUID of another family", patched(50, "\x11"), "not a known one"},
  };
  for (const eRefused& c : cases) {
    eSoundInfo info;
    EXPECT_EQ(AIL_WAV_info(c.image.data(), c.image.size(), &info), 0) << c.what;
    EXPECT_NE(std::string(AIL_last_error()).find(c.reason), std::string::npos) << c.what << ": " << AIL_last_error();
  }
}

TEST(SoundInformation, ADataChunkLongerThanTheFileIsCutToTheFramesThere) {
  std::string image = MakeWav(Sine(100, kRate), kRate, 2);
  image.resize(image.size() - 3);  // 99 whole stereo frames and 1 byte
  eSoundInfo info;
  ASSERT_EQ(AIL_WAV_info(image.data(), image.size(), &info), 1);
  // 100 values in two channels are 50 frames or 200 bytes. 197 bytes remain while the chunk still
  // claims 200, and 197 / 4 leaves 49 whole frames, 196 bytes.
  EXPECT_EQ(info.samples, 49u);
  EXPECT_EQ(info.dataLength, 196u);
}

TEST_F(SoundLibrary, A2DSampleAtAQuarterLevelHasAQuarterOfTheLoudness) {
  const std::string image = MakeWav(Sine(4000, kRate), kRate, 1);
  eSample* sample = Play(image, 1.0f, 1.0f);
  const double full = LeftRms(DeterministicRender(2000));
  EXPECT_GT(full, 1000.0);
  // Ending and starting again rewinds, so both measurements cover the same 2000 frames of the
  // tone. The final position of 2000, not 4000, confirms it.
  AIL_end_sample(sample);
  AIL_set_sample_volume_levels(sample, 0.25f, 0.25f);
  AIL_start_sample(sample);
  const double quarter = LeftRms(DeterministicRender(2000));
  EXPECT_NEAR(quarter / full, 0.25, 0.0025);
  EXPECT_EQ(AIL_sample_position(sample), 2000);
}

TEST_F(SoundLibrary, OneLoopEndsDoneAndEndlessLoopsKeepPlaying) {
  const std::string image = MakeWav(Sine(100, kRate), kRate, 1);
  eSample* once = Play(image, 1.0f, 1.0f, 1);
  eSample* twice = Play(image, 1.0f, 1.0f, 2);
  eSample* endless = Play(image, 1.0f, 1.0f, 0);
  (void)DeterministicRender(150);
  // 150 frames are one and a half passes: the single one is over, and the double one stands at 50
  // because the position counts within the current pass.
  EXPECT_EQ(AIL_sample_status(once), kStatusDone);
  EXPECT_EQ(AIL_sample_status(twice), kStatusPlaying);
  EXPECT_EQ(AIL_sample_position(twice), 50);
  (void)DeterministicRender(1000);
  EXPECT_EQ(AIL_sample_status(twice), kStatusDone);
  EXPECT_EQ(AIL_sample_status(endless), kStatusPlaying);
  int32_t total = 0, current = 0;
  AIL_sample_ms_position(endless, &total, &current);
  // 100 * 1000 / 22050 is 4.53, cut to whole milliseconds.
  EXPECT_EQ(total, 4);  // 100 frames at 22,050 Hz
}

TEST_F(SoundLibrary, A3DSampleBeyondItsMinimumDistanceIsQuieterThanInsideIt) {
  const std::string image = MakeWav(Sine(4000, kRate), kRate, 1);
  AIL_set_3D_distance_factor(driver_, 0.05f);
  AIL_set_3D_rolloff_factor(driver_, 1.0f);
  AIL_set_listener_3D_position(driver_, 0, 0, 0);
  AIL_set_listener_3D_orientation(driver_, 0, 1, 0, 0, 0, 1);
  // The positions differ in distance but not in direction, so the ratios of the left channel show
  // attenuation and not panning.
  auto loudness = [&](float y) {
    eSample* sample = Play(image, 1.0f, 1.0f);
    AIL_set_sample_3D_distances(sample, 1000.0f, 20.0f, 1);
    AIL_set_sample_3D_position(sample, 0.0f, y, 0.0f);
    const double rms = LeftRms(DeterministicRender(1000));
    // Released before the next measurement, so that one source at a time is heard.
    AIL_release_sample_handle(sample);
    return rms;
  };
  const double inside = loudness(10.0f);
  const double twice = loudness(40.0f);
  EXPECT_GT(inside, 1000.0);
  // At 10, inside the minimum of 20, nothing is lost; at 40 the gain is 20 / 40 = 0.5.
  EXPECT_NEAR(twice / inside, 0.5, 0.01) << "inverse distance, rolloff 1";
  // 5000 counts as the maximum of 1000, giving 0.02. Without the clamp it would be 20 / 5000 =
  // 0.004, outside the tolerance.
  EXPECT_NEAR(loudness(5000.0f) / inside, 20.0 / 1000.0, 0.002) << "clamped at the maximum";
}

TEST_F(SoundLibrary, HandlesTheLibraryTookBackAreRefused) {
  const std::string image = MakeWav(Sine(100, kRate), kRate, 1);
  eSample* sample = Play(image, 1.0f, 1.0f);
  AIL_release_sample_handle(sample);
  // The released pointer is passed on purpose: a stale handle must give a neutral answer and an
  // error.
  EXPECT_EQ(AIL_sample_status(sample), kStatusFree);
  EXPECT_NE(std::string(AIL_last_error()).find("not an allocated sample"), std::string::npos);
  AIL_start_sample(sample);  // nothing happens
  AIL_close_digital_driver(driver_);
  int32_t rate = 0;
  AIL_digital_configuration(driver_, &rate, nullptr, nullptr);
  EXPECT_EQ(rate, 0);
  EXPECT_NE(std::string(AIL_last_error()).find("not an open driver"), std::string::npos);
}

TEST_F(SoundLibrary, TheDriverMixesNoMoreSamplesThanItsMaximum) {
  int32_t maximum = 0;
  ASSERT_EQ(AIL_output_filter_driver_property(driver_, kMaximumSamplesProperty, &maximum, nullptr, nullptr), 1);
  EXPECT_EQ(maximum, 64);
  EXPECT_EQ(AIL_output_filter_driver_property(driver_, "Colour", &maximum, nullptr, nullptr), 0);
  std::vector<eSample*> samples;
  // Allocation alone uses up a place; none of these samples is started.
  for (int i = 0; i < 64; ++i) samples.push_back(AIL_allocate_sample_handle(driver_));
  EXPECT_NE(samples.back(), nullptr);
  EXPECT_EQ(AIL_allocate_sample_handle(driver_), nullptr);
  // A handle from the middle of the list, as any release has to make room, not just that of the
  // newest.
  AIL_release_sample_handle(samples[3]);
  EXPECT_NE(AIL_allocate_sample_handle(driver_), nullptr);
}

TEST(SoundDriver, AnOpenCanBeMadeToFailAndTheLastErrorSaysWhy) {
  eDeterministicSettings settings;
  // The first open fails although its arguments are fine; the second is refused for its spec.
  // These settings must be in place before an open, so this test does without the fixture, whose
  // SetUp opens a driver, and shuts the library down itself.
  settings.failOpens = 1;
  settings.refusedSpecs = {kSpecEax};
  UseDeterministicOutput(settings);
  ASSERT_EQ(AIL_startup(), 1);
  EXPECT_EQ(AIL_open_digital_driver(44100, 16, kSpecStereo, 0), nullptr);
  EXPECT_NE(std::string(AIL_last_error()), "");
  EXPECT_EQ(AIL_open_digital_driver(44100, 16, kSpecEax, 0), nullptr);
  EXPECT_NE(std::string(AIL_last_error()).find("192"), std::string::npos);
  struct eCase {
    uint32_t rate;
    int32_t bits;
    int32_t spec;
  };
  // Each case spoils one argument: the rate, the bits or the spec.
  for (const eCase& c : {eCase{100, 16, kSpecStereo}, eCase{44100, 24, kSpecStereo}, eCase{44100, 16, 3}}) {
    EXPECT_EQ(AIL_open_digital_driver(c.rate, c.bits, c.spec, 0), nullptr) << c.rate << " " << c.bits << " " << c.spec;
  }
  // The failed opens before must not keep a valid one from succeeding.
  eDriver* driver = AIL_open_digital_driver(11025, 16, kSpec51, 0);
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(DeterministicOpenedRate(), 11025);
  EXPECT_EQ(DeterministicOpenedSpec(), kSpec51);
  char text[256] = {};
  AIL_digital_configuration(driver, nullptr, nullptr, text);
  EXPECT_NE(std::string(text), "");
  AIL_shutdown();
}

TEST_F(SoundLibrary, AStreamReadsOnlyThroughTheCallbacksEndsDoneAndResumesWhereItWasSaved) {
  SoundTests::eCountedFiles files;
  files.files["music/theme.wav"] = MakeWav(Sine(3000, kRate), kRate, 1);
  files.Install();
  EXPECT_EQ(AIL_open_stream(driver_, "music/missing.wav", 0), nullptr);
  EXPECT_EQ(AIL_open_stream(driver_, "music/theme.ogg", 0), nullptr);
  eStream* stream = AIL_open_stream(driver_, "music/theme.wav", 0);
  ASSERT_NE(stream, nullptr) << AIL_last_error();
  // Three opens were asked for, but two reached the callback: the missing file counts, while the
  // ".ogg" name is refused before its file is opened.
  EXPECT_EQ(files.opens, 2);
  EXPECT_EQ(AIL_stream_status(stream), kStatusStopped);
  AIL_set_stream_loop_count(stream, 1);
  AIL_start_stream(stream);
  EXPECT_GT(LeftRms(DeterministicRender(1000)), 1000.0);
  const int32_t saved = AIL_stream_position(stream);
  EXPECT_EQ(saved, 1000);
  (void)DeterministicRender(2500);
  // 1000 + 2500 rendered frames pass the stream's 3000.
  EXPECT_EQ(AIL_stream_status(stream), kStatusDone);
  EXPECT_GT(files.reads, 0);
  // Checked before the position is set back, since playing again reads frames again. 3000 mono
  // frames are 6000 bytes.
  EXPECT_EQ(files.bytesRead, 44u + 6000u) << "the header and every frame, once";

  AIL_set_stream_position(stream, saved);
  AIL_start_stream(stream);
  (void)DeterministicRender(500);
  EXPECT_EQ(AIL_stream_position(stream), saved + 500);
  AIL_pause_stream(stream, 1);
  (void)DeterministicRender(500);
  EXPECT_EQ(AIL_stream_status(stream), kStatusStopped);
  // The 500 frames rendered during the pause must not move the position.
  EXPECT_EQ(AIL_stream_position(stream), saved + 500);
  AIL_close_stream(stream);
  // The failed open gave out no handle, so there is a single close.
  EXPECT_EQ(files.closes, 1);
  EXPECT_EQ(AIL_stream_status(stream), kStatusFree);
}

TEST_F(SoundLibrary, AStreamPlaysAtItsSampleHandlesLevels) {
  SoundTests::eCountedFiles files;
  files.files["a.wav"] = MakeWav(Sine(4000, kRate), kRate, 1);
  files.Install();
  eStream* stream = AIL_open_stream(driver_, "a.wav", 0);
  ASSERT_NE(stream, nullptr);
  // Endless, so the two renders of 2000 frames cannot run into the end of the 4000.
  AIL_set_stream_loop_count(stream, 0);
  AIL_start_stream(stream);
  const double full = LeftRms(DeterministicRender(2000));
  AIL_set_sample_volume_levels(AIL_stream_sample_handle(stream), 0.5f, 0.5f);
  const double half = LeftRms(DeterministicRender(2000));
  // The renders cover different parts of the tone, yet compare fairly: 441 Hz at 22050 is 50
  // frames a period, so 2000 frames hold 40 whole periods.
  EXPECT_NEAR(half / full, 0.5, 0.005);
  // The stream's sample handle takes levels, but starting it directly is refused.
  AIL_start_sample(AIL_stream_sample_handle(stream));
  EXPECT_NE(std::string(AIL_last_error()).find("belongs to a stream"), std::string::npos);
  AIL_close_stream(stream);  // before the files it reads go
}

// File callbacks whose open waits until the test lets it go.
struct eBlockedOpen {
  static eBlockedOpen*& Current() {
    static eBlockedOpen* current = nullptr;
    return current;
  }
  static uint32_t Open(const char* name, uintptr_t* handle) {
    // A promise can be set just once, so an object serves a single open; a second would throw
    // here.
    Current()->entered.set_value();
    Current()->release.wait();
    return SoundTests::eCountedFiles::Open(name, handle);
  }
  void Install() {
    Current() = this;
    // The inner object is made current as well, because its Open, Close, Seek and Read find their
    // images through that pointer.
    SoundTests::eCountedFiles::Current() = &files;
    AIL_set_file_callbacks(&Open, &SoundTests::eCountedFiles::Close, &SoundTests::eCountedFiles::Seek,
                           &SoundTests::eCountedFiles::Read);
  }
  SoundTests::eCountedFiles files;
  std::promise<void> entered;
  std::promise<void> go;
  // Has to stay below go: members are initialised in order of declaration, and this one takes its
  // future from go.
  std::shared_future<void> release = go.get_future().share();
};

TEST_F(SoundLibrary, MixingGoesOnWhileAStreamsOpenCallbackIsBlocked) {
  const std::string image = MakeWav(Sine(4000, kRate), kRate, 1);
  (void)Play(image, 1.0f, 1.0f, 0);
  eBlockedOpen blocked;
  blocked.files.files["music/long.wav"] = MakeWav(Sine(3000, kRate), kRate, 1);
  blocked.Install();
  eStream* stream = nullptr;
  std::thread opener([&] { stream = AIL_open_stream(driver_, "music/long.wav", 0); });
  // Waits until the open is inside the callback; otherwise the mixing could finish before the file
  // blocks and prove nothing.
  blocked.entered.get_future().wait();
  // On its own thread, so that a mixer stuck behind the open shows as a timeout after five seconds
  // instead of hanging the test.
  auto mixing = std::async(std::launch::async, [] { return LeftRms(DeterministicRender(1000)); });
  const bool mixed = mixing.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // Must come before the join and before any fatal check: the opener waits for it, and the
  // future's destructor waits for the mixing.
  blocked.go.set_value();  // whatever happened: a waiting mixer goes on now
  // stream is written on the opener's thread, so it may be read only after this join.
  opener.join();
  EXPECT_TRUE(mixed) << "the mixer waited for the file to open";
  EXPECT_GT(mixing.get(), 1000.0);
  ASSERT_NE(stream, nullptr) << AIL_last_error();
  EXPECT_EQ(AIL_stream_status(stream), kStatusStopped);
  AIL_close_stream(stream);
}

}  // namespace

}  // namespace SoundLibraryTests
