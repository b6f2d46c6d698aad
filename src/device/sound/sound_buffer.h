// One playable sound. As a resource (made from a ".wav" file) a buffer holds
// the whole file and what the sound library found in it, through a shared,
// counted sound file; as the first part of a voice it is one playing instance
// with its own sample handle of the library, level, position and distances.
// Voices share the sound file of the loaded buffer they play (starting a
// voice copies no sample data).
//
// 2D buffers take a sample handle of their own from the library each time
// they start and give it back when they stop; 3D buffers borrow one from the
// pool that the manager fills when the driver opens (AllocateSampleHandles),
// so at most that many 3D voices sound at once. Every call into the library
// is skipped while sound is off (`snd_disable`) or no driver is open.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "io/resource.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"
#include "platform/sound/sound_library.h"

namespace Device::Sound {

class eBuffer : public eResource {
 public:
  // The whole ".wav" file in memory and what the library found in it (the
  // sample data points into the file).
  class eSoundFile : public eReferenced {
   public:
    std::vector<uint8_t> bytes;
    Platform::Sound::eSoundInfo info;
  };

  // Flag bits.
  static constexpr uint8_t kTwoD = 0x01;
  static constexpr uint8_t kStarted = 0x04;
  static constexpr uint8_t kPositionPending = 0x08;

  // Voices are copied member by member when the voice array grows; a
  // buffer gives back no sample handle when it dies (the voice's release does).
  eBuffer() = default;

  // The resource's load: the file's data when a driver is open, else none.
  void LoadBinary(IO::eStream& stream) override;
  // Reads the whole stream and asks the library what it holds. A file it
  // refuses is warned about (with its name and the reason) and keeps a sample
  // count of 0: it plays as finished at once.
  void LoadWave(IO::eStream& stream);
  // Makes this buffer play the loaded buffer's sound.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  tRef<eResource> New() const override;

  // Takes a sample handle (2D: a new one from the library; 3D: one from the
  // pool) unless it has one or no sound.
  void AcquireHandle();
  // Gives the handle back (2D: to the library; 3D: to the pool).
  void ReleaseHandle();
  // Drops the sound, its sample count and the handle; clears the 2D, started
  // and pending bits.
  // (Named apart from the counted base's Release, which it must not hide.)
  void ReleaseData();

  void Start(bool loop);
  void Stop();
  // Stores the position; sends it when the 3D sample plays, else sends it at
  // the next start.
  void SetPosition(const Vec3& position);
  void SetDistances(float minimum, float maximum);
  void SetTwoD(bool on);
  void SetLevel(float level);

  [[nodiscard]] bool IsPlaying() const;
  int32_t GetPosition() const;
  int32_t GetPositionMs() const;

  Platform::Sound::eSample* GetHandle() const { return handle_; }
  const tRef<eSoundFile>& GetSoundFile() const { return soundFile_; }
  float GetLevel() const { return level_; }
  float GetMinDistance() const { return minDistance_; }
  const Vec3& GetStoredPosition() const { return position_; }
  int32_t GetSampleCount() const { return sampleCount_; }
  uint8_t GetFlags() const { return flags_; }
  bool IsTwoD() const { return (flags_ & kTwoD) != 0; }
  bool IsStarted() const { return (flags_ & kStarted) != 0; }

 protected:
  // The empty state of a voice record.
  void ResetBuffer();

 private:
  Platform::Sound::eSample* handle_ = nullptr;
  tRef<eSoundFile> soundFile_;
  float level_ = 1.0f;
  float minDistance_ = 1.0f;
  Vec3 position_;
  int32_t sampleCount_ = 0;
  uint8_t flags_ = 0;
};

// The pool of sample handles that 3D voices share: filled when the driver
// opens, at most the option's size and the driver's maximum less 4.
void AllocateSampleHandles();
void FreeSampleHandles();
// The requested size before filling; the handles obtained after.
int32_t& SampleHandlePoolSize();
// Handles now on the pool (not lent to a voice).
size_t PooledSampleHandles();

}  // namespace Device::Sound
