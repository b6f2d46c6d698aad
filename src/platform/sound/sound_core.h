// The core of the sound library, shared by both back ends: the records
// behind the handles, the one lock, the handle checks and the mixer. The
// `AIL_` functions (sound_core.cpp, sound_samples.cpp, sound_streams.cpp) take
// the lock, check their handles here and change the records; the mixer runs
// under the same lock when a back end asks for frames.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sound/sound_library.h"
#include "platform/sound/stream_decoder.h"

namespace Platform::Sound {

struct eSample {
  eDriver* driver = nullptr;
  eStream* stream = nullptr;  // set for the sample a stream plays at
  int32_t status = kStatusDone;
  // The sound (not owned).
  const uint8_t* data = nullptr;
  uint32_t frames = 0;
  int32_t rate = 0;
  int32_t bits = 16;
  int32_t channels = 1;
  uint32_t blockSize = 2;
  int32_t playbackRate = 22050;
  double cursor = 0.0;  // frames into the current pass
  int32_t loopCount = 1;
  int32_t loopsDone = 0;
  float left = 1.0f;
  float right = 1.0f;
  bool threeD = false;
  float position[3] = {0.0f, 0.0f, 0.0f};
  float minimum = 1.0f;
  float maximum = 1e38f;
  int32_t autoWet = 0;
};

struct eStream {
  eDriver* driver = nullptr;
  eSample* sample = nullptr;  // owned by the driver's sample list
  std::unique_ptr<eDecoder> decoder;
  int32_t status = kStatusStopped;
  int32_t loopCount = 1;
  int32_t loopsDone = 0;
  std::vector<int16_t> chunk;  // decoded frames not yet played
  uint32_t chunkFrames = 0;
  uint32_t chunkAt = 0;
  double fraction = 0.0;
  uint32_t position = 0;  // frame of the sound that plays next
};

struct eDriver {
  std::unique_ptr<eOutput> output;
  int32_t rate = 0;
  int32_t bits = 16;
  int32_t spec = kSpecSystem;
  void* window = nullptr;
  float distanceFactor = 1.0f;
  float rolloff = 1.0f;
  float listener[3] = {0.0f, 0.0f, 0.0f};
  float forward[3] = {0.0f, 1.0f, 0.0f};
  float up[3] = {0.0f, 0.0f, 1.0f};
  std::vector<std::unique_ptr<eSample>> samples;
  std::vector<std::unique_ptr<eStream>> streams;
  std::vector<float> mix;  // the mixer's accumulator, kept between calls
};

struct eLibrary {
  std::recursive_mutex lock;
  bool started = false;
  eOutputFactory factory = nullptr;  // null: OpenAL
  std::string lastError;
  std::string redistDirectory;
  eFileCallbacks callbacks;
  std::vector<std::unique_ptr<eDriver>> drivers;
};

eLibrary& Library();

// Sets AIL_last_error (the lock held).
void Fail(const std::string& reason);

// The live record of a handle, or null (and the error said) when the library
// did not give it out or took it back.
eDriver* CheckDriver(eDriver* driver, const char* call);
eSample* CheckSample(eSample* sample, const char* call);
eStream* CheckStream(eStream* stream, const char* call);

// Mixes one sample or stream into the stereo accumulator of `count` frames.
void MixSample(eDriver& driver, eSample& sample, float* out, uint32_t count);
void MixStream(eDriver& driver, eStream& stream, float* out, uint32_t count);

// The 3D gain and the side (left, right) gains of a sample for the driver's
// listener.
void SpatialGains(const eDriver& driver, const eSample& sample, float& left, float& right);

}  // namespace Platform::Sound
