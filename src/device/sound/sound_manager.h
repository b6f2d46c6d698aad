// The sound manager: the game's sound effects. It starts and stops the sound
// library (platform/sound/), opens its digital driver with the user's sound
// options (buffers, rate, speaker configuration; a refused configuration is
// retried as stereo and stored so), routes the library's file access through
// the resource repository, keeps the 3D listener on a camera of the renderer
// (read through Services::Render().readCamera), holds the per-group volumes
// and voice quotas and the loudness classes of "/sound/sound.set", owns the
// voices with their handles and free-slot ring, the folder banks and the
// sounds loaded for them, and reacts to the scene's end (1010), its start
// (1011), each quant (1023: the looping sounds' signals, then the
// arbitration of the 3D voices) and pauses (1047).
//
// Starting never fails the program: when the library or its driver cannot be
// had, the reason is logged and `snd_disable` becomes 1; every operation that
// touches the library tests it first. Voices can still be allocated and
// released then, and nothing plays.
//
// One global instance (Manager()); the start-up calls Init and Shutdown.
// Everything runs on the main thread except the file callbacks, which the
// library calls from its service thread while it streams: they touch only
// the stream they are given and the repository's read path.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/eventable.h"
#include "device/render_services.h"
#include "device/sound/sound_folder.h"
#include "device/sound/sound_voice.h"
#include "math/vec3.h"
#include "platform/sound/sound_library.h"

namespace Device::Sound {

struct eLoudness {
  std::string name;
  float minDistance = 0.0f;  // world units
  float maxDistance = 0.0f;
  int32_t priority = -1;
};

// A looping sound that sends a scene signal now and then.
struct eSignal {
  int32_t voice = -1;
  const void* owner = nullptr;  // the entity (not owned)
  uint32_t nextSend = 0;        // game milliseconds
};

// Play flags.
inline constexpr int32_t kPlayStart = 1;
inline constexpr int32_t kPlayLoop = 2;
inline constexpr int32_t kPlayTwoD = 4;

// One 3D voice that asks to sound, as the arbitration ranks it.
struct eCandidate {
  // Whether this one goes before the other: the more audible (told apart
  // in steps of 0.00001), then the higher priority, then loops before
  // one-shots, loops the older first and one-shots the one that has played
  // less first, then the older. A strict weak ordering, as a sort needs.
  [[nodiscard]] bool Precedes(const eCandidate& other) const;
  // 1 within the minimum distance, halved by every minimum distance beyond;
  // a minimum below one world unit counts as one.
  [[nodiscard]] static float Audibility(float distance, float minDistance);

  int32_t handle = -1;
  float distance = 0.0f;
  float audibility = 0.0f;
  float progress = 0.0f;
  int32_t priority = 0;
  bool loop = false;
};

class eManager : public eEventable {
 public:
  static constexpr int kEventSceneDestroyed = 1010;
  static constexpr int kEventSceneReady = 1011;
  static constexpr int kEventQuant = 1023;
  static constexpr int kEventPause = 1047;
  // sound.set distances are in units of 20 world units.
  static constexpr float kDistanceUnit = 20.0f;
  // What a group without a "percent" entry in sound.set has: effectively
  // the whole pool.
  static constexpr float kDefaultGroupShare = 20.0f;
  static constexpr int32_t kDefaultGroupLimit = 1000;

  eManager() = default;
  ~eManager() override;
  eManager(const eManager&) = delete;
  eManager& operator=(const eManager&) = delete;

  // Reads sound.set afresh (every game-data load): the loudness classes,
  // and the groups' shares and limits from their defaults.
  void Init();
  void Start();
  void Shutdown();
  // Forgets that this run said it has no audio device (said once a run),
  // for tests that start the sound system as a new run would.
  static void ForgetNoDeviceNoteForTests();
  void HandleEvent(eEvent& event) override;
  void StopAll();
  void UnloadSounds();
  // The bank of a folder ("" the root, else a folder part ending in '/'),
  // made and loaded on first use together with its parents'.
  eFolder* GetFolder(const std::string& name);
  // A play request (flags kPlay*): the name's bank and entry, the sound
  // loaded on first use, a voice set up and, unless it is 3D, started. The
  // voice's handle, or -1 with the warning "unknown sound file '<name>'".
  int32_t Play(const std::string& name, const void* owner, int32_t flags, const Vec3& position, const void* extra);
  // Each quant: the periodic signals of looping sounds, and under fog of
  // war the volumes of playing 3D voices once a second.
  void UpdateSignals();
  // Each quant, after the signals: ranks the 3D voices that ask to sound
  // and lets the best sound, within the groups' quotas and at most two
  // voices per sound that are apart by `snd_antiReverbThreshold` ms; frees
  // voices that are done.
  void Arbitrate();
  void SetCamera(Services::eCameraHandle camera);
  void UpdateListener();
  void ReadVolumes();
  void SetGroupVolume(int32_t group, float volume);
  // The class of the name (case ignored); else the default one when asked
  // (may be null); else null.
  const eLoudness* FindLoudness(const std::string& name, bool orDefault) const;
  void Pause(bool on);
  // The default class; a sound.set without one is the fatal "No 'default'
  // loudness in sound.set" (folders need it).
  const eLoudness& RequireDefaultLoudness() const;
  // How many voices the group may have sounding: its share of the 3D handle
  // pool, at least 1, at most its limit, rounded.
  int32_t GroupQuota(int32_t group) const;

