// The records of the folder banks that the voices and the manager read: a
// folder's channel settings, the bank and its entries. Loading banks from the
// folders below "/sound/" and their "folder.set" files is not built yet; the
// records are here so that voices can name the entry they play and the
// manager can find a voice's group.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

struct eChannel {
  int32_t group = kGroupOther;
  float minDistance = 0.0f;
  float maxDistance = 100.0f;
  float signalPeriod = -1.0f;
  int32_t priority = -1;
};

struct eFolder;

struct eEntry {
  eFolder* folder = nullptr;
  std::string name;
  float volume = 1.0f;
};

struct eFolder {
  eChannel channel;
  std::string path;
  std::vector<eEntry> entries;
  int32_t shuffleCounter = 0;
};

}  // namespace Device::Sound
