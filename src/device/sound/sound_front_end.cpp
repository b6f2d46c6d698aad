/*
 * Turns play requests by name into voices. The free functions express their kind of sound as
 * flags, and eManager::Play does the work for them, from bank and entry to loaded sound, voice and
 * scene signal. Callers keep a handle, from which Stop and SetPosition look the voice up again at
 * each call. Interface sounds start inside Play, while placed ones are only marked as waiting for
 * the arbitration.
 */
#include "device/sound/sound_front_end.h"

#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "device/services.h"
#include "device/sound/media_manager.h"
#include "device/sound/sound_manager.h"
#include "io/resource_name.h"

namespace Device::Sound {

int32_t Play(const std::string& name, const Vec3& position, const void* owner, const void* extra) {
  return Manager().Play(name, owner, kPlayStart, position, extra);
}

int32_t PlayLoop(const std::string& name, const Vec3& position, const void* owner, const void* extra) {
  return Manager().Play(name, owner, kPlayStart | kPlayLoop, position, extra);
}

int32_t PlayInterface(const std::string& name) {
  return Manager().Play(name, nullptr, kPlayStart | kPlayTwoD, Vec3(), nullptr);
}

int32_t PlayInterfaceLoop(const std::string& name) {
  return Manager().Play(name, nullptr, kPlayStart | kPlayLoop | kPlayTwoD, Vec3(), nullptr);
}

bool Stop(int32_t handle) {
  eVoice* voice = Manager().FindVoice(handle);
  if (!voice) return false;
  Manager().RemoveSignal(*voice);
  voice->Halt();
  return true;
}

void SetPosition(int32_t handle, const Vec3& position) {
  if (eVoice* voice = Manager().FindVoice(handle)) voice->SetPosition(position);
}

void Preload(const std::string& requested) {
  // Written as Play normalises it, so that both find the same bank.
  std::string name = requested;
  eResourceName::NormalizeBytes(name.data(), name.size());
  if (IsFolder(name)) {
    std::string folder = name;
    if (folder.empty() || folder.back() != '/') folder += '/';
    eFolder* bank = Manager().GetFolder(folder);
    std::vector<std::string> names;
    for (const eEntry& entry : bank->entries) names.push_back(entry.name);
    for (const std::string& entry : names) {
      // Without kPlayStart, Play loads the sound and sets up a voice but starts nothing and sends
      // no signal. Naming each entry reaches every file and leaves the shuffle bag untouched.
      Manager().StopVoice(Manager().Play(folder + entry, nullptr, kPlayTwoD, Vec3(), nullptr));
    }
    return;
  }
  Manager().StopVoice(Manager().Play(name, nullptr, kPlayTwoD, Vec3(), nullptr));
}

void Restart() {
  // Start closes the driver, so the streams are suspended before it and resumed after.
  Media::Manager().SuspendAll();
  Manager().Start();
  Media::Manager().ResumeAll();
}

// Returns -1 before a sound is loaded or a voice allocated, so a failed play leaves at most a new
// bank behind.
int32_t eManager::Play(const std::string& requested, const void* owner, int32_t flags, const Vec3& position,
                       const void* extra) {
  std::string name = requested;
  eResourceName::NormalizeBytes(name.data(), name.size());
  std::string folderName;
  std::string fileName;
  if (IsFolder(name)) {
    // One bank per folder, however the folder is named.
    folderName = name;
    if (!folderName.empty() && folderName.back() != '/') folderName += '/';
  } else {
    // "weapons/rifle/shot.wav" splits into "weapons/rifle/" and "shot", the form in which banks
    // and entries are kept.
    folderName = eResourceName::GetPartOf(name, eResourceName::PartFolder);
    fileName = eResourceName::GetPartOf(name, eResourceName::PartBase);
  }
  eFolder* bank = GetFolder(folderName);
  eEntry* entry = bank && !bank->entries.empty() ? bank->Choose(fileName) : nullptr;
  if (!entry) {
    ERROR_WARNING_FMT(::eFormat("unknown sound file '%1%'") << requested);
    return -1;
  }

  const std::string path = entry->GetPath();
  size_t index = 0;
  // Each path is loaded once and shared by later plays. UnloadSounds clears the index together
  // with the sounds, so a found position stays valid.
  if (const auto found = loadedIndex_.find(path); found != loadedIndex_.end()) {
    index = found->second;
  } else {
    loadedSounds_.emplace_back(bank, path);
    index = loadedSounds_.size() - 1;
    loadedIndex_.emplace(path, index);
  }

  const int32_t handle = AllocateVoice();
  // The low 16 bits of a handle are the voice's slot: 0x00030005 is slot 5.
  eVoice& voice = voices_[static_cast<size_t>(handle & 0xFFFF)];
  // With sound disabled there is no resource, yet the voice is still set up and its handle
  // returned.
  if (const tRef<eBuffer>& resource = loadedSounds_[index].resource) voice.CopyFrom(*resource, 0);
  voice.entry = entry;
  voice.SetPosition(position);
  const bool twoD = (flags & kPlayTwoD) != 0;
  if (twoD) {
    voice.SetTwoD(true);
  } else {
    voice.SetDistances(bank->channel.minDistance, 0.0f);
  }
  // The same product as in SetGroupVolume, so a later option change rescales this voice
  // consistently: group 0.5 and entry 0.8 give 0.4.
  voice.SetVolume(groupVolumes_[bank->channel.group] * entry->volume);

  if (flags & kPlayStart) {
    const bool loop = (flags & kPlayLoop) != 0;
    voice.state |= eVoice::kPlayRequested;
    if (loop) voice.state |= eVoice::kLoop;
    if (!IsDisabled()) {
      if (twoD) {
        voice.Start(loop);
      } else {
        voice.state |= eVoice::kWaiting;
      }
    }
    const eChannel& channel = bank->channel;
    // Outside the IsDisabled test, so the scene gets its signal even when nothing is heard.
    if (channel.signal.IsSet() && !twoD) {
      // Copied: the scene may play sounds in turn, which can move the voices.
      const Vec3 at = voice.GetStoredPosition();
      Services::Scene().sendSignal(channel.signal, owner, at, extra);
      // The first signal has just gone out, so the next is due one period from now: 2.5 seconds at
      // time 10000 gives 12500. Only loops repeat it, until Stop removes the record. The handle is
      // stored because the voice reference may no longer hold after sendSignal.
      if (loop && channel.signalPeriod > 0.0f) {
        signals_.push_back(
            {handle, owner,
             static_cast<uint32_t>(Core::GetTime()) + static_cast<uint32_t>(Core::SecondsToMs(channel.signalPeriod))});
      }
    }
  }
  return handle;
}

}  // namespace Device::Sound
