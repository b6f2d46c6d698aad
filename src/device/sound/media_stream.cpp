#include <cmath>

#include "core/error.h"
#include "core/format.h"
#include "core/quant_control.h"
#include "device/sound/media_manager.h"
#include "device/sound/sound_manager.h"
#include "io/repository.h"
#include "io/resource_name.h"

namespace Device::Media {
namespace {

namespace Al = Platform::Sound;

void SendStreamEnded(int32_t index) {
  eEvent ended{.id = kEventStreamEnded, .data = index};
  eEvent::Send(ended);
}

}  // namespace

bool eStream::Open(const std::string& file) {
  if (!IO::Repository::Exists(eResourceName(file))) {
    ERROR_WARNING_FMT(::eFormat("MediaManager: file not exist \"%1%\"") << file);
    return false;
  }
  name = file;
  const std::string extension = eResourceName::GetPartOf(file, eResourceName::PartExtension);
  if (extension != ".mp3" && extension != ".wav") return false;
  handle = Al::AIL_open_stream(Sound::GetDriver(), file.c_str(), 0);
  if (handle) return true;
  // The slot stays free: one that kept the name without a stream would be
  // found by the next play of the file and reported as playing.
  ERROR_WARNING_FMT(::eFormat("MediaManager: cannot play \"%1%\": %2%") << file << Al::AIL_last_error());
  name.clear();
  return false;
}

void eStream::Close() {
  name.clear();
  if (handle) Al::AIL_close_stream(handle);
  handle = nullptr;
  savedPosition = 0;
  suspended = false;
  resumePlays = false;
  // A slot closed while it played would otherwise be taken for playing when
  // it is reused, and its new stream never started.
  playing = false;
  fadeSpeed = 0.0f;
  level = 0.0f;
  loop = false;
}

void eStream::Start(int32_t newChannel, bool newLoop, float fadeIn) {
  channel = newChannel;
  loop = newLoop;
  if (!loop) {
    Rewind();
    level = 0.0f;
  }
  if (!handle) return;
  if (!playing && !IsFading()) {
    Al::AIL_set_stream_loop_count(handle, loop ? 0 : 1);
    Al::AIL_start_stream(handle);
  }
  if (fadeIn > 0.0f) {
    fadeSpeed = 1.0f / (fadeIn * 1000.0f);
    SetLevel(level);
  } else {
    SetLevel(1.0f);
    fadeSpeed = 0.0f;
  }
  playing = true;
}

void eStream::SetLevel(float newLevel) {
  level = newLevel;
  if (!handle) return;
  const float volume = Manager().ChannelVolume(channel) * level;
  Al::AIL_set_sample_volume_levels(Al::AIL_stream_sample_handle(handle), volume, volume);
}

void eStream::FadeOut(float seconds) {
  playing = false;
  loop = false;
  if (seconds > 0.0f) {
    fadeSpeed = -1.0f / (seconds * 1000.0f);
    return;
  }
  fadeSpeed = 0.0f;
  if (handle) {
    Al::AIL_pause_stream(handle, 1);
    SetLevel(0.0f);
  }
}

void eStream::Rewind() {
  if (handle) Al::AIL_set_stream_position(handle, 0);
}

void eStream::Update() {
  if (!handle || (!playing && !IsFading())) return;
  if (!loop && Al::AIL_stream_status(handle) == Al::kStatusDone) {
    FadeOut(0.0f);
    SendStreamEnded(index);
    return;
  }
  if (!IsFading()) return;
  float next = fadeSpeed * static_cast<float>(Core::GetQuantControl().GetQuantStep()) + level;
  if (fadeSpeed > 0.0f && next >= 1.0f) {
    next = 1.0f;
    fadeSpeed = 0.0f;
  } else if (fadeSpeed < 0.0f && next <= 0.0f) {
    level = 0.0f;
    fadeSpeed = 0.0f;
    FadeOut(0.0f);
    SendStreamEnded(index);
    return;
  }
  SetLevel(next);
}

void eStream::Suspend() {
  if (!handle) return;
  // A slot suspended already (a loaded game's, open until its scene is
  // ready) keeps the place and the play it was given.
  if (!suspended) {
    savedPosition = Al::AIL_stream_position(handle);
    suspended = true;
    // A stream that was stopped stays stopped when it comes back.
    resumePlays = playing || IsFading();
  }
  Al::AIL_close_stream(handle);
  handle = nullptr;
}

void eStream::Resume() {
  if (!suspended) return;
  suspended = false;
  if (!handle && !Open(name)) {
    Close();
    return;
  }
  Al::AIL_set_stream_position(handle, savedPosition);
  Al::AIL_set_stream_loop_count(handle, loop ? 0 : 1);
  SetLevel(level);
  if (!resumePlays) return;
  Al::AIL_start_stream(handle);
  playing = true;
}

}  // namespace Device::Media
