/*
 * Implements the sample half of the library: reading the sound information of a file image, the
 * calls that change a sample record, and the mixing of one sample into the output. A sample is
 * allocated on a driver, given a sound by `AIL_set_sample_info`, adjusted and then started. Giving
 * it a sound resets its loop count, playback rate and 3D state, so those are set afterwards. The
 * `AIL_` functions take the library's lock and check the handle before they touch the record,
 * while `MixSample` takes no lock and relies on its caller holding it. Both sides meet in the
 * record's status, cursor and loop counters.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/little_endian.h"
#include "platform/sound/sound_core.h"
#include "platform/sound/wav_file.h"

namespace Platform::Sound {
namespace {

// A sample's own record, refused for the sample a stream plays at.
eSample* CheckOwnSample(eSample* sample, const char* call) {
  if (!CheckSample(sample, call)) return nullptr;
  // The stream is read only once the handle has passed the check. Releasing or restarting such a
  // sample by itself would leave its stream with a dead pointer or a second player, so only calls
  // that use `CheckSample` directly accept it.
  if (sample->stream) {
    Fail(std::string(call) + ": the sample belongs to a stream");
    return nullptr;
  }
  return sample;
}

// Brings both sample widths to the 16-bit range, so the mixer needs one scale. 8-bit data is
// unsigned with its middle at 128: byte 0 gives -32768, 128 gives 0 and 255 gives 32512. The frame
// must be below `sample.frames`, as nothing is checked here.
float SampleValue(const eSample& sample, uint32_t frame, int channel) {
  const uint8_t* at = sample.data + static_cast<size_t>(frame) * sample.blockSize;
  if (sample.channels == 2) at += sample.bits / 8 * channel;
  return sample.bits == 8 ? static_cast<float>((at[0] - 128) << 8)
                          : static_cast<float>(static_cast<int16_t>(LoadLe16(at)));
}

bool FiniteLevel(float value) { return std::isfinite(value); }

}  // namespace

void MixSample(eDriver& driver, eSample& sample, float* out, uint32_t count) {
  // A stream's own sample stays at status done, because `AIL_start_sample` refuses it, so it adds
  // nothing here and is heard through `MixStream` alone.
  if (sample.status != kStatusPlaying) return;
  if (sample.frames == 0 || !sample.data) {
    sample.status = kStatusDone;
    return;
  }
  float left = 0.0f;
  float right = 0.0f;
  SpatialGains(driver, sample, left, right);
  // Source frames to move per output frame: a sound at 22050 on a driver at 44100 steps by 0.5, so
  // each of its frames is used twice. There is no interpolation; the cursor is simply cut to a
  // whole frame.
  const double step = static_cast<double>(sample.playbackRate) / driver.rate;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t frame = static_cast<uint32_t>(sample.cursor);
    const float l = SampleValue(sample, frame, 0);
    const float r = sample.channels == 2 ? SampleValue(sample, frame, 1) : l;
    out[2 * i] += l * left;
    out[2 * i + 1] += r * right;
    sample.cursor += step;
    // Checked after every step, so the cursor is inside the sound again before the next read. With
    // a loop count of 3, passes one and two wrap and the third ends the sample.
    if (sample.cursor >= sample.frames) {
      ++sample.loopsDone;
      if (sample.loopCount == 0 || sample.loopsDone < sample.loopCount) {
        // Keeps the part of the step that ran past the end, so that looping doesn't drift: in a
        // sound of 100 frames, 100.5 becomes 0.5. The remainder also holds when one step is longer
        // than the whole sound.
        sample.cursor = std::fmod(sample.cursor, static_cast<double>(sample.frames));
      } else {
        // Resting exactly at the end makes the position calls report the full length once the
        // sound is over.
        sample.cursor = sample.frames;
        sample.status = kStatusDone;
        return;
      }
    }
  }
}

int32_t AIL_WAV_info(const void* image, size_t size, eSoundInfo* info) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!info) {
    Fail("AIL_WAV_info: no information record");
    return 0;
  }
  *info = {};
  if (!image) {
    Fail("AIL_WAV_info: no file image");
    return 0;
  }
  eWavLayout layout;
  std::string error;
  if (!ReadWavLayout(image, size, layout, error)) {
    Fail("AIL_WAV_info: " + error);
    return 0;
  }
  // The samples are not copied: this points into the caller's image.
  const auto* data = static_cast<const uint8_t*>(image) + layout.dataOffset;
  info->format = kFormatPcm;
  info->data = data;
  info->dataLength = layout.dataLength;
  info->rate = layout.rate;
  info->bits = layout.bits;
  info->channels = layout.channels;
  info->samples = layout.Frames();
  info->blockSize = layout.blockSize;
  info->initialData = data;
  return 1;
}

eSample* AIL_allocate_sample_handle(eDriver* driver) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckDriver(driver, "AIL_allocate_sample_handle")) return nullptr;
  // Streams count against this limit too, since each one keeps a sample in the same list.
  if (static_cast<int32_t>(driver->samples.size()) >= driver->output->MaxSamples()) {
    Fail("AIL_allocate_sample_handle: the driver mixes no more samples");
    return nullptr;
  }
  auto sample = std::make_unique<eSample>();
  sample->driver = driver;
  sample->playbackRate = driver->rate;
  driver->samples.push_back(std::move(sample));
  return driver->samples.back().get();
}

void AIL_release_sample_handle(eSample* sample) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckOwnSample(sample, "AIL_release_sample_handle")) return;
  // The driver's list owns the record, so erasing the entry destroys the sample and the handle is
  // dead from here on.
  std::vector<std::unique_ptr<eSample>>& samples = sample->driver->samples;
  samples.erase(std::find_if(samples.begin(), samples.end(),
                             [sample](const std::unique_ptr<eSample>& live) { return live.get() == sample; }));
}

int32_t AIL_set_sample_info(eSample* sample, const eSoundInfo* info) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckOwnSample(sample, "AIL_set_sample_info")) return 0;
  // Whatever follows, the sample no longer plays its old sound.
  sample->status = kStatusDone;
  // The reset comes before the checks, so a refused record leaves a sample without frames, which
  // `AIL_start_sample` won't play. The volume levels are not touched and carry over to the new
  // sound.
  sample->data = nullptr;
  sample->frames = 0;
  sample->cursor = 0.0;
  sample->loopCount = 1;
  sample->loopsDone = 0;
  sample->threeD = false;
  if (!info) {
    Fail("AIL_set_sample_info: no information record");
    return 0;
  }
  // Bytes in one frame, for example 2 channels of 16 bits make 4. The check below leaves it at 1,
  // 2 or 4, so the later division cannot be by zero; 10 bytes of data with blocks of 4 hold 2
  // frames.
  const uint32_t block = static_cast<uint32_t>(info->channels * info->bits / 8);
  if (info->format != kFormatPcm || (info->bits != 8 && info->bits != 16) ||
      (info->channels != 1 && info->channels != 2) || info->rate <= 0 || info->blockSize != block ||
      (!info->data && info->dataLength > 0)) {
    Fail("AIL_set_sample_info: not a sound the library plays");
    return 0;
  }
  sample->data = static_cast<const uint8_t*>(info->data);
  sample->bits = info->bits;
  sample->channels = info->channels;
  sample->blockSize = block;
  sample->rate = info->rate;
  sample->playbackRate = info->rate;
  // Never more frames than the data holds.
  sample->frames = std::min(info->samples, info->dataLength / block);
  return 1;
}

void AIL_set_sample_playback_rate(eSample* sample, int32_t rate) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckSample(sample, "AIL_set_sample_playback_rate")) return;
  if (rate <= 0) {
    Fail("AIL_set_sample_playback_rate: the rate must be above 0");
    return;
  }
  sample->playbackRate = rate;
}

void AIL_set_sample_loop_count(eSample* sample, int32_t count) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckOwnSample(sample, "AIL_set_sample_loop_count")) return;
  if (count < 0) {
    Fail("AIL_set_sample_loop_count: the count must be 0 (endless) or more");
    return;
  }
  // The mixer reads the count at the end of each pass, so a change made while the sample plays
  // decides whether another pass follows the current one.
  sample->loopCount = count;
}

void AIL_set_sample_volume_levels(eSample* sample, float left, float right) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckSample(sample, "AIL_set_sample_volume_levels")) return;
  // Tested before the clamp because `std::clamp` would let a NaN through, and it would then spoil
  // the whole mix.
  if (!FiniteLevel(left) || !FiniteLevel(right)) {
    Fail("AIL_set_sample_volume_levels: the levels must be numbers");
    return;
  }
  sample->left = std::clamp(left, 0.0f, 1.0f);
  sample->right = std::clamp(right, 0.0f, 1.0f);
}

void AIL_set_sample_3D_position(eSample* sample, float x, float y, float z) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckOwnSample(sample, "AIL_set_sample_3D_position")) return;
  sample->threeD = true;
  sample->position[0] = x;
  sample->position[1] = y;
  sample->position[2] = z;
}

void AIL_set_sample_3D_distances(eSample* sample, float maximum, float minimum, int32_t autoWet) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckOwnSample(sample, "AIL_set_sample_3D_distances")) return;
  // Written as negated comparisons so that a NaN is refused as well. A minimum of 0 would make the
  // gain formula 0 / 0 at distance 0.
  if (!(minimum > 0.0f) || !(maximum >= minimum)) {
    Fail("AIL_set_sample_3D_distances: the minimum must be above 0 and the maximum not below it");
    return;
  }
  sample->threeD = true;
  sample->maximum = maximum;
  sample->minimum = minimum;
  sample->autoWet = autoWet;
}

void AIL_start_sample(eSample* sample) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckOwnSample(sample, "AIL_start_sample")) return;
  // Starting a sample that already plays restarts it from the first frame; its loop count stays as
  // set.
  sample->cursor = 0.0;
  sample->loopsDone = 0;
  sample->status = sample->frames > 0 ? kStatusPlaying : kStatusDone;
}

void AIL_end_sample(eSample* sample) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckOwnSample(sample, "AIL_end_sample")) return;
  // The cursor stays where it was, so the position can still be read after the stop.
  sample->status = kStatusDone;
}

int32_t AIL_sample_status(eSample* sample) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckSample(sample, "AIL_sample_status")) return kStatusFree;
  // The status in a stream's sample record is not kept up to date, so the stream's own status is
  // answered.
  return sample->stream ? sample->stream->status : sample->status;
}

int32_t AIL_sample_position(eSample* sample) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckOwnSample(sample, "AIL_sample_position")) return 0;
  return static_cast<int32_t>(sample->cursor);
}

void AIL_sample_ms_position(eSample* sample, int32_t* total, int32_t* current) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckOwnSample(sample, "AIL_sample_ms_position")) return;
  // Uses the sound's own rate, not the playback rate, so a changed pitch doesn't change the
  // reported length: 44100 frames at 22050 are 2000 ms. A sample without a sound has rate 0 and no
  // frames; dividing by 1 then gives 0.
  const double rate = sample->rate > 0 ? sample->rate : 1;
  if (total) *total = static_cast<int32_t>(sample->frames * 1000.0 / rate);
  if (current) *current = static_cast<int32_t>(std::floor(sample->cursor) * 1000.0 / rate);
}

}  // namespace Platform::Sound
