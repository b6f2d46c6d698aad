// The OpenAL back end: the library's mixed output played on the system's
// audio device through OpenAL Soft. One streaming source plays a ring of
// buffers; a service thread mixes the next buffer whenever OpenAL has played
// one (and so decodes streams and calls the file callbacks).
//
// A machine without an audio device still runs with sound: OpenAL Soft's
// loopback device then stands in for one, and the service thread renders it
// at the pace a device would play, into nothing (as the null driver does).
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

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
    device_ = alcOpenDevice(nullptr);
    if (!device_ && !OpenLoopback()) {
      error = "no audio device could be opened";
      return false;
    }
    // A loopback device is told the format it renders in as well.
    const ALCint deviceAttributes[] = {ALC_FREQUENCY, rate, 0};
    const ALCint loopbackAttributes[] = {
        ALC_FREQUENCY, rate, ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT, 0};
    context_ = alcCreateContext(device_, loopback_ ? loopbackAttributes : deviceAttributes);
    if (!context_ || !alcMakeContextCurrent(context_)) {
      error = "no OpenAL context on the audio device";
      Release();
      return false;
    }
    rate_ = rate;
    mix_ = mix;
    mixContext_ = context;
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

  bool HasDevice() const override { return !loopback_; }

  std::string Describe() const override {
    if (loopback_) return "OpenAL Soft: no audio device, played into nothing";
    const ALCchar* name = device_ ? alcGetString(device_, ALC_DEVICE_SPECIFIER) : nullptr;
    return std::string("OpenAL Soft: ") + (name ? name : "no device");
  }

 private:
  void Fill(ALuint buffer) {
    mix_(frames_.data(), kOpenAlBufferFrames, mixContext_);
    alBufferData(buffer, AL_FORMAT_STEREO16, frames_.data(), static_cast<ALsizei>(frames_.size() * sizeof(int16_t)),
                 rate_);
  }

  bool OpenLoopback() {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return false;
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    render_ = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!open || !render_) return false;
    device_ = open(nullptr);
    loopback_ = device_ != nullptr;
    return loopback_;
  }

  void Serve() {
    std::vector<int16_t> played(kOpenAlBufferFrames * 2);
    auto next = std::chrono::steady_clock::now();
    const auto period = std::chrono::microseconds(1000000LL * kOpenAlBufferFrames / rate_);
    while (running_) {
      if (loopback_ && std::chrono::steady_clock::now() >= next) {
        render_(device_, played.data(), kOpenAlBufferFrames);
        next += period;
      }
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
      loopback_ = false;
    }
  }

  ALCdevice* device_ = nullptr;
  bool loopback_ = false;
  LPALCRENDERSAMPLESSOFT render_ = nullptr;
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
