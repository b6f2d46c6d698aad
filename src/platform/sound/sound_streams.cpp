/*
 * Implements streams: opening a file through a decoder, controlling its playback, and mixing its
 * frames into the output. `MixStream` takes frames from a decoded chunk, and `NextStreamFrame`
 * refills that chunk and begins the next pass when it runs out. Each stream is paired with a
 * sample record that supplies its levels, both owned by the driver's lists and removed together.
 * The control calls change the same records under the library's lock, which the caller of
 * `MixStream` must hold.
 */
#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/sound/sound_core.h"

namespace Platform::Sound {
namespace {

// Frames decoded at a time, about 93 ms of sound at a rate of 44100.
constexpr uint32_t kStreamChunkFrames = 4096;

// Everything from the last dot on, in lower case: "Theme.WAV" gives ".wav", and a name without a
// dot gives an empty string.
std::string LowerExtension(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  // `std::tolower` is undefined for negative values, which a plain `char` may hold, hence the cast
  // to unsigned first.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// Drops the decoded frames so that the next read goes to the decoder. It moves neither the decoder
// nor `position`; the caller sees to those.
void RewindStream(eStream& stream) {
  stream.chunkFrames = 0;
  stream.chunkAt = 0;
  stream.fraction = 0.0;
}

// Makes the frame at the stream's read point available, decoding the next
// chunk and starting the next pass as needed; false when the stream ended.
bool NextStreamFrame(eStream& stream) {
  // Counts the ends met within this one call. The first may be the normal end of a pass; a second
  // means the new pass gave no frame, and an endless stream would otherwise spin here with the
  // lock held.
  int emptyPasses = 0;
  while (stream.chunkAt >= stream.chunkFrames) {
    // A step above one frame can land beyond the chunk, and the excess carries over: at 4097 of
    // 4096 frames, reading goes on at frame 1 of the next chunk.
    stream.chunkAt -= stream.chunkFrames;
    const size_t channels = static_cast<size_t>(stream.decoder->Channels());
    stream.chunk.resize(kStreamChunkFrames * channels);
    stream.chunkFrames = stream.decoder->Read(stream.chunk.data(), kStreamChunkFrames);
    if (stream.chunkFrames > 0) continue;
    ++stream.loopsDone;
    // A pass that decodes nothing ends the stream even when it loops.
    const bool again = stream.loopCount == 0 || stream.loopsDone < stream.loopCount;
    // The order matters: the decoder is sent back to the start only when another pass is due, and
    // a failed seek ends the stream.
    if (!again || ++emptyPasses > 1 || !stream.decoder->Seek(0)) {
      stream.status = kStatusDone;
      RewindStream(stream);
      return false;
    }
    // A new pass begins at its first frame, so any excess carried from the last one is dropped.
    stream.position = 0;
    stream.chunkAt = 0;
  }
  return true;
}

}  // namespace

void MixStream(eDriver& driver, eStream& stream, float* out, uint32_t count) {
  if (stream.status != kStatusPlaying) return;
  float left = 0.0f;
  float right = 0.0f;
  SpatialGains(driver, *stream.sample, left, right);
  const double step = static_cast<double>(stream.decoder->Rate()) / driver.rate;
  const bool stereo = stream.decoder->Channels() == 2;
  for (uint32_t i = 0; i < count; ++i) {
    // The end is noticed only when a further frame is wanted, so a stream whose last frame fills
    // the output turns done in the next call. What is left of `out` stays as it was.
    if (!NextStreamFrame(stream)) return;
    const int16_t* frame = stream.chunk.data() + static_cast<size_t>(stream.chunkAt) * (stereo ? 2 : 1);
    out[2 * i] += frame[0] * left;
    out[2 * i + 1] += (stereo ? frame[1] : frame[0]) * right;
    stream.fraction += step;
    // Only whole frames move the read point, and the rest waits in `fraction`: at a step of 0.5
    // the advance goes 0, 1, 0, 1.
    const auto advance = static_cast<uint32_t>(stream.fraction);
    stream.fraction -= advance;
    stream.chunkAt += advance;
    stream.position += advance;
  }
}

eStream* AIL_open_stream(eDriver* driver, const char* name, int32_t memory) {
  eLibrary& library = Library();
  // A null name becomes an empty one, which the extension check then refuses.
  const std::string file = name ? name : "";
  const std::string extension = LowerExtension(file);
  eFileCallbacks callbacks;
  {
    std::lock_guard guard(library.lock);
    if (!CheckDriver(driver, "AIL_open_stream")) return nullptr;
    if (memory != 0) {
      Fail("AIL_open_stream: streams are read from files only");
      return nullptr;
    }
    if (extension != ".wav" && extension != ".mp3") {
      Fail("AIL_open_stream: \"" + file + "\" is neither a \".wav\" nor an \".mp3\" file");
      return nullptr;
    }
    if (static_cast<int32_t>(driver->samples.size()) >= driver->output->MaxSamples()) {
      Fail("AIL_open_stream: the driver mixes no more samples");
      return nullptr;
    }
    // Copied under the lock, so callbacks set while the file opens don't affect this stream.
    callbacks = library.callbacks;
  }
  // The file is opened and its header read without the lock: an open
  // callback may read a whole file, and the mixer must not wait for it. The
  // decoder is made before the lock is taken again, so that one refused
  // below is closed without it too.
  std::string error;
  std::unique_ptr<eDecoder> decoder;
  if (std::unique_ptr<eStreamFile> opened = OpenStreamFile(callbacks, file, error)) {
    decoder = extension == ".wav" ? OpenWavDecoder(std::move(opened), error) : OpenMp3Decoder(std::move(opened), error);
  }
  std::lock_guard guard(library.lock);
  if (!decoder) {
    Fail("AIL_open_stream: " + error);
    return nullptr;
  }
  // The driver may have closed, or filled up, meanwhile.
  if (!CheckDriver(driver, "AIL_open_stream")) return nullptr;
  // Nothing reserved a place while the lock was free, so the limit is tested again.
  if (static_cast<int32_t>(driver->samples.size()) >= driver->output->MaxSamples()) {
    Fail("AIL_open_stream: the driver mixes no more samples");
    return nullptr;
  }
  auto stream = std::make_unique<eStream>();
  auto sample = std::make_unique<eSample>();
  // The two records point at each other. Moving the owning pointers into the lists doesn't move
  // the records, so these addresses stay valid. The decoder's rate and channels are read before it
  // is handed over.
  sample->driver = driver;
  sample->stream = stream.get();
  sample->rate = decoder->Rate();
  sample->playbackRate = decoder->Rate();
  sample->channels = decoder->Channels();
  stream->driver = driver;
  stream->sample = sample.get();
  stream->decoder = std::move(decoder);
  driver->samples.push_back(std::move(sample));
  driver->streams.push_back(std::move(stream));
  return driver->streams.back().get();
}

void AIL_close_stream(eStream* stream) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckStream(stream, "AIL_close_stream")) return;
  // Read out first, since the stream's record is gone after the erasures. Both entries must go: a
  // leftover sample would keep taking a place in the driver's limit.
  eDriver* driver = stream->driver;
  eSample* sample = stream->sample;
  std::erase_if(driver->samples, [sample](const std::unique_ptr<eSample>& live) { return live.get() == sample; });
  std::erase_if(driver->streams, [stream](const std::unique_ptr<eStream>& live) { return live.get() == stream; });
}

