// The OpenAL back end: the library's mixed output played on the system's
// audio device through OpenAL Soft. One streaming source plays a ring of
// buffers; a service thread mixes the next buffer whenever OpenAL has played
// one (and so decodes streams and calls the file callbacks).
//
// A machine without an audio device still runs with sound: the service
// thread then mixes at the pace a device would play, into nothing (as the
// null driver does), and OpenAL is left alone (a context of its own costs
// a start some 30 ms of making room for voices nobody hears).
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/sound/openal_quiet.h"
#include "platform/sound/sound_library.h"

namespace Platform::Sound {
namespace {

constexpr uint32_t kOpenAlBufferFrames = 1024;
constexpr int kOpenAlBuffers = 4;
constexpr int32_t kOpenAlMaxSamples = 64;

class eOpenAlOutput final : public eOutput {
 public:
  ~eOpenAlOutput() override { Close(); }

  bool Open(int32_t rate, int32_t, eMixFunction mix, void* context, std::string& error) override {
    QuietenAudioLibraries();
    rate_ = rate;
    mix_ = mix;
    mixContext_ = context;
    device_ = alcOpenDevice(nullptr);
    if (!device_) {
      intoNothing_ = true;
      running_ = true;
      service_ = std::thread([this] { PlayIntoNothing(); });
      return true;
    }
    // The library mixes every voice itself and hands OpenAL one stereo
    // stream: one source is all it needs, without effect sends.
    const ALCint attributes[] = {
        ALC_FREQUENCY, rate, ALC_MONO_SOURCES, 0, ALC_STEREO_SOURCES, 1, ALC_MAX_AUXILIARY_SENDS, 0, 0};
    context_ = alcCreateContext(device_, attributes);
    if (!context_ || !alcMakeContextCurrent(context_)) {
      error = "no OpenAL context on the audio device";
      Release();
      return false;
    }
    alGenSources(1, &source_);
    alGenBuffers(kOpenAlBuffers, buffers_.data());
    if (alGetError() != AL_NO_ERROR) {
      error = "OpenAL gave no source or buffers";
      Release();
      return false;
    }
    for (ALuint buffer : buffers_) Fill(buffer);
    alSourceQueueBuffers(source_, kOpenAlBuffers, buffers_.data());
    alSourcePlay(source_);
    running_ = true;
    service_ = std::thread([this] { Serve(); });
    return true;
  }

  void Close() override {
    if (service_.joinable()) {
      running_ = false;
      service_.join();
    }
    Release();
  }

  int32_t MaxSamples() const override { return kOpenAlMaxSamples; }

  bool HasDevice() const override { return !intoNothing_; }

  std::string Describe() const override {
    if (intoNothing_) return "OpenAL Soft: no audio device, played into nothing";
    const ALCchar* name = device_ ? alcGetString(device_, ALC_DEVICE_SPECIFIER) : nullptr;
    return std::string("OpenAL Soft: ") + (name ? name : "no device");
  }

 private:
  void Fill(ALuint buffer) {
    mix_(frames_.data(), kOpenAlBufferFrames, mixContext_);
    alBufferData(buffer, AL_FORMAT_STEREO16, frames_.data(), static_cast<ALsizei>(frames_.size() * sizeof(int16_t)),
                 rate_);
  }

  // Mixes a buffer whenever a device would have played one, and sleeps in
  // between: an idle run wakes only as often as a buffer is due.
  void PlayIntoNothing() {
    auto next = std::chrono::steady_clock::now();
    const auto period = std::chrono::microseconds(1000000LL * kOpenAlBufferFrames / rate_);
    while (running_) {
      mix_(frames_.data(), kOpenAlBufferFrames, mixContext_);
      next += period;
      std::this_thread::sleep_until(next);
    }
  }

  void Serve() {
    while (running_) {
      ALint processed = 0;
      alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
      for (; processed > 0; --processed) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source_, 1, &buffer);
        Fill(buffer);
        alSourceQueueBuffers(source_, 1, &buffer);
      }
      ALint state = AL_PLAYING;
      alGetSourcei(source_, AL_SOURCE_STATE, &state);
      if (state != AL_PLAYING) alSourcePlay(source_);  // after an underrun
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  void Release() {
    if (source_) {
      alSourceStop(source_);
      alSourcei(source_, AL_BUFFER, 0);
      alDeleteSources(1, &source_);
      alDeleteBuffers(kOpenAlBuffers, buffers_.data());
      source_ = 0;
    }
    if (context_) {
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(context_);
      context_ = nullptr;
    }
    if (device_) {
      alcCloseDevice(device_);
      device_ = nullptr;
    }
    intoNothing_ = false;
  }

  ALCdevice* device_ = nullptr;
  bool intoNothing_ = false;  // no audio device: mixed into nothing
  ALCcontext* context_ = nullptr;
  ALuint source_ = 0;
  std::array<ALuint, kOpenAlBuffers> buffers_{};
  std::vector<int16_t> frames_ = std::vector<int16_t>(kOpenAlBufferFrames * 2);
  int32_t rate_ = 0;
  eMixFunction mix_ = nullptr;
  void* mixContext_ = nullptr;
  std::atomic<bool> running_{false};
  std::thread service_;
};

}  // namespace

std::unique_ptr<eOutput> MakeOpenAlOutput(std::string&) { return std::make_unique<eOpenAlOutput>(); }

bool HasOpenAl() { return true; }

}  // namespace Platform::Sound