  // Voices.
  int32_t AllocateVoice();
  void ReleaseVoice(eVoice& voice);
  eVoice* FindVoice(int32_t handle);
  void StopVoice(int32_t handle);
  void RemoveSignal(eVoice& voice);

  // What the manager holds, for its neighbours and tests.
  const std::deque<eLoudness>& Loudness() const { return loudness_; }
  const std::map<std::string, std::unique_ptr<eFolder>>& Folders() const { return folders_; }
  const std::vector<eLoadedSound>& LoadedSounds() const { return loadedSounds_; }
  const eLoudness* DefaultLoudness() const { return defaultLoudness_; }
  std::vector<eVoice>& Voices() { return voices_; }
  const eFreeSlotRing& FreeSlots() const { return freeSlots_; }
  std::vector<eSignal>& Signals() { return signals_; }
  const Vec3& ListenerPosition() const { return listener_; }
  int32_t SpeakerSpec() const { return speakerSpec_; }
  bool IsPaused() const { return paused_; }
  uint32_t NextVolumeRefresh() const { return nextVolumeRefresh_; }
  float GroupVolume(int32_t group) const { return groupVolumes_[group]; }
  float GroupShare(int32_t group) const { return groupShares_[group]; }
  int32_t GroupLimit(int32_t group) const { return groupLimits_[group]; }

 private:
  void ReadSoundSet();
  void OpenDriver();

  std::deque<eLoudness> loudness_;  // a deque: the default class is pointed at
  // Banks by folder name; voices point into them, so they never move.
  std::map<std::string, std::unique_ptr<eFolder>> folders_;
  std::vector<eLoadedSound> loadedSounds_;
  std::unordered_map<std::string, size_t> loadedIndex_;  // path -> loaded sound
  std::vector<eCandidate> candidates_;                   // the arbitration's scratch list
  std::vector<eSignal> signals_;
  std::vector<eVoice> voices_;
  eFreeSlotRing freeSlots_;
  uint16_t sequence_ = 0;
  Services::eCameraHandle camera_ = nullptr;
  Vec3 listener_;
  int32_t speakerSpec_ = Platform::Sound::kSpecSystem;
  bool paused_ = false;
  uint32_t nextVolumeRefresh_ = 0;
  float groupVolumes_[kGroupCount] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  float groupShares_[kGroupCount] = {kDefaultGroupShare, kDefaultGroupShare, kDefaultGroupShare, kDefaultGroupShare,
                                     kDefaultGroupShare};
  int32_t groupLimits_[kGroupCount] = {kDefaultGroupLimit, kDefaultGroupLimit, kDefaultGroupLimit, kDefaultGroupLimit,
                                       kDefaultGroupLimit};
  const eLoudness* defaultLoudness_ = nullptr;
};

eManager& Manager();

// The output format the driver opens with.
struct eOutputFormat {
  int32_t rate = 44100;
  int32_t bits = 16;
};
eOutputFormat& OutputFormat();

// `snd_disable`: sound is off.
[[nodiscard]] bool IsDisabled();
void Disable();

// The open driver, or null.
Platform::Sound::eDriver* GetDriver();
// The driver's own description, or the localised "options/audio/adapter_failed".
std::string GetDriverDescription();

// The speaker configurations: names (case ignored) and the speaker
// layouts they open the driver with.
int32_t GetSpeakerSpec(const std::string& name);
int32_t GetSpeakerConfigCount();
const char* GetSpeakerConfigName(int32_t index);
int32_t GetSpeakerConfigIndex(const std::string& name);

// The option enumerations: the value of an index of "sound/buffers" and
// "sound/rate" (-1 outside the table).
int32_t SoundBuffersValue(int32_t index);
int32_t SoundRateValue(int32_t index);

// The library's file callbacks over the resource repository: a file is read
// whole into memory when it is opened. They catch every error (they run on
// the library's service thread): a file that cannot be opened answers 0.
uint32_t FileOpen(const char* name, uintptr_t* handle);
void FileClose(uintptr_t handle);
int32_t FileSeek(uintptr_t handle, int32_t offset, uint32_t origin);
uint32_t FileRead(uintptr_t handle, void* buffer, uint32_t bytes);

}  // namespace Device::Sound
