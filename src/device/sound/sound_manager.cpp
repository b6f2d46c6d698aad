#include "device/sound/sound_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "core/console.h"
#include "core/error.h"
#include "core/log_message.h"
#include "core/named_entry.h"
#include "dda/option_enumerations.h"
#include "dda/parameter_accessor.h"
#include "dda/value.h"
#include "device/window_main.h"
#include "io/localised_text.h"
#include "io/resource_name.h"
#include "startup/services.h"

namespace Device::Sound {
namespace {

namespace Al = Platform::Sound;

Core::eConsoleVariable snd_disable("snd_disable", 0);
Core::eConsoleVariable snd_rolloff("snd_rolloff", 5.0f);
// Read by the per-quant arbitration of the voices.
Core::eConsoleVariable snd_cutoffPart("snd_cutoffPart", 0.5f);
Core::eConsoleVariable snd_keepTime("snd_keepTime", 200.0f);
Core::eConsoleVariable snd_antiReverbThreshold("snd_antiReverbThreshold", 100);

constexpr float kHalfPi = 1.5707964f;
// How near a view direction's height must be to 1 for the camera to count as
// looking straight down (the renderer's cameras take the same).
constexpr float kVerticalEpsilon = 1e-7f;
constexpr size_t kDescriptionSize = 256;

struct eSpeakerConfig {
  const char* name;
  int32_t spec;
};

constexpr eSpeakerConfig kSpeakerConfigs[] = {
    {"use_system_settings", Al::kSpecSystem},
    {"headphones", Al::kSpecHeadphones},
    {"stereo_speakers", Al::kSpecStereo},
    {"40_discrete", Al::kSpecQuad},
    {"51_discrete", Al::kSpec51},
    {"61_discrete", Al::kSpec61},
    {"71_discrete", Al::kSpec71},
    {"81_discrete", Al::kSpec81},
    {"directsound3d", Al::kSpecDirectSound3D},
    {"eax", Al::kSpecEax},
};
constexpr int32_t kSpeakerConfigCount = static_cast<int32_t>(std::size(kSpeakerConfigs));

Al::eDriver* g_driver = nullptr;
// Whether this run said that its driver plays into no audio device.
bool g_saidNoDevice = false;

// The position of an enumerated option's value in its table (-1 for none),
// read as the option declares it.
template <class E>
int32_t ReadEnumPosition(DDA::eServer& options, const char* path) {
  DDA::eValue value;
  if (!DDA::Get(options, DDA::ePath(path), value, &typeid(E))) {
    ERROR_REPORT(DDA::FormatNotFound("Property", options, path).c_str());
  }
  int position = -1;
  return value.Get<int>(position) ? position : -1;
}

// The current user options; null while there are none (the defaults hold).
DDA::eServer* SoundOptions() {
  auto& current = Startup::Menus().currentOptions;
  return current.IsBound() ? current() : nullptr;
}

}  // namespace

eManager& Manager() {
  // Never destroyed: the event tables it is subscribed in may go first at exit.
  static eManager* manager = new eManager();
  return *manager;
}

eOutputFormat& OutputFormat() {
  static eOutputFormat format;
  return format;
}

bool IsDisabled() { return snd_disable.GetInt() != 0; }
void Disable() { snd_disable.SetInt(1); }

Al::eDriver* GetDriver() { return g_driver; }

std::string GetDriverDescription() {
  if (!g_driver) return Core::GetText("options/audio/adapter_failed");
  char text[kDescriptionSize] = {};
  Al::AIL_digital_configuration(g_driver, nullptr, nullptr, text);
  return text;
}

int32_t GetSpeakerSpec(const std::string& name) {
  const int32_t index = GetSpeakerConfigIndex(name);
  return kSpeakerConfigs[index].spec;
}

int32_t GetSpeakerConfigCount() { return kSpeakerConfigCount; }

const char* GetSpeakerConfigName(int32_t index) {
  return index >= 0 && index < kSpeakerConfigCount ? kSpeakerConfigs[index].name : "";
}

int32_t GetSpeakerConfigIndex(const std::string& name) {
  for (int32_t i = 0; i < kSpeakerConfigCount; ++i) {
    if (Core::NamesEqualNoCase(name.c_str(), kSpeakerConfigs[i].name)) return i;
  }
  return 0;
}

int32_t SoundBuffersValue(int32_t index) {
  static constexpr int32_t kValues[] = {8, 16, 32};
  return index >= 0 && index < 3 ? kValues[index] : -1;
}

int32_t SoundRateValue(int32_t index) {
  static constexpr int32_t kValues[] = {11025, 22050, 44100};
  return index >= 0 && index < 3 ? kValues[index] : -1;
}

// Hands nothing back to the library, which may be down already; the voices'
// sample handles go with it.
eManager::~eManager() = default;

void eManager::Init() {
  // Voices point at the entries of the banks that go now.
  StopAll();
  UnloadSounds();
  folders_.clear();
  loudness_.clear();
  defaultLoudness_ = nullptr;
  // A share or limit taken out of the file since the last read goes back to
  // its default, as it would be at a first start.
  std::fill(std::begin(groupShares_), std::end(groupShares_), kDefaultGroupShare);
  std::fill(std::begin(groupLimits_), std::end(groupLimits_), kDefaultGroupLimit);
  ReadSoundSet();
  Subscribe(kEventSceneReady);
  Subscribe(kEventSceneDestroyed);
  Subscribe(kEventQuant);
  Subscribe(kEventPause);
  if (IsDisabled()) return;
  (void)Al::AIL_set_redist_directory("mss");
  if (!Al::AIL_startup()) {
    ERROR_WARNING("Unable to initialize MSS");
    ERROR_WARNING(Al::AIL_last_error());
    ERROR_WARNING("Disabling sound system");
    Disable();
    return;
  }
  Start();
}

void eManager::Start() {
  if (IsDisabled()) return;
  DDA::eServer* options = SoundOptions();
  int32_t buffers = 1;
  int32_t rate = 2;
  if (options) {
    buffers = ReadEnumPosition<User::eSoundBuffers>(*options, "sound/buffers");
    rate = ReadEnumPosition<User::eSoundRate>(*options, "sound/rate");
  }
  SampleHandlePoolSize() = SoundBuffersValue(buffers);
  const int32_t rateValue = SoundRateValue(rate);
  // An index outside the table (-1) opens at the highest rate too.
  OutputFormat().rate = rateValue > 0 ? rateValue : 44100;
  OutputFormat().bits = 16;

  for (eVoice& voice : voices_) voice.ReleaseHandle();
  FreeSampleHandles();
  Al::AIL_close_digital_driver(g_driver);
  g_driver = nullptr;
  speakerSpec_ = Al::kSpecSystem;

  OpenDriver();
  AllocateSampleHandles();
  if (IsDisabled()) return;
  Al::AIL_set_3D_distance_factor(g_driver, 1.0f / kDistanceUnit);
  Al::AIL_set_3D_rolloff_factor(g_driver, snd_rolloff.GetFloat());
  UnloadSounds();
  UpdateListener();
  ReadVolumes();
  // The voices lost their samples with the old driver. 3D loops come back
  // through the next arbitration; interface loops are never ranked, so they
  // start again here (a pause restarts its own when it ends).
  if (paused_) return;
  for (eVoice& voice : voices_) {
    constexpr uint8_t kLoopRequest = eVoice::kAllocated | eVoice::kPlayRequested | eVoice::kLoop;
    if ((voice.state & kLoopRequest) != kLoopRequest || !voice.IsTwoD()) continue;
    voice.Stop();  // clears what the old driver's sample left
    voice.Start(true);
  }
}

void eManager::OpenDriver() {
  std::string speaker;
  if (DDA::eServer* options = SoundOptions()) {
    speaker = DDA::eParameter<std::string>(options, "sound/speaker_config").Get();
  }
  speakerSpec_ = GetSpeakerSpec(speaker);
  const eOutputFormat& format = OutputFormat();
  const int32_t bits = 16;  // anything configured up to 16 is raised to 16
  g_driver = Al::AIL_open_digital_driver(static_cast<uint32_t>(format.rate), bits, speakerSpec_, 0);
  if (!g_driver) {
    speakerSpec_ = Al::kSpecStereo;
    g_driver = Al::AIL_open_digital_driver(static_cast<uint32_t>(format.rate), bits, Al::kSpecStereo, 0);
    if (!g_driver) {
      ERROR_WARNING("Unable to open MSS digital driver");
      ERROR_WARNING(Al::AIL_last_error());
      ERROR_WARNING("Disabling sound system");
      Disable();
      return;
    }
    // The next start opens stereo at once.
    if (DDA::eServer* options = SoundOptions()) {
      DDA::eParameter<std::string>(options, "sound/speaker_config").Set("stereo_speakers");
    }
  }
  // Said once a run: a restart opens the driver again on the same machine.
  if (!g_saidNoDevice && !Al::PlaysOnDevice(g_driver)) {
    g_saidNoDevice = true;
    Core::eLogMessage(Core::eLogMessage::Message) << "No audio device: sound plays into nothing\n";
  }
  Al::AIL_set_DirectSound_HWND(g_driver, reinterpret_cast<void*>(static_cast<uintptr_t>(GetMainWindowHandle())));
  Al::AIL_set_file_callbacks(&FileOpen, &FileClose, &FileSeek, &FileRead);
}

void eManager::ForgetNoDeviceNoteForTests() { g_saidNoDevice = false; }

void eManager::Shutdown() {
  StopAll();
  UnloadSounds();
  folders_.clear();
  FreeSampleHandles();
  Al::AIL_close_digital_driver(g_driver);
  g_driver = nullptr;
  speakerSpec_ = Al::kSpecSystem;
  Al::AIL_shutdown();
}

void eManager::HandleEvent(eEvent& event) {
  switch (event.id) {
    case kEventSceneDestroyed:
      StopAll();
      break;
    case kEventSceneReady:
      nextVolumeRefresh_ = 0;
      break;
    case kEventQuant:
      UpdateSignals();
      Arbitrate();
      break;
    case kEventPause:
      Pause(event.data != 0);
      break;
    default:
      break;
  }
}

void eManager::StopAll() {
  for (eVoice& voice : voices_) ReleaseVoice(voice);
  voices_.clear();
  freeSlots_.Clear();
}

void eManager::UnloadSounds() {
  for (eLoadedSound& sound : loadedSounds_) sound.Release();
  loadedSounds_.clear();
  loadedIndex_.clear();
}

eFolder* eManager::GetFolder(const std::string& name) {
  eFolder* parent = nullptr;
  if (!name.empty()) {
    std::string rest = name;
    if (rest.back() == '/') rest.pop_back();
    parent = GetFolder(eResourceName::GetPartOf(rest, eResourceName::PartFolder));
  }
  if (const auto found = folders_.find(name); found != folders_.end()) return found->second.get();
  // Kept only once loaded: a folder.set that fails leaves no half-read bank.
  auto bank = std::make_unique<eFolder>();
  bank->Load(name, parent);
  return folders_.emplace(name, std::move(bank)).first->second.get();
}

void eManager::SetCamera(Services::eCameraHandle camera) {
  camera_ = camera;
  UpdateListener();
}

void eManager::UpdateListener() {
  if (IsDisabled() || !camera_) return;
  Services::eCameraView view;
  if (!Services::Render().readCamera(camera_, view)) return;
  float k = 0.1f;
  if (view.viewAngle >= kHalfPi) {
    k = 0.9f;
  } else if (view.viewAngle > 0.0f) {
    k = view.viewAngle * 0.8f / kHalfPi + 0.1f;
  }
  const Vec3& eye = view.eye;
  listener_ = Vec3(eye.x + (view.target.x - eye.x) * k, eye.y + (view.target.y - eye.y) * k,
                   eye.z + (view.target.z - eye.z) * k);
  if (!g_driver) return;
  // Looking straight down, forward would equal up, which leaves the
  // listener's sides undefined: the library gets the camera's heading (the
  // yaw) instead, which is what "up" on the screen is then. "Straight down"
  // is what the renderer takes for it, which then turns the picture by the
  // yaw: the few ten-thousandths of a horizontal direction left there are
  // rounding, and would point the listener anywhere.
  const float length = std::sqrt(view.direction.x * view.direction.x + view.direction.y * view.direction.y);
  const bool vertical = length == 0.0f || std::fabs(std::fabs(view.direction.z) - 1.0f) <= kVerticalEpsilon;
  const Vec3 forward = vertical ? Vec3(-std::sin(view.yawAngle), -std::cos(view.yawAngle), 0.0f)
                                : Vec3(view.direction.x / length, view.direction.y / length, 0.0f);
  Al::AIL_set_listener_3D_orientation(g_driver, forward.x, forward.y, forward.z, 0.0f, 0.0f, 1.0f);
  Al::AIL_set_listener_3D_position(g_driver, listener_.x, listener_.y, listener_.z);
}

void eManager::ReadVolumes() {
  DDA::eServer* options = SoundOptions();
  if (!options) return;  // no user options: the volumes stay as they are
  const float effects = DDA::eParameter<float>(options, "sound/volume/effects").Get();
  const float emotions = DDA::eParameter<float>(options, "sound/volume/emotions").Get();
  const float narrator = DDA::eParameter<float>(options, "sound/volume/narrator").Get();
  const float environment = DDA::eParameter<float>(options, "sound/volume/environment").Get();
  SetGroupVolume(kGroupEffects, effects * 0.01f);
  SetGroupVolume(kGroupEmotions, emotions * 0.01f);
  SetGroupVolume(kGroupSpeech, narrator * 0.01f);
  SetGroupVolume(kGroupEnvironment, environment * 0.01f);
  SetGroupVolume(kGroupOther, environment * 0.01f);
}

void eManager::SetGroupVolume(int32_t group, float volume) {
  if (group < 0 || group >= kGroupCount) return;
  groupVolumes_[group] = volume;
  for (eVoice& voice : voices_) {
    if (!(voice.state & eVoice::kAllocated) || !voice.entry || !voice.entry->folder) continue;
    if (voice.entry->folder->channel.group != group) continue;
    voice.SetVolume(volume * voice.entry->volume);
  }
}

const eLoudness* eManager::FindLoudness(const std::string& name, bool orDefault) const {
  for (const eLoudness& loudness : loudness_) {
    if (Core::NamesEqualNoCase(loudness.name.c_str(), name.c_str())) return &loudness;
  }
  return orDefault ? defaultLoudness_ : nullptr;
}

void eManager::Pause(bool on) {
  paused_ = on;
  for (eVoice& voice : voices_) {
    if (on) {
      if (voice.IsStarted()) {
        voice.Stop();
        voice.state |= eVoice::kPausedByManager;
      }
    } else if (voice.state & eVoice::kPausedByManager) {
      if (voice.state & eVoice::kLoop) voice.Start(true);
      voice.state &= static_cast<uint8_t>(~eVoice::kPausedByManager);
    }
  }
}

namespace {

const Core::tBinding g_initSound(Startup::Devices().initSound, [] { Manager().Init(); });
const Core::tBinding g_shutdownSound(Startup::Devices().shutdownSound, [] { Manager().Shutdown(); });

}  // namespace

}  // namespace Device::Sound
