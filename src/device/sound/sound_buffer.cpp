/*
 * Loads sound files and plays them through the library's sample handles. LoadWave fills a counted
 * sound file, CopyFrom lets another buffer share it, and Start takes a handle, sends it the stored
 * level, distances and position, and sets it going; Stop gives the handle back. Settings made
 * without a handle are kept in the buffer until one is taken. 3D buffers draw on one static pool,
 * which must be filled before they can be heard, and the 2D flag must not change while a handle is
 * held, since it decides where the handle returns.
 */
#include "device/sound/sound_buffer.h"

#include <algorithm>

#include "core/error.h"
#include "core/format.h"
#include "device/sound/sound_manager.h"
#include "io/stream.h"

namespace Device::Sound {
namespace {

namespace Al = Platform::Sound;

struct eSamplePool {
  std::vector<Al::eSample*> handles;  // last in, first out
  int32_t size = 0;
};

eSamplePool& Pool() {
  static eSamplePool pool;
  return pool;
}

tRef<eResource> MakeSoundBuffer(const eResourceName&) { return tRef<eResource>(new eBuffer(), kAdoptRef); }

const eResourceKindRegistrar g_soundBufferKind({".wav", nullptr, false, &MakeSoundBuffer});

// Calls into the library are made only while it is usable.
bool LibraryUsable() { return !IsDisabled() && GetDriver() != nullptr; }

}  // namespace

void eBuffer::LoadBinary(IO::eStream& stream) {
  if (IsDisabled() || !GetDriver()) return;  // loaded sounds carry data only while a driver is open
  LoadWave(stream);
}

void eBuffer::LoadWave(IO::eStream& stream) {
  soundFile_ = tRef<eSoundFile>(new eSoundFile(), kAdoptRef);
  // A negative length would turn into a huge size in the cast below.
  const int32_t length = std::max(stream.GetLength(), 0);
  soundFile_->bytes.resize(static_cast<size_t>(length));
  stream.Read(soundFile_->bytes.data(), length);
  // The info points into the bytes, so the vector must not be resized after this call.
  if (!Al::AIL_WAV_info(soundFile_->bytes.data(), soundFile_->bytes.size(), &soundFile_->info)) {
    // The sound counts as finished at once: a sample count of 0 plays nothing.
    ERROR_WARNING_FMT(::eFormat("Sound \"%1%\" cannot be played: %2%") << stream.Describe() << Al::AIL_last_error());
  }
  sampleCount_ = static_cast<int32_t>(soundFile_->info.samples);
}

// The source must be an eBuffer. Level, position and handle stay this buffer's own. A handle
// already held keeps the data it was given, so copy before one is taken.
eResource* eBuffer::CopyFrom(const eResource& source, uint32_t flags) {
  eResource::CopyFrom(source, flags);
  const auto& loaded = static_cast<const eBuffer&>(source);
  sampleCount_ = loaded.sampleCount_;
  soundFile_ = loaded.soundFile_;
  return this;
}

tRef<eResource> eBuffer::New() const { return tRef<eResource>(new eBuffer(), kAdoptRef); }

// Forgets the handle without giving it back, so ReleaseHandle has to come first or a pooled handle
// is lost to the pool.
void eBuffer::ResetBuffer() {
  handle_ = nullptr;
  soundFile_.Reset();
  level_ = 1.0f;
  minDistance_ = 1.0f;
  position_ = Vec3();
  sampleCount_ = 0;
  flags_ = 0;
}

void eBuffer::AcquireHandle() {
  if (handle_ || !soundFile_ || !LibraryUsable()) return;
  if (IsTwoD()) {
    handle_ = Al::AIL_allocate_sample_handle(GetDriver());
    if (!handle_) {
      ERROR_WARNING("No more MSS 2D sample handles available");
      return;
    }
    (void)Al::AIL_set_sample_info(handle_, &soundFile_->info);  // a refused sound plays as finished
    SetLevel(level_);
    return;
  }
  eSamplePool& pool = Pool();
  if (pool.handles.empty()) return;  // the arbitration finds it not playing
  handle_ = pool.handles.back();
  pool.handles.pop_back();
  (void)Al::AIL_set_sample_info(handle_, &soundFile_->info);
  // A pooled handle can still carry its last user's level and distances.
  SetLevel(level_);
  SetDistances(minDistance_, 0.0f);
  // SetPosition sends nothing until the started bit is set, so the position is left for Start.
  flags_ |= kPositionPending;
}

void eBuffer::ReleaseHandle() {
  if (!handle_) return;
  if (LibraryUsable()) {
    if (IsTwoD()) {
      Al::AIL_release_sample_handle(handle_);
    } else {
      // A pooled handle must not go on playing data its next user does not own.
      Al::AIL_end_sample(handle_);
      Pool().handles.push_back(handle_);
    }
  }
  handle_ = nullptr;
}

void eBuffer::ReleaseData() {
  // The handle first: the library must be done with the data before it goes.
  ReleaseHandle();
  soundFile_.Reset();
  // Nothing of the sound stays: a voice slot reused for a sound without data
  // plays nothing and counts no samples.
  sampleCount_ = 0;
  // Cleared after ReleaseHandle, which reads the 2D bit to choose between library and pool.
  flags_ &= static_cast<uint8_t>(~(kTwoD | kStarted | kPositionPending));
}

void eBuffer::Start(bool loop) {
  if (IsStarted()) return;
  if (!handle_) AcquireHandle();
  // Set even when no handle was obtained: the arbitration then sees a started voice that does not
  // play and stops it. It must also precede SetPosition, which sends only for a started buffer.
  flags_ |= kStarted;
  if (!handle_) return;
  if (flags_ & kPositionPending) SetPosition(position_);
  flags_ &= static_cast<uint8_t>(~kPositionPending);
  // A loop count of 0 repeats without end.
  Al::AIL_set_sample_loop_count(handle_, loop ? 0 : 1);
  Al::AIL_start_sample(handle_);
}

void eBuffer::Stop() {
  if (!IsStarted()) return;
  // ReleaseHandle ends only pooled samples, so a 2D sample is ended here.
  if (handle_ && LibraryUsable()) Al::AIL_end_sample(handle_);
  ReleaseHandle();
  flags_ &= static_cast<uint8_t>(~kStarted);
}

void eBuffer::SetPosition(const Vec3& position) {
  flags_ &= static_cast<uint8_t>(~kPositionPending);
  if (!IsTwoD()) {
    if (IsStarted() && handle_) {
      if (LibraryUsable()) Al::AIL_set_sample_3D_position(handle_, position.x, position.y, position.z);
    } else {
      flags_ |= kPositionPending;
    }
  }
  position_ = position;
}

// The maximum is not stored: a handle taken later gets 1e38, in effect no limit.
void eBuffer::SetDistances(float minimum, float maximum) {
  minDistance_ = minimum;
  if (!handle_ || !LibraryUsable()) return;
  Al::AIL_set_sample_3D_distances(handle_, maximum > 0.0f ? maximum : 1e38f, minimum > 0.0f ? minimum : 1.0f, 1);
}

void eBuffer::SetTwoD(bool on) {
  if (on) {
    flags_ |= kTwoD;
  } else {
    flags_ &= static_cast<uint8_t>(~kTwoD);
  }
}

void eBuffer::SetLevel(float level) {
  level_ = std::clamp(level, 0.0f, 1.0f);
  if (handle_ && LibraryUsable()) Al::AIL_set_sample_volume_levels(handle_, level_, level_);
}

bool eBuffer::IsPlaying() const {
  return handle_ && LibraryUsable() && (Al::AIL_sample_status(handle_) & Al::kStatusPlaying) != 0;
}

// Without a handle this gives 0, which the arbitration ranks as a one-shot not yet begun.
int32_t eBuffer::GetPosition() const { return handle_ && LibraryUsable() ? Al::AIL_sample_position(handle_) : 0; }

int32_t eBuffer::GetPositionMs() const {
  if (!handle_ || !LibraryUsable()) return 0;
  int32_t current = 0;
  Al::AIL_sample_ms_position(handle_, nullptr, &current);
  return current;
}

void AllocateSampleHandles() {
  Al::eDriver* driver = GetDriver();
  if (!driver) return;
  eSamplePool& pool = Pool();
  int32_t maximum = 0;
  if (Al::AIL_output_filter_driver_property(driver, Al::kMaximumSamplesProperty, &maximum, nullptr, nullptr) &&
      maximum > 0) {
    // With a maximum of 32, a request for 64 becomes 28. A maximum of 3 gives -1: the loop takes
    // nothing and the size ends as 0.
    pool.size = pool.size < 0 ? 0 : std::min(pool.size, maximum - 4);
  }
  for (int32_t i = 0; i < pool.size; ++i) {
    Al::eSample* handle = Al::AIL_allocate_sample_handle(driver);
    if (!handle) continue;
    Al::AIL_set_sample_playback_rate(handle, OutputFormat().rate);
    pool.handles.push_back(handle);
  }
  pool.size = static_cast<int32_t>(pool.handles.size());
}

// Releases only the handles now on the pool, while the driver is still open; voices must have
// returned theirs before. The size stays, so unless it is set again the next fill asks for no more
// than this one obtained.
void FreeSampleHandles() {
  eSamplePool& pool = Pool();
  if (GetDriver()) {
    for (Al::eSample* handle : pool.handles) Al::AIL_release_sample_handle(handle);
  }
  pool.handles.clear();
}

int32_t& SampleHandlePoolSize() { return Pool().size; }

size_t PooledSampleHandles() { return Pool().handles.size(); }

}  // namespace Device::Sound
