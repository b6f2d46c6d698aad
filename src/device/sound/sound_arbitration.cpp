// The per-quant work on the voices. More 3D sounds may ask to play than the
// pool has sample handles, and many asks are for the same short sound, so
// every quant ranks the 3D voices that want to sound (by audibility at the
// listener, then their folder's priority, then age and progress) and lets
// the best ones sound: within each group's quota, and at most two voices of
// one sound that are at least `snd_antiReverbThreshold` ms apart (two copies
// of a shot started together only sound louder and echo). Losers are
// stopped: a loop waits for a later pass, a one-shot is dropped.
//
// The same pass frees voices that are done. Interface (2D) voices are never
// ranked; they only leave through that sweep.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/console.h"
#include "core/game_time.h"
#include "device/services.h"
#include "device/sound/sound_manager.h"

namespace Device::Sound {
namespace {

constexpr float kNotYetPlayed = 1e38f * 0.5f;  // a one-shot that has not begun ranks after the playing
constexpr float kPastKeepTime = 1e38f;
constexpr float kSameAudibility = 0.00001f;
constexpr uint32_t kVolumeRefreshMs = 1000;

float VariableFloat(const char* name) { return Core::FindVariable(name)->GetFloat(); }

uint16_t SequenceOf(int32_t handle) { return static_cast<uint16_t>(static_cast<uint32_t>(handle) >> 16); }

// Audibilities are told apart in steps of kSameAudibility: closer ones rank
// by what follows. Steps rather than "within kSameAudibility of each other",
// which is no ordering (a ~ b and b ~ c without a ~ c) and so undefined for
// a sort.
int64_t AudibilityStep(float audibility) {
  if (!(audibility > 0.0f)) return 0;  // a position that is no number is heard least
  return static_cast<int64_t>(std::floor(static_cast<double>(audibility) / kSameAudibility));
}

}  // namespace

bool eCandidate::Precedes(const eCandidate& other) const {
  const int64_t step = AudibilityStep(audibility);
  const int64_t otherStep = AudibilityStep(other.audibility);
  if (step != otherStep) return step > otherStep;
  if (priority != other.priority) return priority > other.priority;
  // Loops before one-shots: "the older first when either loops" beside "the
  // one that has played less first" between one-shots could go round in a
  // circle. Loops rank by age, one-shots by progress, then by age.
  if (loop != other.loop) return loop;
  if (!loop && progress != other.progress) return progress < other.progress;
  return SequenceOf(handle) < SequenceOf(other.handle);
}

float eCandidate::Audibility(float distance, float minDistance) {
  // A folder without a minimum distance would divide by zero.
  const float minimum = std::max(minDistance, 1.0f);
  return distance < minimum ? 1.0f : std::exp2(-distance / minimum);
}

void eManager::UpdateSignals() {
  const uint32_t now = static_cast<uint32_t>(Core::GetTime());
  // By index: a signal may make the scene play sounds, which adds signals.
  for (size_t i = 0; i < signals_.size(); ++i) {
    if (now < signals_[i].nextSend) continue;
    const eVoice* voice = FindVoice(signals_[i].voice);
    if (!voice || !voice->entry) continue;
    const eChannel& channel = voice->entry->folder->channel;
    signals_[i].nextSend = now + static_cast<uint32_t>(Core::SecondsToMs(channel.signalPeriod));
    // Copied: the scene may play sounds in turn, which can move the voices.
    const Services::eSceneSignal signal = channel.signal;
    const Vec3 at = voice->GetStoredPosition();
    Services::Scene().sendSignal(signal, signals_[i].owner, at, nullptr);
  }
  if (!Services::Scene().fogOfWar()) return;
  if (now < nextVolumeRefresh_) return;
  for (size_t i = voices_.size(); i-- > 0;) {
    eVoice& voice = voices_[i];
    if ((voice.state & eVoice::kPlayRequested) && voice.IsStarted() && !voice.IsTwoD()) voice.RefreshVolume();
  }
  nextVolumeRefresh_ = now + kVolumeRefreshMs;
}

void eManager::Arbitrate() {
  const bool muted = IsDisabled() || paused_;
  const float cutoffPart = VariableFloat("snd_cutoffPart");
  const float keepTime = VariableFloat("snd_keepTime");
  const int32_t threshold = Core::FindVariable("snd_antiReverbThreshold")->GetInt();

  for (size_t i = voices_.size(); i-- > 0;) {
    eVoice& voice = voices_[i];
    if (!(voice.state & eVoice::kAllocated)) continue;
    const bool requested = (voice.state & eVoice::kPlayRequested) != 0;
    bool sounding = false;
    if (requested && voice.IsStarted()) {
      sounding = voice.IsPlaying();
      // A sample that ended (or never got a handle) gives its handle back.
      if (!sounding) voice.Stop();
    }
    if (!sounding) {
      const bool loopRequest = requested && (voice.state & eVoice::kLoop);
      if (!(voice.state & (eVoice::kWaiting | eVoice::kPausedByManager)) && !loopRequest) {
        ReleaseVoice(voice);
        continue;
      }
    }
    if (!requested || voice.IsTwoD() || muted || !voice.entry) continue;

    eCandidate candidate;
    candidate.handle = voice.handle;
    const Vec3& at = voice.GetStoredPosition();
    const float dx = at.x - listener_.x, dy = at.y - listener_.y, dz = at.z - listener_.z;
    candidate.distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    const int32_t samples = voice.GetSampleCount();
    candidate.progress = samples > 0 ? static_cast<float>(voice.GetPosition()) / static_cast<float>(samples) : 0.0f;
    const eChannel& channel = voice.entry->folder->channel;
    candidate.audibility = eCandidate::Audibility(candidate.distance, channel.minDistance);
    candidate.priority = channel.priority;
    candidate.loop = (voice.state & eVoice::kLoop) != 0;
    if (!candidate.loop) {
      if (std::fabs(candidate.progress) < 0.00001f) {
        candidate.progress = kNotYetPlayed;
      } else if (candidate.progress > cutoffPart) {
        candidate.priority = 0;
      } else if (static_cast<float>(voice.GetPositionMs()) > keepTime) {
        candidate.progress = kPastKeepTime;
      }
    }
    candidates_.push_back(candidate);
    voice.entry->started = 0;
  }
  if (muted) {
    candidates_.clear();
    return;
  }

  std::sort(candidates_.begin(), candidates_.end(),
            [](const eCandidate& a, const eCandidate& b) { return a.Precedes(b); });
  int32_t quota[kGroupCount];
  for (int32_t group = 0; group < kGroupCount; ++group) quota[group] = GroupQuota(group);

  for (const eCandidate& candidate : candidates_) {
    eVoice& voice = voices_[static_cast<size_t>(candidate.handle & 0xFFFF)];
    eEntry& entry = *voice.entry;
    const int32_t group = entry.folder->channel.group;
    bool won = false;
    if (quota[group] > 0 && entry.started < 2) {
      const int32_t at = voice.GetPositionMs();
      bool echo = false;
      for (int32_t k = 0; k < entry.started; ++k) echo = echo || std::abs(at - entry.startedAt[k]) < threshold;
      if (!echo) {
        entry.startedAt[entry.started++] = at;
        --quota[group];
        if (!voice.IsStarted()) {
          voice.Start((voice.state & eVoice::kLoop) != 0);
          voice.state &= static_cast<uint8_t>(~eVoice::kWaiting);
        }
        won = true;
      }
    }
    if (won) continue;
    const bool loop = (voice.state & eVoice::kLoop) != 0;
    if (loop && (voice.state & eVoice::kWaiting)) continue;  // waits on, silent
    voice.Stop();
    voice.state = static_cast<uint8_t>((voice.state & ~eVoice::kWaiting) | (loop ? eVoice::kWaiting : 0));
  }
  candidates_.clear();
}

}  // namespace Device::Sound
