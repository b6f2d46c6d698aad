// Folder banks: sounds are kept in folders below "/sound/", and every folder
// that is played from becomes a bank whose ".wav" files are its entries. A
// bank's channel (its group for volume and voice quota, its distances, its
// priority and the scene signal its sounds send) is its parent folder's,
// changed by an optional "folder.set" in the folder itself, so a folder
// without one plays like its parent.
//
// Banks are made on first use by the manager (eManager::GetFolder) and live
// until it shuts down; voices point at the entry they play, so a bank's
// entries never move once it is loaded. Playing a whole folder draws its
// entries from a shuffle bag: each comes once in every run of as many plays
// as there are entries.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/services.h"
#include "device/sound/sound_buffer.h"
#include "platform/counted_ref.h"

class eSDLReader;
class eSDLKeyword;

namespace Device::Sound {

// Group indexes: volume and voice quota.
inline constexpr int32_t kGroupEffects = 0;
inline constexpr int32_t kGroupEmotions = 1;
inline constexpr int32_t kGroupSpeech = 2;
inline constexpr int32_t kGroupEnvironment = 3;
inline constexpr int32_t kGroupOther = 4;
inline constexpr int kGroupCount = 5;

// The group of a group name, case ignored: "effects", "emotions", "speech",
// "environment"; any other name, the empty one too, is kGroupOther.
int32_t GetGroup(const std::string& name);

// Whether the repository lists a file right in "/sound/<name>/" (files of
// its subfolders do not count).
[[nodiscard]] bool IsFolder(const std::string& name);

struct eChannel {
  // The keywords of "folder.set".
  static constexpr int32_t kTag = 237;
  static constexpr int32_t kDistance = 238;
  static constexpr int32_t kSignal = 239;
  static constexpr int32_t kVolume = 240;  // listed, and refused
  static constexpr int32_t kSignalPeriod = 241;
  static constexpr int32_t kMinDistance = 242;
  static constexpr int32_t kMaxDistance = 243;
  static constexpr int32_t kLoudness = 244;
  static eSDLKeyword* s_keywords;

  // Reads the blocks of a "folder.set": the distances start from the
  // default loudness class, group, period, priority and signal stay as they
  // are unless a block sets them. Every mistake is fatal and names the file
  // and line.
  void Read(eSDLReader& reader);

  int32_t group = kGroupOther;
  float minDistance = 0.0f;  // world units
  float maxDistance = 100.0f;
  float signalPeriod = -1.0f;  // seconds; not above 0: the signal is sent once
  int32_t priority = -1;
  Services::eSceneSignal signal;
};

struct eFolder;

struct eEntry {
  // "/sound/<folder>/<name>.wav".
  std::string GetPath() const;

  eFolder* folder = nullptr;
  std::string name;  // the base name, lower case
  float volume = 1.0f;
  // The arbitration's count of voices started from this entry in its
  // current pass, and their positions in milliseconds.
  int32_t started = 0;
  int32_t startedAt[2] = {0, 0};
};

struct eFolder {
  eFolder() = default;
  // Copies channel, path, entries and the bag; the copied entries belong to
  // the new bank.
  eFolder(const eFolder& other) { Copy(other); }
  eFolder& operator=(const eFolder& other) {
    if (this != &other) Copy(other);
    return *this;
  }
  void Copy(const eFolder& other);

  // Fills the bank from "/sound/<name>/": the parent's channel (when given),
  // then its "folder.set", and one entry per ".wav" right in the folder.
  void Load(const std::string& name, const eFolder* parent);
  // The entry of that base name, byte for byte; null when none.
  eEntry* FindEntry(const std::string& name);
  // The entry to play: the named one, else the only one, else the next
  // draw of the shuffle bag. Null when there is none.
  eEntry* Choose(const std::string& name);

  eChannel channel;
  std::string path;  // "/sound/<name>/"
  std::vector<eEntry> entries;
  // Entries still in the bag this run: 0 is an empty bag. The bag is an
  // order of entry indexes, so the entries themselves never move.
  int32_t shuffleCounter = 0;
  std::vector<int32_t> shuffleOrder;
};

// A sound loaded for a bank: the ".wav" resource (none while sound is
// disabled) with one reference.
struct eLoadedSound {
  eLoadedSound(eFolder* bank, const std::string& path);
  // Drops the voice data and the reference.
  void Release();

  tRef<eBuffer> resource;
  eFolder* folder = nullptr;
};

}  // namespace Device::Sound