void AIL_start_stream(eStream* stream) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckStream(stream, "AIL_start_stream")) return;
  // Only the count of passes starts over. Playing begins at the current position, so a position
  // set beforehand is kept.
  stream->loopsDone = 0;
  stream->status = kStatusPlaying;
}

void AIL_pause_stream(eStream* stream, int32_t pause) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckStream(stream, "AIL_pause_stream")) return;
  // Each direction acts on one status only, so a stream that is done is neither paused nor
  // revived. The chunk and fraction are kept, and playing resumes at the very next frame.
  if (pause != 0 && stream->status == kStatusPlaying) stream->status = kStatusStopped;
  if (pause == 0 && stream->status == kStatusStopped) stream->status = kStatusPlaying;
}

void AIL_set_stream_loop_count(eStream* stream, int32_t count) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckStream(stream, "AIL_set_stream_loop_count")) return;
  if (count < 0) {
    Fail("AIL_set_stream_loop_count: the count must be 0 (endless) or more");
    return;
  }
  // Compared at the end of each pass: setting 1 during the fifth pass lets that pass finish and
  // then ends the stream.
  stream->loopCount = count;
}

void AIL_set_stream_position(eStream* stream, int32_t frame) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckStream(stream, "AIL_set_stream_position")) return;
  const uint32_t frames = stream->decoder->Frames();
  // A length of 0 from the decoder sets no upper bound here, and the seek alone decides. The frame
  // just past the last is accepted. The seek comes last, so a frame refused by the range leaves
  // the decoder where it was.
  if (frame < 0 || (frames > 0 && static_cast<uint32_t>(frame) > frames) ||
      !stream->decoder->Seek(static_cast<uint32_t>(frame))) {
    Fail("AIL_set_stream_position: frame " + std::to_string(frame) + " is outside the stream");
    return;
  }
  // Without this, frames decoded at the old place would still be played first. The passes already
  // counted stay counted.
  RewindStream(*stream);
  stream->position = static_cast<uint32_t>(frame);
}

int32_t AIL_stream_position(eStream* stream) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckStream(stream, "AIL_stream_position")) return 0;
  return static_cast<int32_t>(stream->position);
}

int32_t AIL_stream_status(eStream* stream) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckStream(stream, "AIL_stream_status")) return kStatusFree;
  return stream->status;
}

eSample* AIL_stream_sample_handle(eStream* stream) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckStream(stream, "AIL_stream_sample_handle")) return nullptr;
  // The stream keeps ownership ties to this sample: the handle dies with `AIL_close_stream`, and
  // `AIL_release_sample_handle` refuses it.
  return stream->sample;
}

}  // namespace Platform::Sound
